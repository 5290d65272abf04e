/*
 * Works out which git operation is stopped by looking for marker files in the git folder, and
 * continues, aborts or skips it. stopped_operation checks the rebase folders first, then
 * MERGE_HEAD, CHERRY_PICK_HEAD, REVERT_HEAD, and last a non-empty sequencer list. Each public
 * entry point opens the repository, classifies it, and hands a rebase to the rebase functions
 * after refusing a rebase-apply series. For a cherry-pick or revert range, the remaining steps are
 * resumed through go_on_with_range and run_picks. The operations_detail helpers write git-folder
 * files such as MERGE_MSG and ORIG_HEAD through a lock file, and compare the index with HEAD.
 */
#include "operations/stopped_operation.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/repository_open.hpp"
#include "operations/abort_merge.hpp"
#include "operations/commit.hpp"
#include "operations/message_cleanup.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"
#include "operations/pick_commits.hpp"
#include "operations/rebase.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// Plain concatenation onto the repository's git folder path, so `name` may be a subpath such as
// "sequencer/head".
std::string git_file(git_repository* repo, const std::string& name) {
  return std::string(git_repository_path(repo)) + name;
}

bool git_file_exists(git_repository* repo, const std::string& name) {
  return exists_on_disk(git_file(repo, name));
}

// Reads the whole file in binary, so CR and LF bytes stay as written; any failure to open is
// reported only as "cannot read NAME".
Result<std::string> read_git_file(git_repository* repo, const std::string& name) {
  std::ifstream in(git_file(repo, name), std::ios::binary);
  if (!in) return fail("cannot read " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only trailing newlines, carriage returns and spaces go; leading whitespace and tabs stay. For
// example, "abc123\r\n" becomes "abc123".
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// None, or any value outside the enum, falls through to the generic word "operation".
const char* noun(StoppedOperation stopped) {
  switch (stopped) {
    case StoppedOperation::Merge:
      return "merge";
    case StoppedOperation::CherryPick:
      return "cherry-pick";
    case StoppedOperation::Revert:
      return "revert";
    case StoppedOperation::Rebase:
      return "rebase";
    case StoppedOperation::None:
      break;
  }
  return "operation";
}

// The commits a stopped range still has to pick after the current one.
Result<std::string> go_on_with_range(const std::string& repo_path, git_repository* repo,
                                     bool drop_current) {
  auto steps = read_sequencer(repo);
  if (!steps) return fail(steps.error());
  if (drop_current && !steps->empty()) steps->erase(steps->begin());
  // The range is finished, so the sequencer state is removed and an empty string is returned;
  // callers then fall back to their own sentence.
  if (steps->empty()) {
    if (auto ok = remove_sequencer(repo); !ok) return fail(ok.error());
    return std::string();
  }
  // sequencer/head is passed on trimmed. Every remaining id is picked with the kind of the first
  // remaining step.
  auto first_head = read_git_file(repo, "sequencer/head");
  if (!first_head) return fail(first_head.error());
  std::vector<std::string> ids;
  for (const auto& step : *steps) ids.push_back(step.id);
  return run_picks(repo_path, ids, steps->front().kind, trimmed(*first_head));
}

// `git am` and the old apply backend keep their state in rebase-apply, in a form only git runs.
Status refuse_patch_series(git_repository* repo, const std::string& verb) {
  // Without a rebase-apply folder nothing is refused, and the empty Status counts as success.
  if (!git_file_exists(repo, "rebase-apply")) return {};
  return fail_told(Error("rebase-apply"), "This patch series was started by git; " + verb +
                                              " it with `git am --" + verb + "` or `git rebase --" +
                                              verb + "`");
}

}  // namespace

// The order decides ties: rebase folders win over any *_HEAD file, MERGE_HEAD wins over
// CHERRY_PICK_HEAD, and that wins over REVERT_HEAD.
StoppedOperation stopped_operation(git_repository* repo) {
  if (git_file_exists(repo, "rebase-merge") || git_file_exists(repo, "rebase-apply")) {
    return StoppedOperation::Rebase;
  }
  if (git_file_exists(repo, "MERGE_HEAD")) return StoppedOperation::Merge;
  if (git_file_exists(repo, "CHERRY_PICK_HEAD")) return StoppedOperation::CherryPick;
  if (git_file_exists(repo, "REVERT_HEAD")) return StoppedOperation::Revert;
  // A range whose stopped commit was committed by hand: the rest still waits.
  if (auto steps = read_sequencer(repo); steps && !steps->empty()) {
    // A failed sequencer read is not an error here; it falls through to None.
    return steps->front().kind == PickKind::Revert ? StoppedOperation::Revert
                                                   : StoppedOperation::CherryPick;
  }
  return StoppedOperation::None;
}

// For example, Rebase gives "A rebase is in progress; continue or abort it first".
std::string busy_sentence(StoppedOperation stopped) {
  const std::string what = noun(stopped);
  return "A " + what + " is in progress; continue or abort it first";
}

namespace operations_detail {

// Writes NAME.lock and then renames it over NAME, so the file is replaced whole. The inner scope
// closes the stream, flushing it, before the rename.
Status write_git_file(git_repository* repo, const std::string& name, const std::string& text) {
  const std::string file = git_file(repo, name);
  const std::string temp = file + ".lock";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return fail("cannot write " + name);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    return fail("cannot write " + name + ": " + std::strerror(errno));
  }
  return {};
}

// For example, message "Merge x" with conflicts {a.txt} and comment char '#' gives "Merge x\n\n#
// Conflicts:\n#\ta.txt\n". The comment char comes from the cleanup rule, or '#' if reading the
// rule fails. An empty message gets no newline added.
Status write_merge_message(git_repository* repo, const std::string& message,
                           const std::vector<std::string>& conflicts) {
  std::string text = message;
  if (!text.empty() && text.back() != '\n') text += '\n';
  if (!conflicts.empty()) {
    auto rule = commit_message_cleanup(repo, message);
    const char comment = rule ? rule->comment_char : '#';
    text += std::string("\n") + comment + " Conflicts:\n";
    for (const auto& path : conflicts) text += std::string(1, comment) + "\t" + path + "\n";
  }
  return write_git_file(repo, "MERGE_MSG", text);
}

// An unborn HEAD writes nothing and still succeeds. Otherwise the file holds the hex id plus a
// newline.
Status write_orig_head(git_repository* repo) {
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return {};
  return write_git_file(repo, "ORIG_HEAD", oid_hex(*git_commit_id(head->get())) + "\n");
}

// An unborn HEAD or a conflicted index both give false. The conflict check comes before the index
// is written as a tree, and writing that tree stores tree objects in the repository.
Result<bool> index_matches_head(git_repository* repo) {
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return false;
  // The index file itself: the repository's own index object may still be a locked copy that an
  // operation on this handle has since published.
  git_index* raw_index = nullptr;
  const std::string file = std::string(git_repository_path(repo)) + "index";
  if (int rc = git_index_open(&raw_index, file.c_str()); rc < 0) return fail_git("index", rc);
  IndexPtr index(raw_index);
  if (!conflicted_paths(index.get()).empty()) return false;
  git_oid tree;
  if (int rc = git_index_write_tree_to(&tree, index.get(), repo); rc < 0) {
    return fail_git("index", rc);
  }
  return git_oid_equal(&tree, git_commit_tree_id(head->get()));
}

// Compares HEAD's tree with the index only, so unstaged working-tree edits are not refused. Any
// delta, including a newly added file, is. An unborn HEAD is refused outright.
Status refuse_staged_changes(git_repository* repo, const std::string& action) {
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return fail_told(Error("no commit yet"), "Cannot " + action + ": HEAD has no commit");
  git_tree* raw_tree = nullptr;
  if (int rc = git_commit_tree(&raw_tree, head->get()); rc < 0) return fail_git(rc);
  TreePtr tree(raw_tree);
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_index(&raw, repo, tree.get(), nullptr, nullptr); rc < 0) {
    return fail_git("compare the index with HEAD", rc);
  }
  DiffPtr staged(raw);
  if (git_diff_num_deltas(staged.get()) == 0) return {};
  return fail_told(Error("staged changes"),
                   "Cannot " + action + ": commit or stash the staged changes first");
}

}  // namespace operations_detail

// A rebase goes to continue_rebase. Otherwise a *_HEAD file means a commit is still owed. Without
// one, nothing is committed here and only the sequencer list is resumed, as it stands.
Result<std::string> continue_stopped_operation(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  const StoppedOperation stopped = stopped_operation(r);
  if (stopped == StoppedOperation::None) {
    return fail_told(Error("nothing to continue"), "Nothing is in progress to continue");
  }
  if (stopped == StoppedOperation::Rebase) {
    if (auto ok = refuse_patch_series(r, "continue"); !ok) return fail(ok.error());
    return continue_rebase(repo_path);
  }
  const bool waiting = git_file_exists(r, "MERGE_HEAD") || git_file_exists(r, "CHERRY_PICK_HEAD") ||
                       git_file_exists(r, "REVERT_HEAD");
  std::string sentence;
  if (waiting) {
    // Only a cherry-pick is refused when it would be empty, with advice to skip it; a merge or
    // revert goes on to commit.
    if (stopped == StoppedOperation::CherryPick) {
      auto empty = index_matches_head(r);
      if (!empty) return fail(empty.error());
      if (*empty) {
        return fail_told(Error("empty pick"),
                         "The cherry-pick is now empty: its changes are already here; skip it");
      }
    }
    auto message = read_git_file(r, "MERGE_MSG");
    if (!message) return fail(message.error());
    auto rule = commit_message_cleanup(r, *message);
    if (!rule) return fail(rule.error());
    // The configured cleanup rule is copied and forced to strip, so comment lines such as the
    // "Conflicts:" list from write_merge_message are removed whatever mode is configured.
    MessageCleanupRule strip = *rule;
    strip.mode = MessageCleanup::strip;
    auto made = commit(repo_path, cleaned_message(*message, strip));
    if (!made) return fail(made.error());
    sentence = "Committed " + *made + ", concluding the " + noun(stopped);
  }
  // A single commit ends here; a range goes on, dropping its first step only if a commit was just
  // made.
  if (!git_file_exists(r, "sequencer")) return sentence;
  auto rest = go_on_with_range(repo_path, r, waiting);
  if (!rest) return fail(rest.error());
  // When more picks ran, their sentence replaces the commit sentence; an empty result means the
  // range is done.
  return rest->empty() ? sentence : *rest;
}

// A merge goes to abort_merge and a rebase to abort_rebase. A cherry-pick or revert is reset here,
// then HEAD is moved if needed and the sequencer state is removed.
Result<std::string> abort_stopped_operation(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  const StoppedOperation stopped = stopped_operation(r);
  switch (stopped) {
    case StoppedOperation::None:
      return fail_told(Error("nothing to abort"), "Nothing is in progress to abort");
    case StoppedOperation::Rebase:
      if (auto ok = refuse_patch_series(r, "abort"); !ok) return fail(ok.error());
      return abort_rebase(repo_path);
    case StoppedOperation::Merge:
      if (auto ok = abort_merge(repo_path); !ok) return fail(ok.error());
      return std::string("Merge aborted");
    case StoppedOperation::CherryPick:
    case StoppedOperation::Revert:
      break;
  }
  // A range goes back to where it began, dropping the commits it had already made.
  const bool range = git_file_exists(r, "sequencer/head");
  // A single pick resets to HEAD itself; a range resets to the commit named in sequencer/head.
  std::string target_spec = "HEAD";
  if (range) {
    auto head = read_git_file(r, "sequencer/head");
    if (!head) return fail(head.error());
    target_spec = trimmed(*head);
  }
  auto target = commit_named(r, target_spec);
  if (!target) return fail(target.error());
  const std::string context = std::string("cannot abort the ") + noun(stopped);
  if (auto ok = reset_to_commit(r, target->get(), context); !ok) return fail(ok.error());
  git_reference* raw_head = nullptr;
  if (int rc = git_repository_head(&raw_head, r); rc < 0) return fail_git(context, rc);
  ReferencePtr head(raw_head);
  // HEAD is moved only if the reset left it elsewhere. git_repository_head resolves HEAD to the
  // branch it points at, so the branch moves, with a reflog entry such as "cherry-pick: abort".
  if (!git_oid_equal(git_reference_target(head.get()), git_commit_id(target->get()))) {
    git_reference* raw_moved = nullptr;
    const std::string log = std::string(noun(stopped)) + ": abort";
    if (int rc = git_reference_set_target(&raw_moved, head.get(), git_commit_id(target->get()),
                                          log.c_str());
        rc < 0) {
      return fail_git(context, rc);
    }
    // Held only so the new reference handle is freed.
    ReferencePtr moved(raw_moved);
  }
  // Removed for a single pick as well as a range.
  if (auto ok = remove_sequencer(r); !ok) return fail(ok.error());
  return std::string(stopped == StoppedOperation::Revert ? "Revert aborted"
                                                         : "Cherry-pick aborted");
}

// A rebase goes to skip_rebase_commit. A merge cannot skip and is refused.
Result<std::string> skip_stopped_commit(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  const StoppedOperation stopped = stopped_operation(r);
  if (stopped == StoppedOperation::Rebase) {
    if (auto ok = refuse_patch_series(r, "skip"); !ok) return fail(ok.error());
    return skip_rebase_commit(repo_path);
  }
  if (stopped != StoppedOperation::CherryPick && stopped != StoppedOperation::Revert) {
    return fail_told(Error("nothing to skip"),
                     stopped == StoppedOperation::None
                         ? "Nothing is in progress to skip"
                         : std::string("A ") + noun(stopped) + " cannot skip a commit here");
  }
  const bool waiting = git_file_exists(r, "CHERRY_PICK_HEAD") || git_file_exists(r, "REVERT_HEAD");
  // Resetting to HEAD drops the stopped commit's half-applied changes from the index and files.
  if (waiting) {
    auto head = commit_named(r, "HEAD");
    if (!head) return fail(head.error());
    if (auto ok = reset_to_commit(r, head->get(), std::string("cannot skip the commit")); !ok) {
      return fail(ok.error());
    }
  }
  // Without a sequencer there is nothing further to pick.
  if (!git_file_exists(r, "sequencer")) return std::string("Skipped the commit");
  auto rest = go_on_with_range(repo_path, r, waiting);
  if (!rest) return fail(rest.error());
  // An empty result means the skipped commit was the range's last.
  return rest->empty() ? std::string("Skipped the last commit") : *rest;
}

}  // namespace git_client
