#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace varo_actions {

// How an action may be treated: 0 declares nothing (handlers refuse it), 1 changes data, every
// other value only navigates.
using OperationType = std::uint8_t;
inline constexpr OperationType kUnspecifiedOperation = 0;
inline constexpr OperationType kMutation = 1;
inline constexpr OperationType kNavigation = 2;

// An action as it travels: its kind, its arguments serialized as JSON text, and the operation
// type its origin declared.
struct EncodedAction {
  std::string kind;
  std::string arguments;
  OperationType operation_type = kUnspecifiedOperation;

  // Serializes `value`; fails with the JSON writer's text (for example on text that is not
  // UTF-8).
  static std::expected<EncodedAction, std::string> encode(std::string_view kind,
                                                          const nlohmann::ordered_json& value);

  bool operator==(const EncodedAction&) const = default;
};

}  // namespace varo_actions
