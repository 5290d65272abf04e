/*
 * Turns libgit2 diffs into per-file DiffModels stored in a RepoSnapshot. A diff is printed line by
 * line through append_line into a PatchTexts, which gathers one unified patch text per file in
 * first-seen order, plus one digest per hunk. store_models then parses each text, attaches the
 * hunk digests when their count matches, marks new, deleted and oversized files, and stores each
 * model under (path, staged). When any delta has an empty file side, patches are printed one delta
 * at a time through patch_of_delta instead of in one whole-diff print. Line counts reach the
 * change lists either at once (collect_file_diffs) or in a later pass (attach_diff_counts).
 */
#include "repository/working_tree_diffs.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "common/git_handles.hpp"
#include "common/guarded.hpp"
#include "common/text.hpp"
#include "diff/delta_patch.hpp"
#include "diff/highlight.hpp"
#include "diff/hunk_identity.hpp"

namespace git_client {
namespace {

// The file a delta speaks of: its new-side path, or the old side when the new one has none.
std::string delta_key(const git_diff_delta* delta) {
  const char* path = delta->new_file.path;
  // A deleted file has no new-side path, so it is keyed by its old path. A delta with neither path
  // gives an empty key, and add_line drops every line of it.
  if (path == nullptr || *path == '\0') path = delta->old_file.path;
  if (path == nullptr) return {};
  return utf8_lossy(path);
}

// order keeps each file's first appearance, so models are stored in diff order. text_of holds each
// file's growing patch text.
struct PatchTexts {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::string> text_of;
  // Per file, the digests of its hunks so far and the hunk being read.
  std::unordered_map<std::string, std::vector<std::string>> digests_of;
  std::unordered_map<std::string, HunkDigester> open_hunk_of;

  // Moves the open hunk's digest, if there is one, to the end of the file's list. It is called on
  // each new hunk header and once more in store_models for the last hunk, so the digests line up
  // one-to-one, in order, with the file's hunks.
  void close_hunk(const std::string& key) {
    auto open = open_hunk_of.find(key);
    if (open == open_hunk_of.end()) return;
    digests_of[key].push_back(open->second.finish());
    open_hunk_of.erase(open);
  }
};

// Appends one printed line to its file's text. For additions, deletions and other lines, the
// origin character is put back in front of the content; headers and end-of-file markers go in as
// printed. Each hunk header opens a fresh digester, which takes every later line of that hunk.
void add_line(PatchTexts& texts, const git_diff_delta* delta, const git_diff_line* line) {
  std::string key = delta_key(delta);
  if (key.empty()) return;
  // The text is created on the first line seen for a file, and only then is the file added to
  // `order`.
  auto [it, inserted] = texts.text_of.try_emplace(key);
  if (inserted) texts.order.push_back(key);
  std::string& text = it->second;
  // File-header lines come before any hunk header, so no digester is open for them and they are
  // not digested.
  if (line->origin == GIT_DIFF_LINE_HUNK_HDR) {
    texts.close_hunk(key);
    texts.open_hunk_of.try_emplace(key);
  } else if (auto open = texts.open_hunk_of.find(key); open != texts.open_hunk_of.end()) {
    open->second.add(*line);
  }
  // Example: an addition with content "x\n" becomes "+x\n", and a context line "y\n" becomes "
  // y\n".
  switch (line->origin) {
    case GIT_DIFF_LINE_ADDITION:
    case GIT_DIFF_LINE_DELETION:
      text.push_back(line->origin);
      break;
    case GIT_DIFF_LINE_FILE_HDR:
    case GIT_DIFF_LINE_HUNK_HDR:
    case GIT_DIFF_LINE_BINARY:
    case GIT_DIFF_LINE_CONTEXT_EOFNL:
    case GIT_DIFF_LINE_ADD_EOFNL:
    case GIT_DIFF_LINE_DEL_EOFNL:
      break;
    default:
      text.push_back(' ');
      break;
  }
  std::string_view content(line->content, line->content_len);
  // Content that is not valid UTF-8 is left out of the text, except a hunk header, which is
  // converted lossily.
  if (is_valid_utf8(content)) {
    text.append(content);
  } else if (line->origin == GIT_DIFF_LINE_HUNK_HDR) {
    // A heading in another encoding must not make the hunk vanish.
    text.append(utf8_lossy(content));
  }
}

// The C callback for git_patch_print and git_diff_print; `payload` is the PatchTexts being filled.
// The work runs inside guarded_git, and returning 0 lets the print go on.
int append_line(const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line,
                void* payload) noexcept {
  return guarded_git(GIT_ERROR_NONE, "the diff cannot be read", [&] {
    add_line(*static_cast<PatchTexts*>(payload), delta, line);
    return 0;
  });
}

// "src/a/b.cpp" gives "b.cpp", and a path without a slash comes back whole; language_for_path sees
// only this name.
std::string file_name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the first entry with exactly this path gets the counts. `matched` is set only on a hit, so
// the caller can go on to another list.
void attach_counts(std::vector<ChangedFile>& list, const std::string& path, uint32_t added,
                   uint32_t removed, bool& matched) {
  for (auto& entry : list) {
    if (entry.path == path) {
      entry.additions = added;
      entry.deletions = removed;
      matched = true;
      return;
    }
  }
}

// A staged model counts against the staged list. A working-tree model counts against the unstaged
// list, then against the untracked list if no unstaged entry matched.
void attach_counts_for(const DiffKey& key, const DiffModel& model, RepoSnapshot& snapshot) {
  const uint32_t added = model.added_count();
  const uint32_t removed = model.removed_count();
  bool matched = false;
  if (key.staged) {
    attach_counts(snapshot.staged, key.path, added, removed, matched);
  } else {
    attach_counts(snapshot.unstaged, key.path, added, removed, matched);
    if (!matched) attach_counts(snapshot.untracked, key.path, added, removed, matched);
  }
}

// The library skipped the content of a side larger than the diff options' max_size and
// printed the file as binary; the model says how large it is instead.
void mark_too_large(const git_diff_delta& delta, DiffModel& model) {
  // Either side over the limit marks the file. Example: an old side of 10 bytes and a new side
  // above kLargestDiffedFile set too_large_bytes to the new size. The lines and hunks are cleared,
  // and is_binary is reset so the file does not show as binary.
  const uint64_t size = std::max(delta.old_file.size, delta.new_file.size);
  if (size <= kLargestDiffedFile) return;
  model.too_large_bytes = size;
  model.is_binary = false;
  model.lines.clear();
  model.hunks.clear();
}

// Parses the collected texts into models stored under (path, staged); `deltas` are the deltas
// the texts came from, for telling new and deleted files.
void store_models(PatchTexts& texts, const std::vector<const git_diff_delta*>& deltas, bool staged,
                  RepoSnapshot& snapshot, std::vector<DiffKey>* collected) {
  // try_emplace keeps the first delta for each key, using the same path choice as delta_key.
  std::unordered_map<std::string, const git_diff_delta*> delta_of;
  for (const git_diff_delta* delta : deltas) delta_of.try_emplace(delta_key(delta), delta);
  for (const std::string& key : texts.order) {
    DiffModel model =
        parse_unified_diff(key, language_for_path(file_name_of(key)), texts.text_of[key]);
    // Closes the file's last hunk, since no later header closed it.
    texts.close_hunk(key);
    // Digests are copied only when there is exactly one per parsed hunk; otherwise the hunks are
    // left as parsed rather than being paired with the wrong digests.
    if (const auto& digests = texts.digests_of[key]; digests.size() == model.hunks.size()) {
      for (size_t i = 0; i < digests.size(); ++i) model.hunks[i].digest = digests[i];
    }
    if (auto it = delta_of.find(key); it != delta_of.end()) {
      const git_delta_t status = it->second->status;
      if (status == GIT_DELTA_ADDED || status == GIT_DELTA_UNTRACKED) model.is_new = true;
      if (status == GIT_DELTA_DELETED) model.is_deleted = true;
      mark_too_large(*it->second, model);
    }
    if (collected != nullptr) collected->push_back(DiffKey{key, staged});
    // insert_or_assign replaces any model stored earlier under the same (path, staged).
    snapshot.diffs.insert_or_assign(DiffKey{key, staged}, std::move(model));
  }
}

// Prints the patches of `delta_indices` into `texts`, each through patch_of_delta; the deltas
// printed go to `printed`. The first failure is returned; the other deltas are still printed.
int print_patches(git_repository* repo, git_diff* diff, std::span<const size_t> delta_indices,
                  PatchTexts& texts, std::vector<const git_diff_delta*>& printed) {
  int first_failure = 0;
  for (size_t index : delta_indices) {
    DeltaPatch patch;
    int rc = patch_of_delta(patch, repo, diff, index);
    // patch_of_delta may return 0 with no patch; such a delta adds no text and is not recorded in
    // `printed`.
    if (rc == 0 && patch.patch != nullptr) {
      rc = git_patch_print(patch.patch.get(), append_line, &texts);
    }
    if (rc != 0) {
      if (first_failure == 0) first_failure = rc;
      continue;
    }
    // Only deltas whose patch was printed fully reach store_models, which reads their status and
    // sizes.
    if (patch.patch != nullptr) printed.push_back(git_diff_get_delta(diff, index));
  }
  return first_failure;
}

int collect_file_models(git_repository* repo, git_diff* diff, bool staged, RepoSnapshot& snapshot,
                        std::vector<DiffKey>* collected) {
  PatchTexts texts;
  std::vector<const git_diff_delta*> deltas;
  const size_t count = git_diff_num_deltas(diff);
  for (size_t i = 0; i < count; ++i) deltas.push_back(git_diff_get_delta(diff, i));
  // The library prints the whole diff fastest, unless a delta has a side it cannot read.
  if (std::ranges::none_of(deltas,
                           [](const git_diff_delta* d) { return has_empty_file_side(*d); })) {
    if (int rc = git_diff_print(diff, GIT_DIFF_FORMAT_PATCH, append_line, &texts); rc != 0) {
      return rc;
    }
    store_models(texts, deltas, staged, snapshot, collected);
    return 0;
  }
  std::vector<size_t> all(count);
  for (size_t i = 0; i < count; ++i) all[i] = i;
  std::vector<const git_diff_delta*> printed;
  const int rc = print_patches(repo, diff, all, texts, printed);
  // In the per-delta path too, any failure returns before anything is stored, unlike
  // collect_file_models_of.
  if (rc != 0) return rc;
  store_models(texts, printed, staged, snapshot, collected);
  return 0;
}

// Limits `options` to exactly `paths` (no pattern matching); `storage` keeps the C strings
// array alive. False when there is no path, so nothing to diff.
bool limit_to_exact_paths(git_diff_options& options, const std::vector<std::string>& paths,
                          std::vector<char*>& storage) {
  // An empty list returns false, so callers return 0 with nothing loaded rather than running a
  // diff that an empty pathspec would not limit.
  if (paths.empty()) return false;
  // The pointers borrow from `paths`, so both `paths` and `storage` must outlive the diff call.
  // The const_cast is needed only because the pathspec field takes non-const strings.
  for (const auto& p : paths) storage.push_back(const_cast<char*>(p.c_str()));
  options.pathspec = {storage.data(), storage.size()};
  options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  return true;
}

}  // namespace

int read_head_tree(git_repository* repo, TreePtr& out) {
  git_reference* raw = nullptr;
  int rc = git_repository_head(&raw, repo);
  // A missing HEAD or an unborn branch is not an error: 0 is returned and `out` stays empty.
  if (rc == GIT_ENOTFOUND || rc == GIT_EUNBORNBRANCH) return 0;
  if (rc != 0) return rc;
  ReferencePtr head(raw);
  git_object* tree = nullptr;
  rc = git_reference_peel(&tree, head.get(), GIT_OBJECT_TREE);
  if (rc == GIT_ENOTFOUND) return 0;
  if (rc != 0) return rc;
  // The peel asked for GIT_OBJECT_TREE, so the object is a tree, and `out` takes ownership of it.
  out.reset(reinterpret_cast<git_tree*>(tree));
  return 0;
}

int collect_file_models(git_repository* repo, git_diff* diff, bool staged, RepoSnapshot& snapshot) {
  return collect_file_models(repo, diff, staged, snapshot, nullptr);
}

// Example: deltas with statuses [modified, untracked, typechange, deleted] give [0, 3].
std::vector<size_t> deltas_with_own_patch(git_diff* diff) {
  std::vector<size_t> out;
  const size_t count = git_diff_num_deltas(diff);
  for (size_t i = 0; i < count; ++i) {
    const git_delta_t status = git_diff_get_delta(diff, i)->status;
    if (status != GIT_DELTA_UNTRACKED && status != GIT_DELTA_TYPECHANGE) out.push_back(i);
  }
  return out;
}

std::vector<std::string> type_changed_paths(git_diff* diff) {
  std::vector<std::string> out;
  const size_t count = git_diff_num_deltas(diff);
  for (size_t i = 0; i < count; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    if (delta->status == GIT_DELTA_TYPECHANGE && delta->new_file.path != nullptr) {
      // The raw new path is kept, without utf8_lossy, so it can be used as an exact pathspec.
      out.emplace_back(delta->new_file.path);
    }
  }
  return out;
}

int collect_file_models_of(git_repository* repo, git_diff* diff,
                           std::span<const size_t> delta_indices, bool staged,
                           RepoSnapshot& snapshot) {
  PatchTexts texts;
  std::vector<const git_diff_delta*> deltas;
  // Unlike collect_file_models, the models of the deltas printed before a failure are stored, and
  // the first failure is still returned.
  const int first_failure = print_patches(repo, diff, delta_indices, texts, deltas);
  store_models(texts, deltas, staged, snapshot, nullptr);
  return first_failure;
}

void collect_file_diffs(git_repository* repo, git_diff* diff, bool staged, RepoSnapshot& snapshot) {
  std::vector<DiffKey> keys;
  // `keys` receives the key of every stored model, so only these models get counts.
  collect_file_models(repo, diff, staged, snapshot, &keys);
  // at() finds the model that was just stored under this key.
  for (const auto& key : keys) attach_counts_for(key, snapshot.diffs.at(key), snapshot);
}

// The maps point into the snapshot's lists, and their string_view keys view each entry's path, so
// the lists must not change while the maps are in use. emplace keeps the first entry for each
// path.
void attach_diff_counts(RepoSnapshot& snapshot) {
  // Each list is looked up by path once, not scanned per model: thousands of changed files
  // would make that quadratic. A path's first entry is the one counted, as the scan finds it.
  using ByPath = std::unordered_map<std::string_view, ChangedFile*>;
  auto by_path = [](std::vector<ChangedFile>& list) {
    ByPath out;
    out.reserve(list.size());
    for (ChangedFile& entry : list) out.emplace(entry.path, &entry);
    return out;
  };
  const ByPath staged = by_path(snapshot.staged);
  const ByPath unstaged = by_path(snapshot.unstaged);
  const ByPath untracked = by_path(snapshot.untracked);
  auto find = [](const ByPath& in, const std::string& path) -> ChangedFile* {
    auto it = in.find(path);
    return it == in.end() ? nullptr : it->second;
  };
  for (const auto& [key, model] : snapshot.diffs) {
    ChangedFile* entry = key.staged ? find(staged, key.path) : find(unstaged, key.path);
    if (entry == nullptr && !key.staged) entry = find(untracked, key.path);
    if (entry == nullptr) continue;
    entry->additions = model.added_count();
    entry->deletions = model.removed_count();
  }
}

void limit_diffed_file_size(git_diff_options& options) {
  // The library does not read the content of a file side above max_size.
  options.max_size = static_cast<git_off_t>(kLargestDiffedFile);
}

int load_working_tree_diffs(git_repository* repo, RepoSnapshot& snapshot,
                            const std::vector<std::string>* only_paths, git_index* index) {
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  limit_diffed_file_size(options);
  // Untracked files are listed, with their folders walked, but GIT_DIFF_SHOW_UNTRACKED_CONTENT is
  // not set, so their deltas carry no patch text here.
  options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
  options.context_lines = 3;
  std::vector<char*> pathspec;
  // An `only_paths` that is given but empty means nothing changed: 0 is returned and the snapshot
  // is left untouched.
  if (only_paths != nullptr && !limit_to_exact_paths(options, *only_paths, pathspec)) return 0;
  git_diff* raw = nullptr;
  if (int rc = git_diff_index_to_workdir(&raw, repo, index, &options); rc != 0) return rc;
  DiffPtr diff(raw);
  return collect_file_models(repo, diff.get(), false, snapshot);
}

int load_untracked_diffs(git_repository* repo, RepoSnapshot& snapshot,
                         const std::vector<std::string>& paths, git_index* index) {
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS |
                   GIT_DIFF_SHOW_UNTRACKED_CONTENT;
  options.context_lines = 3;
  // Untracked contents are capped at UNTRACKED_CONTENT_MAX_BYTES rather than kLargestDiffedFile.
  options.max_size = UNTRACKED_CONTENT_MAX_BYTES;
  std::vector<char*> pathspec;
  if (!limit_to_exact_paths(options, paths, pathspec)) return 0;
  git_diff* raw = nullptr;
  if (int rc = git_diff_index_to_workdir(&raw, repo, index, &options); rc != 0) return rc;
  DiffPtr diff(raw);
  std::vector<size_t> untracked;
  const size_t count = git_diff_num_deltas(diff.get());
  for (size_t i = 0; i < count; ++i) {
    // Only the untracked deltas are printed; tracked changes at the same paths come from
    // load_working_tree_diffs.
    if (git_diff_get_delta(diff.get(), i)->status == GIT_DELTA_UNTRACKED) untracked.push_back(i);
  }
  return collect_file_models_of(repo, diff.get(), untracked, false, snapshot);
}

int load_staged_diffs(git_repository* repo, RepoSnapshot& snapshot,
                      const std::vector<std::string>* only_paths, git_index* index) {
  TreePtr head_tree;
  // The return value is ignored. On failure head_tree stays null, and the null tree makes the diff
  // treat every index entry as added.
  read_head_tree(repo, head_tree);  // whatever fails, the diff starts from an empty tree
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  limit_diffed_file_size(options);
  options.context_lines = 3;
  std::vector<char*> pathspec;
  if (only_paths != nullptr && !limit_to_exact_paths(options, *only_paths, pathspec)) return 0;
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_index(&raw, repo, head_tree.get(), index, &options); rc != 0) {
    return rc;
  }
  DiffPtr diff(raw);
  return collect_file_models(repo, diff.get(), true, snapshot);
}

}  // namespace git_client
