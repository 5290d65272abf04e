/*
 * Builds the actions a resource tree offers and searches the tree for them. ActionSpec::build
 * produces either the fixed action or the builder's output. Both pass through
 * enforce_operation_type, which stamps the spec's declared operation type, or refuses the action
 * when the declared type is 0.
 */
#include "varo_actions/resource.hpp"

namespace varo_actions::resource {

ActionSpec::ActionSpec(std::string id, std::string label, EncodedAction action, OperationType type)
    : id_(std::move(id)),
      label_(std::move(label)),
      action_(std::move(action)),
      operation_type_(type) {}

ActionSpec::ActionSpec(std::string id, std::string label, ParamBuilder builder, OperationType type)
    : id_(std::move(id)),
      label_(std::move(label)),
      action_(std::move(builder)),
      operation_type_(type) {}

ActionResult<EncodedAction> ActionSpec::build(const params::ActionArgs& args) const {
  if (const auto* fixed = std::get_if<EncodedAction>(&action_)) {
    // A copy of the fixed action is stamped, so the stored action is left unchanged.
    return enforce_operation_type(*fixed, operation_type_);
  }
  const auto& builder = std::get<ParamBuilder>(action_);
  // An empty builder function is reported as invalid arguments instead of being called.
  if (!builder) {
    return std::unexpected(ActionError::invalid_arguments("action " + id_ + " has no builder"));
  }
  return enforce_operation_type(builder(args), operation_type_);
}

// The resource's own actions are searched before its children, and the first match wins when
// identifiers repeat. The returned pointer points into the tree's vectors, so adding actions or
// children may invalidate it.
const ActionSpec* Resource::find_action(std::string_view id) const {
  for (const auto& spec : actions_) {
    if (spec.id() == id) return &spec;
  }
  for (const auto& child : children_) {
    if (const auto* found = child.find_action(id)) return found;
  }
  return nullptr;
}

ActionResult<EncodedAction> enforce_operation_type(ActionResult<EncodedAction> built,
                                                   OperationType declared) {
  // An earlier error is checked first, so a builder's failure is returned unchanged even when the
  // declared type is 0.
  if (!built) return built;
  if (declared == kUnspecifiedOperation) {
    return std::unexpected(ActionError{std::string(kInvalidOperationType),
                                       "action " + built->kind + " declares no operation type"});
  }
  // The declared type overrides whatever the builder set; for example, encode's type 0 becomes
  // kMutation.
  built->operation_type = declared;
  return built;
}

}  // namespace varo_actions::resource
