#pragma once

#include <map>
#include <optional>
#include <string>

namespace git_client::testing {

// Sets (value) or removes (nullopt) environment variables for its lifetime and puts the old
// values back when it goes away.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::map<std::string, std::optional<std::string>> values);
  ScopedEnv(const std::string& name, std::optional<std::string> value)
      : ScopedEnv(std::map<std::string, std::optional<std::string>>{{name, std::move(value)}}) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace git_client::testing
