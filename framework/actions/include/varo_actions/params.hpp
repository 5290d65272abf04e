#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varo_actions::params {

// Named parameters a user supplied to a parameterized action (typed into a prompt, passed on a
// command line).
class ActionArgs {
 public:
  ActionArgs() = default;
  explicit ActionArgs(std::map<std::string, std::string, std::less<>> values)
      : values_(std::move(values)) {}

  ActionArgs& with_text(std::string name, std::string value) {
    values_[std::move(name)] = std::move(value);
    return *this;
  }
  // The text of parameter `name`, or none when it was not given.
  std::optional<std::string> text(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace varo_actions::params
