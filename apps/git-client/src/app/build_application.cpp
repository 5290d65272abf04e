/*
 * Builds the GitClientApp from the environment: either the in-memory sample snapshot, or an empty
 * app that starts loading the repository root resolved from a path. Timing sets two things at
 * once: whether repository work runs in the background, and whether changes made by other programs
 * are watched.
 */
#include "app/build_application.hpp"

#include <cstdlib>

#include "app/environment.hpp"
#include "screenshots/sample_repository.hpp"
#include "workers/repository_root.hpp"

namespace git_client {

std::unique_ptr<GitClientApp> build_sample_application() {
  return std::make_unique<GitClientApp>(sample_snapshot());
}

std::unique_ptr<GitClientApp> build_application_at(const std::string& path, Timing timing) {
  // Starts from an empty snapshot so the window can appear at once; start_loading then supplies
  // the name, the real repository and the first load.
  auto app = std::make_unique<GitClientApp>(RepoSnapshot{});
  app->work_in_background(timing == Timing::Background);
  app->watch_outside_changes(timing == Timing::Background);
  app->start_loading(resolve_repository_root(path));
  return app;
}

std::unique_ptr<GitClientApp> build_application(Timing timing) {
  if (environment::sample_selected()) return build_sample_application();
  return build_application_at(environment::repository_start_path(), timing);
}

std::unique_ptr<GitClientApp> build_demo_application(Timing timing) {
  // Overwrites the process environment, so build_application and any later read see the sample
  // selected.
  if (!environment::present(environment::REPO)) ::setenv(environment::SAMPLE, "1", 1);
  return build_application(timing);
}

}  // namespace git_client
