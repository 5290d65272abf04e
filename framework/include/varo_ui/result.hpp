#pragma once

#include <expected>
#include <string>
#include <utility>

namespace varo_ui {

// A failure the framework reports to its caller: one displayable sentence.
struct Error {
  std::string message;

  const std::string& display() const { return message; }
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace varo_ui
