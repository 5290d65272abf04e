/*
 * Sets and unsets process environment variables for a scope, saving each variable's earlier state
 * and restoring it on destruction.
 */
#include "testing/scoped_env.hpp"

#include <stdlib.h>

namespace git_client::testing {
namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

// Records each name's old value before changing it; a name that was unset is saved as nullopt, so
// the destructor removes it again.
ScopedEnv::ScopedEnv(std::map<std::string, std::optional<std::string>> values) {
  for (const auto& [name, value] : values) {
    const char* old = ::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    put(name, value);
  }
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) put(name, value);
}

}  // namespace git_client::testing
