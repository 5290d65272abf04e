#include "common/config_entries.hpp"

#include <algorithm>

namespace git_client {

Result<std::vector<ConfigEntryText>> config_entries_starting(git_config* config,
                                                             std::string_view prefix) {
  git_config_iterator* raw = nullptr;
  if (int rc = git_config_iterator_new(&raw, config); rc < 0) {
    return fail_git("read the configuration", rc);
  }
  ConfigIteratorPtr iterator(raw);
  std::vector<ConfigEntryText> entries;
  git_config_entry* entry = nullptr;
  int rc = 0;
  while ((rc = git_config_next(&entry, iterator.get())) == 0) {
    const std::string_view name = entry->name;
    if (name.starts_with(prefix)) {
      entries.push_back({std::string(name), entry->value ? entry->value : ""});
    }
  }
  if (rc != GIT_ITEROVER) return fail_git("read the configuration", rc);
  git_error_clear();
  return entries;
}

Result<std::vector<std::string>> configured_remote_names(git_repository* repo) {
  git_config* raw = nullptr;
  if (int rc = git_repository_config_snapshot(&raw, repo); rc < 0) {
    return fail_git("read the configuration", rc);
  }
  ConfigPtr config(raw);
  auto entries = config_entries_starting(config.get(), "remote.");
  if (!entries) return fail(entries.error());
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    const std::string_view rest = std::string_view(entry.name).substr(7);
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    const std::string_view key = rest.substr(dot + 1);
    if (key == "url" || key == "pushurl") names.emplace_back(rest.substr(0, dot));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace git_client
