/*
 * Reads and clears the files a stopped merge, cherry-pick or revert leaves in the git folder, and
 * turns the index's conflict entries into text for messages. merge_head_ids gathers MERGE_HEAD ids
 * through a callback. conflicted_paths and name_list build a short list of names, which
 * refuse_unresolved_conflicts uses in its refusal.
 */
#include "operations/operation_state.hpp"

#include <unistd.h>

#include <cerrno>

#include "common/guarded.hpp"
#include "common/text.hpp"

namespace git_client::operations_detail {
namespace {

// Called once per MERGE_HEAD line, so ids are appended in file order.
int collect_merge_head(const git_oid* id, void* payload) noexcept {
  return guarded_git(GIT_ERROR_NONE, "MERGE_HEAD cannot be read", [&] {
    static_cast<std::vector<git_oid>*>(payload)->push_back(*id);
    return 0;
  });
}

}  // namespace

Result<std::vector<git_oid>> merge_head_ids(git_repository* repo) {
  std::vector<git_oid> ids;
  if (int rc = git_repository_mergehead_foreach(repo, collect_merge_head, &ids); rc < 0) {
    // A missing MERGE_HEAD means no merge is in progress: the error is cleared, and any ids
    // gathered are dropped so the result is empty.
    if (rc != GIT_ENOTFOUND) return fail_git("read MERGE_HEAD", rc);
    git_error_clear();
    ids.clear();
  }
  return ids;
}

Status remove_operation_state(git_repository* repo) {
  static constexpr const char* files[] = {"MERGE_HEAD", "MERGE_MSG",        "MERGE_MODE",
                                          "SQUASH_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD",
                                          "AUTO_MERGE"};
  const std::string git_dir = git_repository_path(repo);
  for (const char* name : files) {
    const std::string file = git_dir + name;
    // A file that is already absent counts as removed; any other unlink failure stops at that
    // file.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      return fail("cannot remove " + file);
    }
  }
  return {};
}

std::vector<std::string> conflicted_paths(git_index* index) {
  std::vector<std::string> paths;
  const size_t count = git_index_entrycount(index);
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    // The stage entries of one conflicted path lie next to each other in index order, so comparing
    // with the last path kept lists it once.
    if (entry == nullptr || !git_index_entry_is_conflict(entry)) continue;
    std::string path = entry->path;
    if (paths.empty() || paths.back() != path) paths.push_back(std::move(path));
  }
  return paths;
}

std::string name_list(const std::vector<std::string>& names) {
  constexpr size_t shown = 3;
  std::string out;
  const size_t listed = std::min(names.size(), shown);
  for (size_t i = 0; i < listed; ++i) {
    // ' and ' goes before the last name only when all names fit; for example, five names give 'a,
    // b, c and 2 more'.
    if (i > 0) out += (i + 1 == listed && names.size() <= shown) ? " and " : ", ";
    out += utf8_lossy(names[i]);
  }
  if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
  return out;
}

Status refuse_unresolved_conflicts(git_index* index) {
  const auto paths = conflicted_paths(index);
  if (paths.empty()) return {};
  return fail("resolve the conflicts in " + name_list(paths) + " first");
}

}  // namespace git_client::operations_detail
