#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace varo_actions {

// The error kind handlers use for arguments they cannot accept.
inline constexpr std::string_view kInvalidArguments = "varo.invalid_arguments";
// No registered handler and no operation handler claimed the action's kind.
inline constexpr std::string_view kUnhandledKind = "varo.unhandled_kind";
// The action declared no operation type, or one its handler does not accept.
inline constexpr std::string_view kInvalidOperationType = "varo.invalid_operation_type";

// A failed action: a machine-readable kind and a message shown to the user as is.
struct ActionError {
  std::string kind;
  std::string message;

  static ActionError invalid_arguments(std::string message) {
    return {std::string(kInvalidArguments), std::move(message)};
  }
  bool operator==(const ActionError&) const = default;
};

template <class T>
using ActionResult = std::expected<T, ActionError>;

}  // namespace varo_actions
