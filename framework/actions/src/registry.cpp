/*
 * Finds the handler registered for an action's kind and runs it on the document.
 */
#include "varo_actions/registry.hpp"

namespace varo_actions {

DispatchResult ActionRegistry::dispatch(const EncodedAction& action,
                                        nlohmann::json& document) const {
  auto it = handlers_.find(action.kind);
  if (it == handlers_.end()) return DispatchResult::not_mine();
  // The handler decodes and then applies the arguments; the action's operation type is not
  // consulted here.
  return it->second(action.arguments, document);
}

}  // namespace varo_actions
