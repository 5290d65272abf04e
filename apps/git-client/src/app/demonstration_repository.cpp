// The demonstration repository: the sample snapshot changed in memory, never on disk.
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/repository.hpp"
#include "common/text.hpp"

namespace git_client {
namespace {

// Returns the index of the first file whose path is equal byte for byte, or nullopt when none is.
std::optional<std::size_t> position_of(const std::vector<ChangedFile>& files,
                                       std::string_view path) {
  auto it = std::find_if(files.begin(), files.end(),
                         [&](const ChangedFile& f) { return f.path == path; });
  if (it == files.end()) return std::nullopt;
  return static_cast<std::size_t>(it - files.begin());
}

// Identifier of a commit made in the demonstration repository.
std::string synthetic_commit_id(std::size_t history_size) {
  // Formats in hexadecimal a value that grows with the history size, so calls made at different
  // history sizes give different identifiers.
  return fmt::format("{:x}", history_size * 503 + 2576);
}

// Moves a file to the other side of the index, with its diff. A new file leaves the index as
// untracked again and enters it as added.
void move_file(RepoSnapshot& s, ChangeArea from, std::size_t index) {
  // The file is copied out before it is erased, so nothing reads the source vector's element after
  // the erase.
  auto& source = files_in(s, from);
  ChangedFile file = source[index];
  source.erase(source.begin() + static_cast<std::ptrdiff_t>(index));

  // Unstaged and untracked files go to Staged, where an untracked file becomes Added. A staged
  // Added file goes back to Untracked as Untracked; any other staged file goes to Unstaged.
  const bool to_staged = from != ChangeArea::Staged;
  ChangeArea to = ChangeArea::Staged;
  if (to_staged) {
    if (file.kind == ChangeKind::Untracked) file.kind = ChangeKind::Added;
  } else if (file.kind == ChangeKind::Added) {
    to = ChangeArea::Untracked;
    file.kind = ChangeKind::Untracked;
  } else {
    to = ChangeArea::Unstaged;
  }
  file.area = to;

  // Diffs are keyed by path and a staged flag. The diff under the old side's key is moved to the
  // new side's key so it follows the file; a file without a diff moves without one.
  auto diff = s.diffs.find(DiffKey{file.path, !to_staged});
  if (diff != s.diffs.end()) {
    DiffModel model = std::move(diff->second);
    s.diffs.erase(diff);
    s.diffs[DiffKey{file.path, to_staged}] = std::move(model);
  }
  files_in(s, to).push_back(std::move(file));
}

bool move_all(RepoSnapshot& s, ChangeArea from) {
  // Index 0 is taken each time because every move erases the front. The result says whether the
  // list held anything at the start.
  const bool any = !files_in(s, from).empty();
  while (!files_in(s, from).empty()) move_file(s, from, 0);
  return any;
}

// The summary is the text up to the first newline and the body is the trimmed rest. Time is the
// current system time in whole seconds since the epoch.
void make_commit(LoadedState& state, std::string_view message) {
  RepoSnapshot& s = state.snapshot;
  CommitInfo made;
  made.id = synthetic_commit_id(s.commits.size());
  const auto newline = message.find('\n');
  made.summary = std::string(message.substr(0, newline));
  if (newline != std::string_view::npos) {
    made.body = std::string(trim_unicode(message.substr(newline + 1)));
  }
  made.author_name = s.user_name;
  made.author_email = s.user_email;
  made.time = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  made.relative_time = "just now";
  // Commits are kept newest first, so the front commit is the new one's parent; the first commit
  // of an empty history has no parent.
  if (!s.commits.empty()) made.parents.push_back(s.commits.front().id);
  // The Head label is taken off every earlier commit so that only the new commit carries it.
  for (auto& earlier : s.commits) {
    std::erase_if(earlier.refs, [](const RefLabel& label) { return label.kind == RefKind::Head; });
  }
  made.refs.push_back(RefLabel{"HEAD", RefKind::Head});
  // The staged files become the commit's files and their staged diffs are dropped. The moved-from
  // vector is then cleared explicitly.
  made.changed_files = std::move(s.staged);
  for (auto& file : made.changed_files) s.diffs.erase(DiffKey{file.path, true});
  s.staged.clear();
  s.commits.insert(s.commits.begin(), std::move(made));
  // The graph width is recomputed because the new commit changes the layout.
  s.graph_width = layout_graph(s.commits).width;
}

// Replaces HEAD's commit by one with the new message, its parents and author, and its files
// together with the staged ones. A commit another one builds on stays for that one.
bool amend_commit(LoadedState& state, std::string_view message) {
  // The head is the first commit with a Head label; without one nothing changes and the result is
  // false.
  RepoSnapshot& s = state.snapshot;
  auto head = std::find_if(s.commits.begin(), s.commits.end(), [](const CommitInfo& commit) {
    return std::any_of(commit.refs.begin(), commit.refs.end(),
                       [](const RefLabel& label) { return label.kind == RefKind::Head; });
  });
  if (head == s.commits.end()) return false;
  // A copy of the head, so author, parents and time stay those of the commit being replaced.
  CommitInfo amended = *head;
  amended.id = synthetic_commit_id(s.commits.size());
  const auto newline = message.find('\n');
  amended.summary = std::string(message.substr(0, newline));
  // A message without a newline clears the old body instead of keeping it.
  amended.body = newline == std::string_view::npos
                     ? std::string()
                     : std::string(trim_unicode(message.substr(newline + 1)));
  amended.relative_time = "just now";
  // The staged files are added to the head's files, and their staged diffs are dropped.
  for (auto& file : s.staged) {
    s.diffs.erase(DiffKey{file.path, true});
    amended.changed_files.push_back(std::move(file));
  }
  s.staged.clear();
  // When another commit lists the head's id among its parents, the old head stays for it with its
  // labels removed and the amended commit goes in front. For example, a head H with a child whose
  // parents hold H keeps its place, and the new commit lands at index 0. Otherwise the head is
  // replaced in place.
  const bool built_on = std::any_of(s.commits.begin(), s.commits.end(), [&](const CommitInfo& c) {
    return std::find(c.parents.begin(), c.parents.end(), head->id) != c.parents.end();
  });
  if (built_on) {
    head->refs.clear();
    s.commits.insert(s.commits.begin(), std::move(amended));
  } else {
    *head = std::move(amended);
  }
  s.graph_width = layout_graph(s.commits).width;
  return true;
}

// One handler per change: whether it changed the state. Changes the demonstration cannot make
// are refused before they get here, or do nothing (branches and stashes).
bool simulate(LoadedState& state, const change::StageFile& c) {
  // The unstaged list is searched before the untracked one; a path in neither changes nothing.
  RepoSnapshot& s = state.snapshot;
  if (auto at = position_of(s.unstaged, c.path)) {
    move_file(s, ChangeArea::Unstaged, *at);
  } else if (auto untracked = position_of(s.untracked, c.path)) {
    move_file(s, ChangeArea::Untracked, *untracked);
  } else {
    return false;
  }
  return true;
}
bool simulate(LoadedState& state, const change::UnstageFile& c) {
  auto at = position_of(state.snapshot.staged, c.path);
  if (!at) return false;
  move_file(state.snapshot, ChangeArea::Staged, *at);
  return true;
}
// Both moves are stored before they are combined, so the untracked files move even when unstaged
// ones already did.
bool simulate(LoadedState& state, const change::StageAll&) {
  const bool unstaged = move_all(state.snapshot, ChangeArea::Unstaged);
  const bool untracked = move_all(state.snapshot, ChangeArea::Untracked);
  return unstaged || untracked;
}
bool simulate(LoadedState& state, const change::UnstageAll&) {
  return move_all(state.snapshot, ChangeArea::Staged);
}
bool simulate(LoadedState& state, const change::Commit& c) {
  // The message is trimmed before use. An amend without a HEAD commit reports no change.
  if (c.amend) return amend_commit(state, trim_unicode(c.message));
  make_commit(state, trim_unicode(c.message));
  return true;
}
// Every change with no handler above leaves the state as it was.
template <typename Other>
bool simulate(LoadedState&, const Other&) {
  return false;
}

// A Repository over a shared state that exists only in memory. Each change is simulated at once on
// a copy, and only a copy that changed replaces the state; results wait in finished_ until
// take_finished hands them over.
class DemonstrationRepository final : public Repository {
 public:
  explicit DemonstrationRepository(SharedState state) : state_(std::move(state)) {}

  // It has no path, so restart_watcher starts no watcher and remember_opened records nothing for
  // it.
  std::optional<std::string> path() const override { return std::nullopt; }

  // A sentence for each kind of change the simulation cannot make; nullopt lets submit try the
  // change.
  std::optional<std::string> refusal(const LocalChange& change) const override {
    if (std::holds_alternative<change::DiscardFile>(change) ||
        std::holds_alternative<change::DiscardHunk>(change)) {
      return "discard is unavailable in the demonstration repository";
    }
    if (std::holds_alternative<change::StageHunk>(change)) {
      return "hunk and line staging require a real repository";
    }
    if (std::holds_alternative<change::CreateBranch>(change)) {
      return "branch creation requires a real repository";
    }
    if (std::holds_alternative<change::SaveStash>(change) ||
        std::holds_alternative<change::PopStash>(change) ||
        std::holds_alternative<change::DropStash>(change)) {
      return "stashing requires a real repository";
    }
    if (std::holds_alternative<change::CreateTag>(change) ||
        std::holds_alternative<change::DeleteTag>(change)) {
      return "tagging requires a real repository";
    }
    if (std::holds_alternative<change::Undo>(change) ||
        std::holds_alternative<change::Redo>(change)) {
      return "undo requires a real repository";
    }
    if (std::holds_alternative<change::Merge>(change) ||
        std::holds_alternative<change::Pick>(change) ||
        std::holds_alternative<change::Continue>(change) ||
        std::holds_alternative<change::Skip>(change) ||
        std::holds_alternative<change::TakeSide>(change)) {
      return "merging and picking commits require a real repository";
    }
    return std::nullopt;
  }

  JobId submit(LocalChange change) override {
    // Changes are made on a fresh copy, so a state already shared with the window is never altered
    // in place.
    auto next = std::make_shared<LoadedState>(*state_);
    const bool changed = std::visit([&](const auto& c) { return simulate(*next, c); }, change);
    FinishedJob done;
    done.id = next_id_++;
    // An unchanged result carries no change status and no load, so show_finished shows nothing for
    // it.
    if (changed) {
      state_ = next;
      done.change = Status{};
      done.load_ran = true;
      done.loaded = state_;
    }
    finished_.push_back(std::move(done));
    // The job has already finished when its id is returned.
    return finished_.back().id;
  }

  // The demonstration's commits carry their changed files; a file's diff is the one the state
  // holds under its path, when there is one.
  void read_commit_changes(const CommitInfo& commit,
                           std::shared_ptr<CommitChangesCache> into) override {
    CommitChanges changes;
    changes.commit_id = commit.id;
    // The base is the first parent, and a commit with more than one parent counts as a merge.
    if (!commit.parents.empty()) changes.base_id = commit.parents.front();
    changes.is_merge = commit.parents.size() > 1;
    changes.files = commit.changed_files;
    for (const ChangedFile& file : changes.files) {
      // The staged diff is preferred, then the unstaged one; a file with neither gets no diff. The
      // result is delivered before this call returns.
      const DiffModel* model = state_->snapshot.find_diff({file.path, true});
      if (model == nullptr) model = state_->snapshot.find_diff({file.path, false});
      if (model != nullptr) changes.diffs.insert_or_assign(file.path, *model);
    }
    into->deliver(commit.id, std::move(changes));
  }

  JobId reload() override {
    // Queues a result with no change and no loaded state, so nothing new is shown.
    finished_.push_back({next_id_++, std::nullopt, false, nullptr});
    return finished_.back().id;
  }

  // Pull and Push settle the current branch's counts; Fetch has nothing to show.
  Status remote_button(RemoteWorkerHost&, RemoteJobKind kind) override {
    // Fetch succeeds without queuing anything. Pull clears the behind count and Push clears the
    // ahead count.
    if (kind == RemoteJobKind::Fetch) return {};
    auto next = std::make_shared<LoadedState>(*state_);
    // Only the first branch that is the head and not remote is updated. The state is replaced and
    // a loaded result is queued even when no branch matched.
    for (auto& branch : next->snapshot.branches) {
      if (!branch.is_head || branch.is_remote) continue;
      if (kind == RemoteJobKind::Pull) branch.behind = 0;
      if (kind == RemoteJobKind::Push) branch.ahead = 0;
      break;
    }
    state_ = next;
    finished_.push_back({next_id_++, std::nullopt, true, state_});
    return {};
  }

  // Hands over the queue and leaves it empty in one step.
  std::vector<FinishedJob> take_finished() override { return std::exchange(finished_, {}); }
  bool has_finished() const override { return !finished_.empty(); }
  // Never busy, because every job finishes inside the call that starts it; for the same reason
  // wait_until_idle has nothing to wait for.
  std::optional<std::chrono::steady_clock::time_point> busy_since() const override {
    return std::nullopt;
  }
  void wait_until_idle() override {}

 private:
  SharedState state_;
  std::vector<FinishedJob> finished_;
  // Ids start at 1 and go up by one for each queued result.
  JobId next_id_ = 1;
};

}  // namespace

std::unique_ptr<Repository> demonstration_repository(SharedState state) {
  return std::make_unique<DemonstrationRepository>(std::move(state));
}

}  // namespace git_client
