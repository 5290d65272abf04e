#include "common/repository_open.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "common/config_entries.hpp"
#include "common/content_filters.hpp"
#include "common/object_store_files.hpp"

namespace git_client {
namespace {

// The folder a person knows the repository by: the work tree above a `.git` folder, else the
// git folder itself (bare repositories).
std::string shown_folder(std::string git_dir) {
  if (git_dir.ends_with('/')) git_dir.pop_back();
  if (git_dir.ends_with("/.git")) git_dir.resize(git_dir.size() - 5);
  return git_dir;
}

std::vector<std::string> extensions_this_version_reads() {
  std::vector<std::string> out;
  git_strarray names{};
  if (git_libgit2_opts(GIT_OPT_GET_EXTENSIONS, &names) == 0) {
    for (size_t i = 0; i < names.count; ++i) out.emplace_back(names.strings[i]);
    git_strarray_dispose(&names);
  }
  // Always known to the library, though not listed as registered extensions.
  for (const char* own : {"noop", "objectformat", "worktreeconfig"}) out.emplace_back(own);
  return out;
}

// Why a repository that was found cannot be read by this version, read from its own
// configuration the way git reads it: nullopt when its format is one we read.
std::optional<std::string> unreadable_format(const std::string& git_dir, const std::string& shown) {
  git_config* raw = nullptr;
  if (git_config_open_ondisk(&raw, (git_dir + "config").c_str()) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  ConfigPtr config(raw);
  git_config_entry* raw_entry = nullptr;
  if (git_config_get_entry(&raw_entry, config.get(), "extensions.objectformat") == 0) {
    ConfigEntryPtr entry(raw_entry);
    std::string value = entry->value != nullptr ? entry->value : "";
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value == "sha256") {
      return shown + " uses SHA-256 object names, which this version cannot read";
    }
    if (value != "sha1") {
      return shown + " uses the object format \"" + value + "\", which this version cannot read";
    }
  }
  git_error_clear();
  int32_t version = 0;
  if (git_config_get_int32(&version, config.get(), "core.repositoryformatversion") != 0) {
    git_error_clear();
  }
  if (version < 0 || version > 1) {
    return shown + " uses repository format version " + std::to_string(version) +
           ", which this version cannot read";
  }
  if (version == 0) return std::nullopt;  // version 0 ignores extensions, as git does
  const std::vector<std::string> known = extensions_this_version_reads();
  auto extensions = config_entries_starting(config.get(), "extensions.");
  if (!extensions) return std::nullopt;
  for (const auto& entry : *extensions) {
    const std::string_view name = std::string_view(entry.name).substr(sizeof "extensions." - 1);
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      return shown + " uses the repository extension \"" + std::string(name) +
             "\", which this version cannot read";
    }
  }
  return std::nullopt;
}

}  // namespace

Result<RepositoryPtr> open_repository(const std::string& path) {
  ensure_libgit2();
  const std::string context = "no git repository at or above " + path;
  if (content_filters_registration() < 0) {
    // Without them a configured filter driver would be skipped and raw content staged.
    return fail(Error::wrap(context, Error("content filters could not be set up")));
  }
  GitBuf found;
  if (int rc = git_repository_discover(found.get(), path.c_str(), 1, nullptr); rc < 0) {
    Error missing = Error::wrap(context, git_error(rc));
    if (rc == GIT_ENOTFOUND) missing.tell("No git repository at " + path);
    return fail(std::move(missing));
  }
  const std::string git_dir = found.get()->ptr;
  git_repository* raw = nullptr;
  if (int rc = git_repository_open(&raw, git_dir.c_str()); rc < 0) {
    // Found but not readable: say why, never that there is no repository.
    const std::string shown = shown_folder(git_dir);
    Error cause = git_error(rc);
    if (auto reason = unreadable_format(git_dir, shown)) {
      return fail(Error::wrap("the repository at " + shown + " cannot be opened", std::move(cause))
                      .tell(*reason));
    }
    return fail(Error::wrap("the repository at " + shown + " cannot be opened", std::move(cause)));
  }
  RepositoryPtr repo(raw);
  const std::string objects = std::string(git_repository_commondir(raw)) + "objects";
  if (auto ok = check_object_store_files(objects); !ok) {
    return fail(Error::wrap("the repository at " + shown_folder(git_dir) + " cannot be read",
                            std::move(ok.error())));
  }
  return repo;
}

}  // namespace git_client
