#include "app/build_application.hpp"

#include <cstdlib>

#include "app/environment.hpp"
#include "app/repository_root.hpp"
#include "common/text.hpp"
#include "repository/load_snapshot.hpp"
#include "screenshots/sample_repository.hpp"

namespace git_client {

std::unique_ptr<GitClientApp> build_sample_application() {
  return std::make_unique<GitClientApp>(sample_snapshot());
}

std::unique_ptr<GitClientApp> build_application_at(const std::string& path) {
  const std::string root = resolve_repository_root(path);
  if (auto snapshot = load_snapshot(root)) {
    auto app = std::make_unique<GitClientApp>(std::move(*snapshot));
    app->set_repository_path(root);
    return app;
  }
  auto app = std::make_unique<GitClientApp>(RepoSnapshot{});
  app->set_no_repository(true);
  if (auto cwd = environment::current_directory()) app->path_input().set_text(utf8_lossy(*cwd));
  return app;
}

std::unique_ptr<GitClientApp> build_application() {
  if (environment::sample_selected()) return build_sample_application();
  return build_application_at(environment::repository_start_path());
}

std::unique_ptr<GitClientApp> build_demo_application() {
  if (!environment::present(environment::REPO)) ::setenv(environment::SAMPLE, "1", 1);
  return build_application();
}

}  // namespace git_client
