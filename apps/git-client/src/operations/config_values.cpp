/*
 * Reads settings from a fresh configuration snapshot on each call. config_text and config_path
 * share read_text and differ only in the libgit2 getter passed to it. An absent key
 * (GIT_ENOTFOUND) becomes an empty optional or the given default, and libgit2's error is cleared.
 * Any other negative code fails, naming the key.
 */
#include "operations/config_values.hpp"

namespace git_client::operations_detail {
namespace {

Result<ConfigPtr> config_snapshot(git_repository* repo) {
  git_config* raw = nullptr;
  // Each call takes its own snapshot, so two settings read by separate calls need not come from
  // one snapshot.
  if (int rc = git_repository_config_snapshot(&raw, repo); rc < 0) {
    return fail_git("read the configuration", rc);
  }
  return ConfigPtr(raw);
}

template <class Read>
Result<std::optional<std::string>> read_text(git_repository* repo, const char* key, Read read) {
  auto config = config_snapshot(repo);
  if (!config) return fail(config.error());
  GitBuf value;
  const int rc = read(value.get(), config->get(), key);
  // Clearing the error keeps a "not found" from lingering as libgit2's last error after a normal
  // return.
  if (rc == GIT_ENOTFOUND) {
    git_error_clear();
    return std::optional<std::string>();
  }
  if (rc < 0) return fail_git(std::string("read ") + key, rc);
  return std::optional<std::string>(value.str());
}

}  // namespace

Result<std::optional<std::string>> config_text(git_repository* repo, const char* key) {
  return read_text(repo, key, git_config_get_string_buf);
}

Result<std::optional<std::string>> config_path(git_repository* repo, const char* key) {
  return read_text(repo, key, git_config_get_path);
}

Result<bool> config_flag(git_repository* repo, const char* key, bool otherwise) {
  auto config = config_snapshot(repo);
  if (!config) return fail(config.error());
  int value = 0;
  const int rc = git_config_get_bool(&value, config->get(), key);
  if (rc == GIT_ENOTFOUND) {
    git_error_clear();
    return otherwise;
  }
  if (rc < 0) return fail_git(std::string("read ") + key, rc);
  return value != 0;
}

}  // namespace git_client::operations_detail
