/*
 * Cherry-picks or reverts a list of commits onto HEAD, one at a time, keeping git's on-disk state
 * so that git and this client can continue each other's runs. pick_commits checks the request and
 * resolves every spec to a full id, then hands the ids to run_picks along with HEAD's id as the
 * start of the range. run_picks applies each commit through apply_pick under the index lock and
 * commits it with git's message. It stops on a conflict or an empty result, leaving MERGE_MSG and,
 * for a range, the .git/sequencer files that read_sequencer parses on continuation. The sequencer
 * is removed after the last commit is made.
 */
#include "operations/pick_commits.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/checkout_watch.hpp"
#include "common/repository_open.hpp"
#include "operations/commit.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"
#include "operations/stopped_operation.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// The verb goes into the user-facing sentences, such as "Cannot revert abc1234: it is a merge
// commit".
const char* verb(PickKind kind) {
  return kind == PickKind::CherryPick ? "cherry-pick" : "revert";
}

// The message git gives each: a cherry-pick keeps the commit's own, a revert says what it undoes.
std::string pick_message(git_commit* commit, PickKind kind) {
  // For a revert of a commit whose summary is "Fix x", this produces "Revert \"Fix x\"", a blank
  // line, then "This reverts commit " followed by the full hex id. A null summary leaves the
  // quotes empty.
  if (kind == PickKind::CherryPick) return git_commit_message(commit);
  const char* summary = git_commit_summary(commit);
  return "Revert \"" + std::string(summary ? summary : "") + "\"\n\nThis reverts commit " +
         oid_hex(*git_commit_id(commit)) + ".\n";
}

// The line reads like "pick abc1234 subject". read_sequencer uses only the first two words, so the
// summary is for people reading the file.
std::string todo_line(git_commit* commit, PickKind kind) {
  const char* summary = git_commit_summary(commit);
  return std::string(kind == PickKind::CherryPick ? "pick " : "revert ") +
         short_id(*git_commit_id(commit)) + " " + (summary ? summary : "") + "\n";
}

// What `git cherry-pick --continue` reads to go on: the commits left, current one first, where
// the range began and where it stopped.
Status write_sequencer(git_repository* repo, const std::vector<CommitPtr>& left, PickKind kind,
                       const std::string& first_head) {
  // The sequencer folder sits inside the repository's git directory, the same place read_sequencer
  // and remove_sequencer look.
  const std::string dir = std::string(git_repository_path(repo)) + "sequencer";
  // An existing folder is accepted, so a range that stops again after a continuation reuses it.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return fail("cannot create " + dir);
  std::string todo;
  for (const auto& commit : left) todo += todo_line(commit.get(), kind);
  // abort-safety records where HEAD is now. When HEAD has no commit yet, first_head is recorded
  // instead. An unreadable HEAD fails before any file is written.
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  const std::string here = *head ? oid_hex(*git_commit_id(head->get())) : first_head;
  if (auto ok = write_git_file(repo, "sequencer/todo", todo); !ok) return ok;
  if (auto ok = write_git_file(repo, "sequencer/head", first_head + "\n"); !ok) return ok;
  return write_git_file(repo, "sequencer/abort-safety", here + "\n");
}

// Applies one commit onto HEAD in the index and the work tree, as libgit2 merges it; the paths
// left in conflict.
Result<std::vector<std::string>> apply_pick(git_repository* repo, git_commit* commit,
                                            PickKind kind) {
  // The index lock is held from the merge until write_and_publish, so no other writer can slip in
  // between computing the result and saving it.
  auto locked = LockedIndex::acquire(repo);
  if (!locked) return fail(locked.error());
  git_checkout_options checkout;
  git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
  // SAFE refuses to overwrite local modifications. ALLOW_CONFLICTS writes conflicting files with
  // markers instead of failing the whole pick.
  checkout.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_ALLOW_CONFLICTS;
  // git's labels: "abc1234 (subject)" for the picked commit and "parent of …" for its parent,
  // which a revert applies the other way round.
  const char* summary = git_commit_summary(commit);
  const std::string picked =
      short_id(*git_commit_id(commit)) + " (" + (summary ? summary : "") + ")";
  const std::string parent = "parent of " + picked;
  checkout.our_label = "HEAD";
  // A revert applies the commit backwards, so the roles swap: the parent becomes "theirs" and the
  // picked commit becomes the ancestor. The label pointers refer to `picked` and `parent`, which
  // must stay alive until the call returns.
  checkout.their_label = kind == PickKind::CherryPick ? picked.c_str() : parent.c_str();
  checkout.ancestor_label = kind == PickKind::CherryPick ? parent.c_str() : picked.c_str();
  // If the pick fails, describe_conflicts supplies the user-facing cause when it has one.
  // Otherwise libgit2's own cause message is shown.
  CheckoutWatch watch(repo);
  watch.watch(checkout);
  int rc = 0;
  if (kind == PickKind::CherryPick) {
    git_cherrypick_options options;
    git_cherrypick_options_init(&options, GIT_CHERRYPICK_OPTIONS_VERSION);
    options.checkout_opts = checkout;
    rc = git_cherrypick(repo, commit, &options);
  } else {
    git_revert_options options;
    git_revert_options_init(&options, GIT_REVERT_OPTIONS_VERSION);
    options.checkout_opts = checkout;
    rc = git_revert(repo, commit, &options);
  }
  const std::string id = short_id(*git_commit_id(commit));
  if (rc < 0) {
    Error error = Error::wrap(std::string(verb(kind)) + " " + id, git_error(rc));
    const std::string cause = watch.describe_conflicts();
    return fail_told(error, "Cannot " + std::string(verb(kind)) + " " + id + ": " +
                                (cause.empty() ? error.cause_message() : cause));
  }
  // Conflicts are read from the locked index before it is written. An empty vector means the pick
  // applied cleanly.
  auto conflicts = conflicted_paths(locked->index());
  if (auto ok = locked->write_and_publish(); !ok) return fail(ok.error());
  return conflicts;
}

}  // namespace

Result<std::string> pick_commits(const std::string& repo_path,
                                 const std::vector<std::string>& commits, PickKind kind) {
  // An empty list is refused before the repository is even opened.
  if (commits.empty())
    return fail_told(Error("no commits"), "Choose a commit to " + std::string(verb(kind)));
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  // Any operation already stopped in this repository, such as a merge or rebase, blocks a new
  // pick, and busy_sentence names it.
  if (const auto stopped = stopped_operation(r); stopped != StoppedOperation::None) {
    return fail_told(Error("busy"), busy_sentence(stopped));
  }
  // Each pick is committed from the index, so staged changes are refused up front rather than
  // swept into a picked commit.
  if (auto ok = refuse_staged_changes(r, verb(kind)); !ok) return fail(ok.error());
  std::vector<std::string> ids;
  for (const auto& spec : commits) {
    auto commit = commit_named(r, spec);
    if (!commit) return fail(commit.error());
    // A merge commit is refused, since there is no way to choose which parent to pick against.
    if (git_commit_parentcount(commit->get()) > 1) {
      return fail_told(Error("merge commit"), "Cannot " + std::string(verb(kind)) + " " +
                                                  short_id(*git_commit_id(commit->get())) +
                                                  ": it is a merge commit");
    }
    // Specs are turned into full ids now, so a relative spec keeps its meaning. For example,
    // "HEAD~1" would name a different commit once the first pick had moved HEAD.
    ids.push_back(oid_hex(*git_commit_id(commit->get())));
  }
  auto head = read_head_commit(r);
  if (!head) return fail(head.error());
  return run_picks(repo_path, ids, kind, oid_hex(*git_commit_id(head->get())));
}

namespace operations_detail {

Result<std::string> run_picks(const std::string& repo_path, const std::vector<std::string>& ids,
                              PickKind kind, const std::string& first_head) {
  // run_picks opens the repository itself and works from ids alone, so it can start a fresh range
  // or resume one from the sequencer.
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  std::vector<CommitPtr> commits;
  for (const auto& id : ids) {
    auto commit = commit_named(r, id);
    if (!commit) return fail(commit.error());
    commits.push_back(std::move(*commit));
  }
  // ORIG_HEAD always records where the whole range began, even when a continuation calls this
  // again.
  if (auto ok = write_git_file(r, "ORIG_HEAD", first_head + "\n"); !ok) return fail(ok.error());
  // A continuation with one commit left still counts as a range when the sequencer folder exists,
  // so stopping on that last commit rewrites the folder instead of leaving it stale.
  const bool range =
      ids.size() > 1 || exists_on_disk(std::string(git_repository_path(r)) + "sequencer");
  // A stopped range leaves the commits from the current one on for Continue and Skip.
  auto stop_range_at = [&](size_t i) -> Status {
    if (!range) return {};
    std::vector<CommitPtr> left;
    for (size_t j = i; j < commits.size(); ++j) {
      git_commit* copy = nullptr;
      if (int rc = git_commit_dup(&copy, commits[j].get()); rc < 0) return fail_git(rc);
      left.emplace_back(copy);
    }
    return write_sequencer(r, left, kind, first_head);
  };
  for (size_t i = 0; i < commits.size(); ++i) {
    git_commit* picked = commits[i].get();
    auto conflicts = apply_pick(r, picked, kind);
    if (!conflicts) return fail(conflicts.error());
    const std::string message = pick_message(picked, kind);
    const std::string id = short_id(*git_commit_id(picked));
    // A conflict stop is returned as a success sentence, not an error. MERGE_MSG keeps the message
    // with the conflicted paths listed.
    if (!conflicts->empty()) {
      if (auto ok = write_merge_message(r, message, *conflicts); !ok) return fail(ok.error());
      if (auto ok = stop_range_at(i); !ok) return fail(ok.error());
      return std::string(kind == PickKind::CherryPick ? "Cherry-pick" : "Revert") + " of " + id +
             " stopped on conflicts in " + name_list(*conflicts) +
             ": settle them, mark them resolved, then continue";
    }
    // If the index equals HEAD after a clean apply, the commit's changes are already present.
    auto empty = index_matches_head(r);
    if (!empty) return fail(empty.error());
    if (*empty) {
      // Stopped as git stops: Skip goes on with the rest.
      if (auto ok = write_merge_message(r, message, {}); !ok) return fail(ok.error());
      if (auto ok = stop_range_at(i); !ok) return fail(ok.error());
      // An empty pick is reported as a failure, but its state and sequencer stay on disk so that
      // Skip can go on with the rest.
      return fail_told(Error("empty pick"), "The " + std::string(verb(kind)) + " of " + id +
                                                " is empty: its changes are already here; skip it");
    }
    CommitOptions options;
    options.skip_hooks = true;  // as git's pick runs no pre-commit hook
    auto made = commit(repo_path, message, options);
    if (!made) {
      (void)remove_operation_state(r);
      return fail(made.error());
    }
  }
  // Reached only when every commit was made. For example, three commits yield "Cherry-picked 3
  // commits", and one yields "Reverted 1 commit".
  if (auto ok = remove_sequencer(r); !ok) return fail(ok.error());
  const std::string count =
      std::to_string(commits.size()) + (commits.size() == 1 ? " commit" : " commits");
  return std::string(kind == PickKind::CherryPick ? "Cherry-picked " : "Reverted ") + count;
}

Result<std::vector<SequencerStep>> read_sequencer(git_repository* repo) {
  std::vector<SequencerStep> steps;
  std::ifstream in(std::string(git_repository_path(repo)) + "sequencer/todo");
  if (!in) return steps;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string command;
    std::string id;
    words >> command >> id;
    if (command.empty() || command.starts_with("#")) continue;
    PickKind kind;
    // Only "pick", "p" and "revert" are understood. Any other command fails the whole read, rather
    // than dropping a step silently.
    if (command == "pick" || command == "p") {
      kind = PickKind::CherryPick;
    } else if (command == "revert") {
      kind = PickKind::Revert;
    } else {
      return fail("sequencer/todo: unknown command " + command);
    }
    // Each id is resolved again to a full id, so an abbreviated id written by git is expanded.
    auto commit = commit_named(repo, id);
    if (!commit) return fail(commit.error());
    steps.push_back({kind, oid_hex(*git_commit_id(commit->get()))});
  }
  return steps;
}

Status remove_sequencer(git_repository* repo) {
  std::error_code ec;
  // remove_all on a folder that does not exist reports no error, so this succeeds when there is no
  // sequencer.
  std::filesystem::remove_all(std::string(git_repository_path(repo)) + "sequencer", ec);
  if (ec) return fail("cannot remove the sequencer: " + ec.message());
  return {};
}

}  // namespace operations_detail
}  // namespace git_client
