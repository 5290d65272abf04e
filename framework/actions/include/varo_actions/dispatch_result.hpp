#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "varo_actions/error.hpp"

namespace varo_actions {

// Identifies an operation started by lifecycle-aware dispatch; compared byte for byte.
using OperationId = std::array<std::uint8_t, 16>;

// What a handler answered.
struct DispatchResult {
  enum class Kind { NotMine, Handled, Started, Failed };
  Kind kind = Kind::NotMine;
  std::optional<ActionError> error;  // set exactly for Failed

  static DispatchResult not_mine() { return {Kind::NotMine, std::nullopt}; }
  static DispatchResult handled() { return {Kind::Handled, std::nullopt}; }
  static DispatchResult started() { return {Kind::Started, std::nullopt}; }
  static DispatchResult failed(ActionError error) { return {Kind::Failed, std::move(error)}; }
  static DispatchResult failed(std::string kind, std::string message) {
    return failed(ActionError{std::move(kind), std::move(message)});
  }
  bool operator==(const DispatchResult&) const = default;
};

// News about a started operation, from the handler's job poll.
struct JobUpdate {
  enum class Kind { NoNews, Running, Completed, Failed };
  Kind kind = Kind::NoNews;
  OperationId operation_id{};
  std::string operation_kind;        // Running: what runs
  std::string text;                  // Running: a progress text for the user
  std::optional<ActionError> error;  // Failed

  static JobUpdate no_news() { return {}; }
};

}  // namespace varo_actions
