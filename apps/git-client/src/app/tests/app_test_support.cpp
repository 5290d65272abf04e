/*
 * Helpers shared by the application tests: scoped guards for the working directory and for the
 * variables the application reads, a fixture repository holding staged, unstaged and untracked
 * changes, and wrappers that send operation JSON through the app and pull out a failure message.
 */
#include "app_test_support.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/catalogs.hpp"
#include "app/environment.hpp"
#include "varo_ui/i18n.hpp"

namespace git_client::app_testing {

// The current directory is saved before switching so the destructor can return to it; if switching
// throws, the constructor fails and the destructor never runs.
ScopedCwd::ScopedCwd(const std::string& dir) : saved_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::filesystem::current_path(saved_);
}

// The ScopedEnv member unsets the five variables before the body runs, and installing en-US over
// DEFAULT_LOCALE makes localized text predictable; the install result is ignored.
CleanEnvironment::CleanEnvironment()
    : env_({{environment::REPO, std::nullopt},
            {environment::SAMPLE, std::nullopt},
            {environment::SCREEN, std::nullopt},
            {environment::SPLIT, std::nullopt},
            {environment::FLAP_OPEN, std::nullopt}}) {
  (void)varo_ui::i18n::I18nManager::install(DEFAULT_LOCALE, message_catalogs(), "en-US");
}

testing::TempRepo repo_with_changes() {
  testing::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.write("b.txt", "two\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "start"});
  // a.txt is added to the index before b.txt and new.txt change, so a.txt is the only staged file.
  repo.write("a.txt", "one changed\n");
  repo.git({"add", "a.txt"});
  repo.write("b.txt", "two changed\n");
  repo.write("new.txt", "fresh\n");
  return repo;
}

varo_actions::DispatchResult dispatch(GitClientApp& app, std::uint8_t type,
                                      const std::string& json) {
  return app.dispatch_operation(type, "git_client.operation", json);
}

// Returns "" both for results that did not fail and for failures that carry no error.
std::string failure_of(const varo_actions::DispatchResult& result) {
  if (result.kind != varo_actions::DispatchResult::Kind::Failed || !result.error) return "";
  return result.error->message;
}

}  // namespace git_client::app_testing
