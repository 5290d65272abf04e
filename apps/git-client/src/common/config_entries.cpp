/*
 * Reads git configuration by comparing plain name prefixes over a full iterator. From those
 * entries it derives the configured remote names, each remote's rewritten fetch URL and a local
 * branch's upstream ref. Each read takes a fresh configuration snapshot through
 * repository_entries. Each libgit2 failure becomes a failure naming the action that was attempted.
 */
#include "common/config_entries.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace git_client {

Result<std::vector<ConfigEntryText>> config_entries_starting(git_config* config,
                                                             std::string_view prefix) {
  git_config_iterator* raw = nullptr;
  if (int rc = git_config_iterator_new(&raw, config); rc < 0) {
    return fail_git("read the configuration", rc);
  }
  // The iterator is freed by its handle on every return path.
  ConfigIteratorPtr iterator(raw);
  std::vector<ConfigEntryText> entries;
  git_config_entry* entry = nullptr;
  int rc = 0;
  // git_config_next returns 0 for each entry and GIT_ITEROVER at the end. Any other code is an
  // error.
  while ((rc = git_config_next(&entry, iterator.get())) == 0) {
    const std::string_view name = entry->name;
    if (name.starts_with(prefix)) {
      // A key with no value is stored as an empty string.
      entries.push_back({std::string(name), entry->value ? entry->value : ""});
    }
  }
  // Reaching the end is not a failure, so the libgit2 error state is cleared before returning the
  // entries.
  if (rc != GIT_ITEROVER) return fail_git("read the configuration", rc);
  git_error_clear();
  return entries;
}

namespace {

Result<std::vector<ConfigEntryText>> repository_entries(git_repository* repo,
                                                        std::string_view prefix) {
  git_config* raw = nullptr;
  if (int rc = git_repository_config_snapshot(&raw, repo); rc < 0) {
    return fail_git("read the configuration", rc);
  }
  ConfigPtr config(raw);
  return config_entries_starting(config.get(), prefix);
}

// "origin" and "url" of "remote.origin.url"; nothing for another shape.
std::optional<std::pair<std::string_view, std::string_view>> remote_key(std::string_view name) {
  // substr(7) skips "remote.", so callers must pass only such names. rfind keeps dots inside the
  // remote name: "remote.a.b.url" gives "a.b" and "url". dot == 0 rejects "remote..url".
  const std::string_view rest = name.substr(7);
  const size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::pair{rest.substr(0, dot), rest.substr(dot + 1)};
}

// url.<base>.insteadOf: the longest matching prefix is replaced by its base.
std::string rewritten(const std::string& url, const std::vector<ConfigEntryText>& rewrites) {
  size_t longest = 0;
  std::string base;
  for (const auto& entry : rewrites) {
    constexpr std::string_view suffix = ".insteadof";
    if (!std::string_view(entry.name).ends_with(suffix)) continue;
    if (entry.value.size() > longest && url.starts_with(entry.value)) {
      longest = entry.value.size();
      base = entry.name.substr(4, entry.name.size() - 4 - suffix.size());
    }
  }
  // An empty insteadOf value never matches, because longest must exceed 0.
  return longest == 0 ? url : base + url.substr(longest);
}

// The remotes `entries` (those under "remote.") give a url or pushurl, sorted, each once.
std::vector<std::string> remote_names_in(const std::vector<ConfigEntryText>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const auto key = remote_key(entry.name);
    if (key && (key->second == "url" || key->second == "pushurl")) {
      names.emplace_back(key->first);
    }
  }
  std::sort(names.begin(), names.end());
  // Sorting puts duplicates side by side, so a remote with both url and pushurl appears once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

Result<std::vector<std::string>> configured_remote_names(git_repository* repo) {
  auto entries = repository_entries(repo, "remote.");
  if (!entries) return fail(entries.error());
  return remote_names_in(*entries);
}

Result<std::vector<ConfiguredRemote>> configured_remotes(git_repository* repo) {
  auto entries = repository_entries(repo, "remote.");
  if (!entries) return fail(entries.error());
  const std::vector<std::string> names = remote_names_in(*entries);
  auto rewrites = repository_entries(repo, "url.");
  if (!rewrites) return fail(rewrites.error());
  std::vector<ConfiguredRemote> remotes;
  for (const auto& name : names) {
    std::string url;
    for (const auto& entry : *entries) {
      const auto key = remote_key(entry.name);
      // The last value wins, as git reads a single-valued key.
      if (key && key->first == name && key->second == "url") url = entry.value;
    }
    // A remote with only a pushurl gets an empty url and is not rewritten.
    remotes.push_back({name, url.empty() ? url : rewritten(url, *rewrites)});
  }
  return remotes;
}

Result<std::optional<std::string>> configured_upstream(git_repository* repo,
                                                       const std::string& branch) {
  constexpr std::string_view heads = "refs/heads/";
  // A name outside refs/heads/ has no upstream settings, and the result is empty rather than a
  // failure.
  if (!std::string_view(branch).starts_with(heads)) return std::optional<std::string>();
  // For example, "refs/heads/main" gives the section "branch.main.".
  const std::string section = "branch." + branch.substr(heads.size()) + ".";
  auto settings = repository_entries(repo, section);
  if (!settings) return fail(settings.error());
  std::string remote;
  std::string merge;
  for (const auto& entry : *settings) {
    // A longer branch name such as "main.x" also matches this prefix, but its key "x.remote"
    // differs from "remote", so it is ignored. When a key repeats, the last value wins.
    const std::string_view key = std::string_view(entry.name).substr(section.size());
    if (key == "remote") remote = entry.value;
    if (key == "merge") merge = entry.value;
  }
  if (remote.empty() || merge.empty()) return std::optional<std::string>();
  // A remote of "." means the merge ref itself is the upstream.
  if (remote == ".") return std::optional<std::string>(merge);
  const std::string fetch_key = "remote." + remote + ".fetch";
  auto specs = repository_entries(repo, fetch_key);
  if (!specs) return fail(specs.error());
  for (const auto& entry : *specs) {
    // The prefix read also returns longer names, so only the exact fetch key counts.
    if (entry.name != fetch_key) continue;
    git_refspec* raw = nullptr;
    // Each value is parsed as a fetch refspec. One that does not parse is skipped and its error
    // cleared.
    if (git_refspec_parse(&raw, entry.value.c_str(), 1) < 0) {
      git_error_clear();
      continue;
    }
    std::unique_ptr<git_refspec, decltype(&git_refspec_free)> spec(raw, git_refspec_free);
    if (!git_refspec_src_matches(spec.get(), merge.c_str())) continue;
    GitBuf tracking;
    if (int rc = git_refspec_transform(tracking.get(), spec.get(), merge.c_str()); rc < 0) {
      return fail_git("upstream of " + branch, rc);
    }
    return std::optional<std::string>(tracking.str());
  }
  // With no matching refspec, the upstream is empty.
  return std::optional<std::string>();
}

}  // namespace git_client
