// The real repository: every change is one operation of operations/, run on the worker.
#include "app/repository.hpp"
#include "common/content_filters.hpp"
#include "operations/branches.hpp"
#include "operations/change_moves.hpp"
#include "operations/commit.hpp"
#include "operations/conflict_sides.hpp"
#include "operations/hunk_operations.hpp"
#include "operations/index_operations.hpp"
#include "operations/merge_branch.hpp"
#include "operations/pick_commits.hpp"
#include "operations/rebase.hpp"
#include "operations/stash.hpp"
#include "operations/stopped_operation.hpp"
#include "operations/tags.hpp"
#include "operations/undo.hpp"
#include "transport/remote_worker.hpp"
#include "varo_ui/window.hpp"
#include "workers/undoable_change.hpp"

namespace git_client {
namespace {

// Builds the touched-path list for one file; when the change follows a rename, the old name is
// added, so both names count as touched.
TouchedPaths only(const std::string& path, const std::optional<std::string>& old_path = {}) {
  std::vector<std::string> paths{path};
  if (old_path) paths.push_back(*old_path);
  return paths;
}

// Reduces any Result to a plain Status: success drops the value, failure keeps the error
// unchanged.
template <typename T>
Status status_of(const Result<T>& result) {
  if (result) return {};
  return std::unexpected(result.error());
}

// One handler per change; each runs on the worker thread.
ChangeOutcome apply(const std::string& repo, const change::StageFile& c) {
  // Each handler pairs the operation's status with the paths it touched; changes that act on the
  // whole index pass nullopt instead of a list.
  return {stage_change(repo, c.path, c.old_path), only(c.path, c.old_path)};
}
ChangeOutcome apply(const std::string& repo, const change::UnstageFile& c) {
  return {unstage_change(repo, c.path, c.old_path), only(c.path, c.old_path)};
}
ChangeOutcome apply(const std::string& repo, const change::StageAll&) {
  return {stage_all(repo), std::nullopt};
}
ChangeOutcome apply(const std::string& repo, const change::UnstageAll&) {
  return {unstage_all(repo), std::nullopt};
}
ChangeOutcome apply(const std::string& repo, const change::DiscardFile& c) {
  return {discard_change(repo, c.path, c.old_path), only(c.path, c.old_path)};
}
// The hunk's own picked lines, then those of the other hunks.
std::vector<LinePick> line_picks(const HunkIdentity& hunk, const LineSelection& lines,
                                 const std::vector<change::HunkLines>& others) {
  // The acted-on hunk comes first, then each other hunk in the change's own order; a selection
  // with one other hunk gives two picks.
  std::vector<LinePick> picks{{hunk, lines}};
  for (const auto& other : others) picks.push_back({other.hunk, other.lines});
  return picks;
}
// A refused hunk leaves behind the diff it was drawn from: the load runs anyway to show the
// current one.
ChangeOutcome apply(const std::string& repo, const change::StageHunk& c) {
  // A line selection goes to stage_lines together with the picks of the other hunks in one call;
  // without one, the whole hunk is staged. c.staged is passed through to both.
  if (c.lines) {
    return {
        stage_lines(repo, c.path, line_picks(c.hunk, *c.lines, c.lines_in_other_hunks), c.staged),
        only(c.path), true};
  }
  return {stage_hunk(repo, c.path, c.hunk, c.staged), only(c.path), true};
}
ChangeOutcome apply(const std::string& repo, const change::DiscardHunk& c) {
  // Same split as for staging, except that no staged flag is passed to either discard call.
  if (c.lines) {
    return {discard_lines(repo, c.path, line_picks(c.hunk, *c.lines, c.lines_in_other_hunks)),
            only(c.path), true};
  }
  return {discard_hunk(repo, c.path, c.hunk), only(c.path), true};
}
ChangeOutcome apply(const std::string& repo, const change::Commit& c) {
  // Only amend, amend_pushed and skip_hooks come from the change; every other commit option keeps
  // its default.
  CommitOptions options;
  options.amend = c.amend;
  options.amend_pushed = c.amend_pushed;
  options.skip_hooks = c.skip_hooks;
  HookTranscript hooks;
  // The transcript is moved into the outcome whether the commit succeeded or failed, so whatever
  // commit wrote into it reaches the window.
  ChangeOutcome outcome{status_of(commit(repo, c.message, options, &hooks)), std::nullopt};
  outcome.hooks = std::move(hooks);
  return outcome;
}
ChangeOutcome apply(const std::string& repo, const change::CreateBranch& c) {
  return {create_branch(repo, c.name), std::nullopt};
}
ChangeOutcome apply(const std::string& repo, const change::CheckoutBranch& c) {
  return {checkout_branch(repo, c.name, c.detach), std::nullopt};
}
ChangeOutcome apply(const std::string& repo, const change::DeleteBranch& c) {
  return {delete_branch(repo, c.name, c.force), std::nullopt};
}
// A merge, pick or continue that stopped on conflicts has done what it could: the status line
// says where it stopped, and the banner offers the rest.
ChangeOutcome told(Result<std::string> result) {
  // On success the returned text becomes the notice; on failure the notice stays empty and the
  // status carries the error.
  ChangeOutcome outcome{status_of(result), std::nullopt};
  if (result) outcome.notice = *result;
  return outcome;
}
ChangeOutcome apply(const std::string& repo, const change::Abort&) {
  return told(abort_stopped_operation(repo));
}
ChangeOutcome apply(const std::string& repo, const change::Continue&) {
  return told(continue_stopped_operation(repo));
}
ChangeOutcome apply(const std::string& repo, const change::Skip&) {
  return told(skip_stopped_commit(repo));
}
ChangeOutcome apply(const std::string& repo, const change::Merge& c) {
  // no_ff forces Never; otherwise the repository's configured fast-forward behaviour applies.
  return told(merge_branch(repo, c.name, c.no_ff ? FastForward::Never : FastForward::AsConfigured));
}
ChangeOutcome apply(const std::string& repo, const change::Pick& c) {
  return told(pick_commits(repo, c.commits, c.revert ? PickKind::Revert : PickKind::CherryPick));
}
ChangeOutcome apply(const std::string& repo, const change::TakeConflictHunk& c) {
  // Each settled conflict leaves the file, so the next one takes its place.
  auto taken = take_conflict_hunk(repo, c.path, c.block, c.take, c.written);
  // The first take happens before the loop, so count 3 makes three calls with the same block, and
  // count 0 still makes one. The loop stops at the first failure, and the notice is the text of
  // the last call.
  for (std::size_t i = 1; taken && i < c.count; ++i) {
    taken = take_conflict_hunk(repo, c.path, c.block, c.take, c.written);
  }
  ChangeOutcome outcome{status_of(taken), only(c.path)};
  if (taken) outcome.notice = *taken;
  return outcome;
}
ChangeOutcome apply(const std::string& repo, const change::Rebase& c) {
  if (c.todo || !c.autosquash) return told(rebase_branch(repo, c.onto, c.todo));
  auto todo = rebase_todo(repo, c.onto, true);
  if (!todo) return told(fail(todo.error()));
  return told(rebase_branch(repo, c.onto, *todo));
}
ChangeOutcome apply(const std::string& repo, const change::TakeSide& c) {
  return {status_of(take_conflict_side(repo, c.path,
                                       c.theirs ? ConflictSide::Theirs : ConflictSide::Ours)),
          only(c.path)};
}
ChangeOutcome apply(const std::string& repo, const change::SaveStash& c) {
  return {status_of(save_stash(repo, c.message, c.include_untracked)), std::nullopt};
}
ChangeOutcome apply(const std::string& repo, const change::ApplyStash& c) {
  // apply_stash returns the conflicted paths. An empty list leaves no notice; a non-empty one
  // gives a notice naming the stash index and those paths. A failure gives only the error.
  auto conflicted = apply_stash(repo, c.index);
  ChangeOutcome outcome{status_of(conflicted), std::nullopt};
  if (conflicted && !conflicted->empty()) {
    outcome.notice = stash_conflicts_text(c.index, *conflicted);
  }
  return outcome;
}

ChangeOutcome apply(const std::string& repo, const change::PopStash& c) {
  // Handled exactly as ApplyStash, with pop_stash doing the work.
  auto conflicted = pop_stash(repo, c.index);
  ChangeOutcome outcome{status_of(conflicted), std::nullopt};
  if (conflicted && !conflicted->empty()) {
    outcome.notice = stash_conflicts_text(c.index, *conflicted);
  }
  return outcome;
}
ChangeOutcome apply(const std::string& repo, const change::DropStash& c) {
  return {drop_stash(repo, c.index), std::nullopt};
}
ChangeOutcome apply(const std::string& repo, const change::CreateTag& c) {
  return {create_tag(repo, c.name, c.target, c.message), std::nullopt};
}
ChangeOutcome apply(const std::string& repo, const change::DeleteTag& c) {
  return {delete_tag(repo, c.name), std::nullopt};
}
// Steps through the log one action at a time, stopping at the first that cannot be taken back
// (or done again); what was done by then stays done, and the status line says how far it got.
template <class Step>
ChangeOutcome step_through(const std::string& repo, std::size_t steps, const std::string& verb,
                           Step step) {
  // Holds the text of the latest successful step, which names the point the log was taken back to.
  std::string last;
  for (std::size_t done = 0; done < steps; ++done) {
    auto stepped = step(repo);
    if (!stepped) {
      // A failure on the first step reports the bare error. After some progress it gives a
      // sentence instead: with steps 3 and the third failing, it reads "Undid 2 of 3 actions, back
      // to X; then: " followed by the error's sentence.
      if (done == 0) return {status_of(stepped), std::nullopt};
      const std::string sentence = verb + " " + std::to_string(done) + " of " +
                                   std::to_string(steps) + " actions, back to " + last +
                                   "; then: " + stepped.error().sentence();
      // fail_told keeps the error but shows the composed sentence in its place.
      return {fail_told(stepped.error(), sentence), std::nullopt};
    }
    last = *stepped;
  }
  ChangeOutcome outcome{Status{}, std::nullopt};
  // With one step the notice is "Undid X"; with 3 steps it is "Undid 3 actions, back to X".
  outcome.notice = steps == 1 ? verb + " " + last
                              : verb + " " + std::to_string(steps) + " actions, back to " + last;
  return outcome;
}
ChangeOutcome apply(const std::string& repo, const change::Undo& c) {
  // Undo and redo share step_through; only the verb and the step function differ.
  return step_through(repo, c.steps, "Undid", undo_last_action);
}
ChangeOutcome apply(const std::string& repo, const change::Redo& c) {
  return step_through(repo, c.steps, "Redid", redo_last_action);
}

class RealRepository final : public Repository {
 public:
  explicit RealRepository(std::string path) : path_(std::move(path)) {}

  std::optional<std::string> path() const override { return path_; }
  // A real repository accepts every change, so refusal never returns text here.
  std::optional<std::string> refusal(const LocalChange&) const override { return std::nullopt; }

  JobId submit(LocalChange change) override {
    // The change is moved into the job's callable, which runs on the worker with the repository
    // path. run_recorded runs the matching apply overload through std::visit. Any text it leaves
    // in unrecorded is later shown as a warning that the change cannot be undone.
    return worker_.submit(
        {path_, [change = std::move(change)](const std::string& repo) {
           // This first call clears warnings left by earlier work, so only those raised while this
           // change runs are counted afterwards.
           take_content_filter_warnings();
           std::optional<std::string> unrecorded;
           ChangeOutcome outcome = run_recorded(
               repo, change,
               [&] { return std::visit([&](const auto& c) { return apply(repo, c); }, change); },
               unrecorded);
           // A filter that failed without being required: the file went
           // through unfiltered, which the status line says.
           const auto warnings = take_content_filter_warnings();
           // Only a successful change with no notice of its own gets a warning. The filter warning
           // is checked first, so it wins over the undo warning, and only the first filter warning
           // is shown.
           if (outcome.result && !warnings.empty() && !outcome.notice) {
             outcome.notice = "warning: " + warnings.front();
           }
           if (outcome.result && unrecorded && !outcome.notice) {
             outcome.notice = "warning: this cannot be undone: " + *unrecorded;
           }
           return outcome;
         }});
  }
  // An empty action makes the job a load only.
  JobId reload() override { return worker_.submit({path_, nullptr}); }

  void read_commit_changes(const CommitInfo& commit,
                           std::shared_ptr<CommitChangesCache> into) override {
    // The action slot is empty and the third slot delivers the read into the cache. The commit id
    // is copied into the callable, and the shared pointer keeps the cache alive until the worker
    // runs it.
    worker_.submit({path_, nullptr, [id = commit.id, into](const std::string& repo) {
                      into->deliver(id, git_client::read_commit_changes(repo, id));
                    }});
  }

  Status remote_button(RemoteWorkerHost& host, RemoteJobKind kind) override {
    // Remote jobs bypass this repository's worker and start a RemoteWorker, with both optional
    // arguments left empty.
    return RemoteWorker::start(host, kind, std::nullopt, std::nullopt);
  }

  std::vector<FinishedJob> take_finished() override { return worker_.take_finished(); }
  bool has_finished() const override { return worker_.has_finished(); }
  std::optional<std::chrono::steady_clock::time_point> busy_since() const override {
    return worker_.busy_since();
  }
  void wait_until_idle() override { worker_.wait_until_idle(); }

 private:
  std::string path_;
  // The worker loads state with refresh_state and is given the window's any-thread frame request.
  RepositoryWorker worker_{refresh_state, varo_ui::window::request_frame_from_any_thread};
};

}  // namespace

// The returned repository owns its worker.
std::unique_ptr<Repository> real_repository(std::string path) {
  return std::make_unique<RealRepository>(std::move(path));
}

}  // namespace git_client
