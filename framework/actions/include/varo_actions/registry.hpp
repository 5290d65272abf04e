#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "varo_actions/dispatch_result.hpp"
#include "varo_actions/encoded_action.hpp"

namespace varo_actions {

// Handlers the host applies itself, by action kind. A handler decodes the arguments into its
// own type and applies the value to the application's document (the persisted store).
class ActionRegistry {
 public:
  template <class T>
  using Decoder = std::function<std::expected<T, std::string>(std::string_view arguments)>;
  template <class T>
  using Apply = std::function<ActionResult<void>(const T& value, nlohmann::json& document)>;

  // Replaces an earlier handler of the same kind. A decoding failure answers
  // "varo.invalid_arguments" with the decoder's text.
  template <class T>
  void register_typed(std::string kind, Decoder<T> decode, Apply<T> apply) {
    handlers_[std::move(kind)] = [decode = std::move(decode), apply = std::move(apply)](
                                     std::string_view arguments,
                                     nlohmann::json& document) -> DispatchResult {
      auto value = decode(arguments);
      if (!value) return DispatchResult::failed(ActionError::invalid_arguments(value.error()));
      auto applied = apply(*value, document);
      if (!applied) return DispatchResult::failed(applied.error());
      return DispatchResult::handled();
    };
  }

  bool handles(std::string_view kind) const { return handlers_.find(kind) != handlers_.end(); }
  std::size_t size() const { return handlers_.size(); }

  // Not mine when no handler has the action's kind.
  DispatchResult dispatch(const EncodedAction& action, nlohmann::json& document) const;

 private:
  using Handler = std::function<DispatchResult(std::string_view, nlohmann::json&)>;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace varo_actions
