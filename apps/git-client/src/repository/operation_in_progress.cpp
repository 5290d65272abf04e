/*
 * Reads which git operation is under way and what it leaves for the user: the operation kind, the
 * rebase branch, position and stopped commit, and the pending commit message with comment lines
 * dropped. For conflicted files it works out from the index's stages what each side did and
 * whether either side is binary. It then diffs each such file in the working tree against HEAD and
 * attaches the conflict blocks found in the file to that diff. load_conflict_diffs needs the
 * staged list already filled, since it reads only entries marked Conflicted.
 */
#include "repository/operation_in_progress.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/git_handles.hpp"
#include "common/text.hpp"
#include "diff/conflict_blocks.hpp"
#include "repository/working_tree_diffs.hpp"

namespace git_client {
namespace {

// Sequence states map to the same kind as their single-commit state, and both rebase-merge states
// map to Rebase; every state not named here becomes Other.
OperationInProgress operation_of(int state) {
  switch (state) {
    case GIT_REPOSITORY_STATE_NONE:
      return OperationInProgress::None;
    case GIT_REPOSITORY_STATE_MERGE:
      return OperationInProgress::Merge;
    case GIT_REPOSITORY_STATE_CHERRYPICK:
    case GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE:
      return OperationInProgress::CherryPick;
    case GIT_REPOSITORY_STATE_REVERT:
    case GIT_REPOSITORY_STATE_REVERT_SEQUENCE:
      return OperationInProgress::Revert;
    case GIT_REPOSITORY_STATE_REBASE_MERGE:
    case GIT_REPOSITORY_STATE_REBASE_INTERACTIVE:
      return OperationInProgress::Rebase;
    default:
      return OperationInProgress::Other;
  }
}

// Returns the first line of a state file without its newline, or an empty string when the file is
// missing or unreadable; callers treat empty as not known.
std::string state_line(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

// msgnum and end say how far the list got; an `amend` file without conflicts is a stop to edit
// the commit in stopped-sha.
void read_rebase_position(git_repository* repo, RepoSnapshot& snapshot) {
  // git_repository_path ends with a slash, so the folder name is appended directly.
  const std::string state = std::string(git_repository_path(repo)) + "rebase-merge/";
  // HEAD is detached while the rebase runs; the header names the branch being rebased.
  const std::string branch = state_line(state + "head-name");
  constexpr std::string_view detached = "detached @ ";
  // head-name holds a full name such as refs/heads/topic, and substr(11) drops that 11-character
  // prefix, so "detached @ abc1234" becomes "rebasing topic @ abc1234". Any other head-name, or a
  // head not in the detached form, leaves the head label as it was.
  if (branch.starts_with("refs/heads/") && snapshot.head.starts_with(detached)) {
    snapshot.head =
        utf8_lossy("rebasing " + branch.substr(11) + " @ " + snapshot.head.substr(detached.size()));
  }
  const std::string done = state_line(state + "msgnum");
  const std::string end = state_line(state + "end");
  // Both counters are needed: msgnum 3 and end 7 give "3 of 7"; with either one missing the
  // position stays unset.
  if (!done.empty() && !end.empty()) snapshot.rebase_position = done + " of " + end;
  // Without an amend file the stop is not an edit, so the stopped commit is not described.
  if (!std::ifstream(state + "amend")) return;
  git_oid id;
  const std::string stopped = state_line(state + "stopped-sha");
  // A missing or malformed stopped-sha leaves rebase_editing unset; the library error is cleared
  // so it does not linger for a later call.
  if (git_oid_fromstrp(&id, stopped.c_str()) < 0) {
    git_error_clear();
    return;
  }
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, repo, &id) < 0) {
    git_error_clear();
    return;
  }
  CommitPtr commit(raw);
  const char* summary = git_commit_summary(commit.get());
  // A 7-character id plus the summary, e.g. "abc1234 (Fix parser)"; a commit with no summary gives
  // empty parentheses.
  snapshot.rebase_editing =
      utf8_lossy(stopped.substr(0, 7) + " (" + (summary ? summary : "") + ")");
}

}  // namespace

// Splits on '\n' and keeps each line not starting with '#', each followed by a newline, so "Merge
// x\n# Conflicts:\n#\tfile\n" gives "Merge x\n" before trimming and "Merge x" after. Only a '#' in
// the first column counts; an indented one is kept. Empty input gives an empty string.
std::string without_comment_lines(std::string_view message) {
  std::string out;
  while (!message.empty()) {
    const size_t end = message.find('\n');
    const std::string_view line = message.substr(0, end);
    if (!line.starts_with('#')) {
      out.append(line);
      out.push_back('\n');
    }
    // The last piece has no newline; stop after appending it instead of removing a prefix past the
    // end.
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
  // Trims only the end of the whole text; blank lines between kept lines stay.
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t')) {
    out.pop_back();
  }
  return out;
}

// When no operation runs, merge_message and the rebase fields are left as they were.
void read_operation_in_progress(git_repository* repo, RepoSnapshot& snapshot) {
  const int state = git_repository_state(repo);
  snapshot.in_progress = operation_of(state);
  if (snapshot.in_progress == OperationInProgress::None) return;
  // A stopped rebase offers the message of the commit it was picking, as its --continue does.
  const bool rebase = state == GIT_REPOSITORY_STATE_REBASE_MERGE ||
                      state == GIT_REPOSITORY_STATE_REBASE_INTERACTIVE;
  const std::string git_dir = git_repository_path(repo);
  // The rebase position is read before the message, so a missing message file still leaves the
  // branch label and position filled.
  if (rebase) read_rebase_position(repo, snapshot);
  // Cherry-pick, revert, merge and every Other state all read MERGE_MSG; a missing file leaves
  // merge_message untouched.
  std::ifstream in(git_dir + (rebase ? "rebase-merge/message" : "MERGE_MSG"), std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  snapshot.merge_message = utf8_lossy(without_comment_lines(text.str()));
}

namespace {

// True only when the entry exists, its blob can be looked up and the library judges it binary; a
// null side or a failed lookup counts as not binary.
bool binary_blob(git_repository* repo, const git_index_entry* entry) {
  if (entry == nullptr) return false;
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, repo, &entry->id) < 0) {
    git_error_clear();
    return false;
  }
  std::unique_ptr<git_blob, decltype(&git_blob_free)> blob(raw, git_blob_free);
  return git_blob_is_binary(blob.get()) != 0;
}

// What each side did, from which of the three stages the index holds.
void read_conflict_kinds(git_repository* repo, RepoSnapshot& snapshot) {
  // If the index cannot be opened, every conflicted entry keeps the conflict kind it had.
  git_index* raw_index = nullptr;
  if (git_repository_index(&raw_index, repo) < 0) {
    git_error_clear();
    return;
  }
  IndexPtr index(raw_index);
  for (ChangedFile& file : snapshot.staged) {
    if (file.kind != ChangeKind::Conflicted) continue;
    const git_index_entry* base = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
    if (git_index_conflict_get(&base, &ours, &theirs, index.get(), file.path_bytes().c_str()) < 0) {
      git_error_clear();
      continue;
    }
    // A base with both sides means both changed it, no base means both added it; a base with one
    // side means the other side deleted it, no base means that one side added it; no side at all
    // is BothDeleted.
    if (ours && theirs) {
      file.conflict = base ? ConflictKind::BothModified : ConflictKind::BothAdded;
    } else if (ours) {
      file.conflict = base ? ConflictKind::DeletedByThem : ConflictKind::AddedByUs;
    } else if (theirs) {
      file.conflict = base ? ConflictKind::DeletedByUs : ConflictKind::AddedByThem;
    } else {
      file.conflict = ConflictKind::BothDeleted;
    }
    // Only ours and theirs are checked; a binary base alone does not mark the conflict binary.
    file.binary_conflict = binary_blob(repo, ours) || binary_blob(repo, theirs);
  }
}

}  // namespace

namespace {

// A git_merge_file_result, freed with it.
struct MergedFile {
  // Starts zeroed so the destructor has nothing to free if the merge never filled it; copying is
  // deleted because two copies would free the same buffer.
  git_merge_file_result result{};
  MergedFile() = default;
  MergedFile(const MergedFile&) = delete;
  MergedFile& operator=(const MergedFile&) = delete;
  ~MergedFile() { git_merge_file_result_free(&result); }
};

// Splits on '\n' and drops one trailing '\r' per line, so CRLF text compares equal to LF text:
// "a\r\nb\n" gives {"a", "b"}. A final newline adds no empty line, and empty input gives no lines.
std::vector<std::string> lines_of(std::string_view side) {
  std::vector<std::string> lines;
  while (!side.empty()) {
    const size_t end = side.find('\n');
    std::string_view line = side.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(utf8_lossy(line));
    if (end == std::string_view::npos) break;
    side.remove_prefix(end + 1);
  }
  return lines;
}

// The bases of a conflicted file's conflicts written without them: the index's three stages
// merged again in diff3 style, taken only when that gives the same conflicts.
void add_bases_from_stages(git_repository* repo, const std::string& path, std::size_t marker_size,
                           std::vector<ConflictSides>& sides) {
  git_index* raw_index = nullptr;
  // Every failure here leaves `sides` unchanged: no index, no conflict entry, or a missing ours or
  // theirs side, which leaves nothing to merge.
  if (git_repository_index(&raw_index, repo) < 0) return git_error_clear();
  IndexPtr index(raw_index);
  const git_index_entry* base = nullptr;
  const git_index_entry* ours = nullptr;
  const git_index_entry* theirs = nullptr;
  if (git_index_conflict_get(&base, &ours, &theirs, index.get(), path.c_str()) < 0 || !ours ||
      !theirs) {
    return git_error_clear();
  }
  git_merge_file_options options;
  git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
  options.flags = GIT_MERGE_FILE_STYLE_DIFF3;
  // The same marker size as the file's, so conflict_blocks reads the merged text with the markers
  // it was written with.
  options.marker_size = static_cast<unsigned short>(marker_size);
  MergedFile merged;
  if (git_merge_file_from_index(&merged.result, repo, base, ours, theirs, &options) < 0) {
    return git_error_clear();
  }
  const auto again =
      conflict_blocks(std::string_view(merged.result.ptr, merged.result.len), marker_size);
  // The re-merge lends bases only when it gives the same conflicts: the same number of blocks and,
  // block by block, the same ours and theirs lines. If the user resolved one of three conflicts, 3
  // against 2 blocks means nothing is added.
  if (again.size() != sides.size()) return;
  for (size_t i = 0; i < again.size(); ++i) {
    if (lines_of(again[i].ours) != sides[i].ours || lines_of(again[i].theirs) != sides[i].theirs) {
      return;
    }
  }
  // Blocks that already carry a base from the file keep it; only those written without one take
  // the re-merged base.
  for (size_t i = 0; i < again.size(); ++i) {
    if (sides[i].has_base) continue;
    sides[i].base = lines_of(again[i].base);
    sides[i].has_base = true;
  }
}

// The conflicts of the working-tree file at `path`, as the three-way view shows them.
std::vector<ConflictSides> conflicts_of(git_repository* repo, const std::string& path) {
  // No conflicts come back for a bare repository, a path that is not a regular file (lstat does
  // not follow a link), a file over kLargestDiffedFile, text that merges as binary, or a path
  // without a marker size.
  std::vector<ConflictSides> sides;
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return sides;
  const std::string file = std::string(workdir) + path;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kLargestDiffedFile) {
    return sides;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  if (merges_as_binary(text)) return sides;
  auto marker_size = conflict_marker_size(repo, path);
  if (!marker_size) return sides;
  const auto blocks = conflict_blocks(text, *marker_size);
  uint32_t line = 1;
  size_t counted = 0;
  for (const ConflictBlock& block : blocks) {
    line += static_cast<uint32_t>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                   text.begin() + static_cast<std::ptrdiff_t>(block.begin), '\n'));
    counted = block.begin;
    sides.push_back(
        {line, lines_of(block.ours), lines_of(block.base), lines_of(block.theirs), block.has_base});
  }
  const bool bases_missing =
      std::any_of(sides.begin(), sides.end(), [](const ConflictSides& s) { return !s.has_base; });
  // The index is merged again only when some block was written without a base.
  if (bases_missing) add_bases_from_stages(repo, path, *marker_size, sides);
  return sides;
}

}  // namespace

void load_conflict_diffs(git_repository* repo, RepoSnapshot& snapshot) {
  // The pathspec below points into these copies, which stay alive until the diff is made.
  std::vector<std::string> paths;
  for (const ChangedFile& file : snapshot.staged) {
    if (file.kind == ChangeKind::Conflicted) paths.push_back(file.path);
  }
  // With no conflicted entry neither the index nor HEAD is read.
  if (paths.empty()) return;
  read_conflict_kinds(repo, snapshot);
  TreePtr tree;
  // If HEAD's tree cannot be read, the conflict kinds are set but no diffs are made.
  if (read_head_tree(repo, tree) != 0) return;
  std::vector<char*> specs;
  for (auto& path : paths) specs.push_back(path.data());
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  // Paths are taken literally, not as patterns, and untracked content is included, so a conflicted
  // path absent from HEAD still gets a diff showing the whole file.
  options.flags = GIT_DIFF_DISABLE_PATHSPEC_MATCH | GIT_DIFF_INCLUDE_UNTRACKED |
                  GIT_DIFF_SHOW_UNTRACKED_CONTENT;
  options.pathspec = {specs.data(), specs.size()};
  git_diff* raw = nullptr;
  if (git_diff_tree_to_workdir(&raw, repo, tree.get(), &options) != 0) {
    git_error_clear();
    return;
  }
  DiffPtr diff(raw);
  // `true` files the models on the staged side, where conflicted entries are listed; the lookup
  // below uses the same key.
  collect_file_models(repo, diff.get(), true, snapshot);
  for (const std::string& path : paths) {
    // Only a path that got a diff model receives its conflict blocks.
    if (auto it = snapshot.diffs.find(DiffKey{path, true}); it != snapshot.diffs.end()) {
      it->second.conflicts = conflicts_of(repo, path);
    }
  }
}

}  // namespace git_client
