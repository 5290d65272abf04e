#include "repository/load_snapshot.hpp"

#include <array>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "common/git_handles.hpp"
#include "common/text.hpp"
#include "common/url_password.hpp"
#include "diff/working_tree_diffs.hpp"
#include "repository/history.hpp"
#include "repository/patch_share.hpp"
#include "repository/status_entries.hpp"

namespace git_client {
namespace {

enum class Step {
  Open,
  Status,
  WorkingTreeDiff,
  StagedDiff,
  Labels,
  History,
  Branches,
  Tags,
  Stashes,
  Remotes,
  Graph,
  Count
};
constexpr const char* step_names[] = {
    "open",     "status", "working-tree diff", "staged diff", "labels", "history",
    "branches", "tags",   "stashes",           "remotes",     "graph"};

// Times the steps run on one thread; each thread of a load keeps its own.
class StepClock {
 public:
  using Durations = std::array<std::chrono::nanoseconds, static_cast<size_t>(Step::Count)>;
  explicit StepClock(Durations* durations) : durations_(durations) {}
  void mark(Step step) {
    if (durations_ == nullptr) return;
    auto now = std::chrono::steady_clock::now();
    (*durations_)[static_cast<size_t>(step)] += now - last_;
    last_ = now;
  }

 private:
  Durations* durations_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

std::string last_component(const std::string& workdir) {
  std::string_view p(workdir);
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  auto slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return name.empty() ? "repository" : std::string(name);
}

std::string config_text(git_config* config, const char* key) {
  GitBuf buf;
  if (git_config_get_string_buf(buf.get(), config, key) != 0) return {};
  std::string value = buf.str();
  return is_valid_utf8(value) ? value : std::string();
}

void read_identity(git_repository* repo, RepoSnapshot& s) {
  git_config* raw = nullptr;
  if (git_repository_config(&raw, repo) != 0) return;
  ConfigPtr config(raw);
  s.user_name = config_text(config.get(), "user.name");
  s.user_email = config_text(config.get(), "user.email");
}

std::string head_label(git_repository* repo) {
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo) != 0) return "(no commits yet)";
  ReferencePtr head(raw);
  if (git_reference_is_branch(head.get())) {
    return utf8_strict(git_reference_shorthand(head.get())).value_or("HEAD");
  }
  const git_oid* target = git_reference_target(head.get());
  return "detached @ " + (target ? short_id(*target) : std::string("HEAD"));
}

void fill_change_lists(const std::vector<StatusEntry>& entries, RepoSnapshot& s) {
  for (const StatusEntry& entry : entries) {
    const git_diff_delta* delta =
        entry.head_to_index ? entry.head_to_index : entry.index_to_workdir;
    const char* raw_path = delta ? delta->old_file.path : nullptr;
    auto path = utf8_strict(raw_path);
    if (!path || path->empty()) continue;
    const unsigned st = entry.status;
    auto add = [&](std::vector<ChangedFile>& list, ChangeArea area, ChangeKind kind) {
      list.push_back(ChangedFile{*path, std::nullopt, 0, 0, area, kind});
    };
    if (st & GIT_STATUS_CONFLICTED) {
      add(s.staged, ChangeArea::Unstaged, ChangeKind::Conflicted);
    } else if (st & GIT_STATUS_INDEX_NEW) {
      add(s.staged, ChangeArea::Staged, ChangeKind::Added);
    } else if (st & GIT_STATUS_INDEX_MODIFIED) {
      add(s.staged, ChangeArea::Staged, ChangeKind::Modified);
    } else if (st & GIT_STATUS_INDEX_DELETED) {
      add(s.staged, ChangeArea::Staged, ChangeKind::Deleted);
    } else if (st & GIT_STATUS_INDEX_RENAMED) {
      add(s.staged, ChangeArea::Staged, ChangeKind::Renamed);
    }
    if (st & GIT_STATUS_WT_NEW) {
      add(s.untracked, ChangeArea::Untracked, ChangeKind::Untracked);
    } else if (st & GIT_STATUS_WT_MODIFIED) {
      add(s.unstaged, ChangeArea::Unstaged, ChangeKind::Modified);
    } else if (st & GIT_STATUS_WT_DELETED) {
      add(s.unstaged, ChangeArea::Unstaged, ChangeKind::Deleted);
    } else if (st & GIT_STATUS_WT_RENAMED) {
      add(s.unstaged, ChangeArea::Unstaged, ChangeKind::Renamed);
    }
  }
}

git_status_options status_options() {
  git_status_options options;
  git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                  GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
  return options;
}

// The change lists through the library's own status list. Also collects, in
// `worktree_paths`, the raw paths of every entry that differs between the index and the
// working tree other than as an untracked file (the files that have patch text).
bool read_status_list(git_repository* repo, RepoSnapshot& s,
                      std::vector<std::string>* worktree_paths) {
  const git_status_options options = status_options();
  git_status_list* raw = nullptr;
  if (git_status_list_new(&raw, repo, &options) != 0) return false;
  StatusListPtr list(raw);
  const auto entries = status_entries_of(list.get());
  fill_change_lists(entries, s);
  if (worktree_paths == nullptr) return true;
  for (const StatusEntry& entry : entries) {
    const git_diff_delta* wt = entry.index_to_workdir;
    if (wt == nullptr || wt->status == GIT_DELTA_UNTRACKED) continue;
    const char* old_path = wt->old_file.path;
    const char* new_path = wt->new_file.path;
    if (old_path != nullptr && *old_path != '\0') worktree_paths->emplace_back(old_path);
    if (new_path != nullptr && *new_path != '\0' &&
        (old_path == nullptr || std::strcmp(old_path, new_path) != 0)) {
      worktree_paths->emplace_back(new_path);
    }
  }
  return true;
}

void read_branches(git_repository* repo, RepoSnapshot& s) {
  git_branch_iterator* raw_iter = nullptr;
  if (git_branch_iterator_new(&raw_iter, repo, GIT_BRANCH_ALL) != 0) return;
  BranchIteratorPtr iter(raw_iter);
  for (;;) {
    git_reference* raw = nullptr;
    git_branch_t type;
    int rc = git_branch_next(&raw, &type, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) continue;
    ReferencePtr ref(raw);
    const char* raw_name = nullptr;
    if (git_branch_name(&raw_name, ref.get()) != 0) continue;
    auto name = utf8_strict(raw_name);
    if (!name) continue;
    BranchInfo branch;
    branch.name = std::move(*name);
    const git_oid* target = git_reference_target(ref.get());
    if (target) branch.target = short_id(*target);
    git_reference* raw_upstream = nullptr;
    if (git_branch_upstream(&raw_upstream, ref.get()) == 0) {
      ReferencePtr upstream(raw_upstream);
      const char* upstream_name = nullptr;
      if (git_branch_name(&upstream_name, upstream.get()) == 0) {
        branch.upstream = utf8_strict(upstream_name);
      }
      const git_oid* upstream_target = git_reference_target(upstream.get());
      size_t ahead = 0, behind = 0;
      if (target && upstream_target &&
          git_graph_ahead_behind(&ahead, &behind, repo, target, upstream_target) == 0) {
        branch.ahead = static_cast<uint32_t>(ahead);
        branch.behind = static_cast<uint32_t>(behind);
      }
    }
    branch.is_remote = type == GIT_BRANCH_REMOTE;
    branch.is_head = !branch.is_remote && branch.name == s.head;
    s.branches.push_back(std::move(branch));
  }
}

void read_tags(git_repository* repo, RepoSnapshot& s) {
  GitStrArray names;
  if (git_tag_list(names.get(), repo) != 0) return;
  for (size_t i = 0; i < names.size(); ++i) {
    auto name = utf8_strict(names[i]);
    if (!name) continue;
    TagInfo tag;
    tag.name = *name;
    const std::string spec = "refs/tags/" + *name;
    git_object* raw = nullptr;
    if (git_revparse_single(&raw, repo, spec.c_str()) == 0) {
      ObjectPtr object(raw);
      tag.target = short_id(*git_object_id(object.get()));
      if (git_object_type(object.get()) == GIT_OBJECT_TAG) {
        auto* annotated = reinterpret_cast<const git_tag*>(object.get());
        if (auto message = utf8_strict(git_tag_message(annotated))) {
          tag.message = std::string(trim_unicode(*message));
        }
      }
    }
    s.tags.push_back(std::move(tag));
  }
}

int append_stash(size_t index, const char* message, const git_oid*, void* payload) {
  auto& stashes = *static_cast<std::vector<StashInfo>*>(payload);
  std::string text = message ? utf8_lossy(message) : std::string();
  std::string branch = stash_branch_from_message(text);
  stashes.push_back(StashInfo{std::move(text), std::move(branch), index});
  return 0;
}

void read_stashes(git_repository* repo, RepoSnapshot& s) {
  git_repository* raw = nullptr;
  if (git_repository_open(&raw, git_repository_path(repo)) != 0) return;
  RepositoryPtr second(raw);
  git_stash_foreach(second.get(), append_stash, &s.stashes);
}

void read_remotes(git_repository* repo, RepoSnapshot& s) {
  GitStrArray names;
  if (git_remote_list(names.get(), repo) != 0) return;
  for (size_t i = 0; i < names.size(); ++i) {
    auto name = utf8_strict(names[i]);
    if (!name) continue;
    git_remote* raw = nullptr;
    if (git_remote_lookup(&raw, repo, names[i]) != 0) continue;
    RemotePtr remote(raw);
    const std::string url = utf8_strict(git_remote_url(remote.get())).value_or("");
    s.remotes.push_back(RemoteInfo{*name, mask_url_passwords(url)});
  }
}

// The status pass is the library's status list taken apart: its index-to-working-tree diff
// runs on a second thread with its own handle, which loads the index and lends it to the
// caller's thread for the HEAD-to-index diff once that thread has read the history. Both diffs
// are read-only passes over the one loaded index. The working-tree and staged patch texts come
// from the same two diffs before their rename passes, so no file is read twice.
struct WorkingTreeSide {
  RepositoryPtr repo;
  IndexPtr index;
  DiffPtr index_to_workdir;  // after its rename pass; null when that diff failed
  // The index could not be lent (bare repository, unreadable or case-insensitive index): the
  // side read the lists and both diffs itself, in `part`, through the library's status list.
  bool on_its_own = false;
  RepoSnapshot part;  // staged, unstaged, untracked and diffs only
};

// Hands the loaded index to the caller's thread exactly once, nothing when it cannot be lent.
class IndexLoan {
 public:
  explicit IndexLoan(std::promise<git_index*>& promise) : promise_(promise) {}
  IndexLoan(const IndexLoan&) = delete;
  IndexLoan& operator=(const IndexLoan&) = delete;
  ~IndexLoan() { give(nullptr); }
  void give(git_index* index) {
    if (given_) return;
    given_ = true;
    promise_.set_value(index);
  }

 private:
  std::promise<git_index*>& promise_;
  bool given_ = false;
};

void read_on_its_own(git_repository* repo, RepoSnapshot& part, StepClock& clock) {
  std::vector<std::string> changed_paths;
  const bool status_ok = read_status_list(repo, part, &changed_paths);
  clock.mark(Step::Status);
  load_staged_diffs(repo, part);
  clock.mark(Step::StagedDiff);
  load_working_tree_diffs(repo, part, status_ok ? &changed_paths : nullptr);
  clock.mark(Step::WorkingTreeDiff);
}

// Closes the patch share however the side ends, so the caller's thread never waits for nothing.
struct ShareCloser {
  PatchShare& share;
  ~ShareCloser() { share.close(); }
};

void read_working_tree_side(const std::string& git_dir, WorkingTreeSide& side, StepClock clock,
                            std::promise<git_index*>& index_promise, PatchShare& share) {
  ShareCloser closer{share};
  IndexLoan loan(index_promise);
  git_repository* raw_repo = nullptr;
  if (git_repository_open(&raw_repo, git_dir.c_str()) != 0) return;
  side.repo.reset(raw_repo);
  git_repository* repo = side.repo.get();
  git_index* raw_index = nullptr;
  const bool has_index =
      !git_repository_is_bare(repo) && git_repository_index(&raw_index, repo) == 0;
  side.index.reset(raw_index);
  if (!has_index || (git_index_caps(raw_index) & GIT_INDEX_CAPABILITY_IGNORE_CASE) != 0) {
    loan.give(nullptr);
    side.on_its_own = true;
    read_on_its_own(repo, side.part, clock);
    return;
  }
  loan.give(raw_index);

  const git_diff_options options = status_diff_options();
  git_diff* raw_diff = nullptr;
  if (git_diff_index_to_workdir(&raw_diff, repo, raw_index, &options) != 0) {
    clock.mark(Step::Status);
    load_working_tree_diffs(repo, side.part, nullptr, raw_index);
    clock.mark(Step::WorkingTreeDiff);
    return;
  }
  DiffPtr diff(raw_diff);
  clock.mark(Step::Status);
  std::vector<size_t> with_patch = deltas_with_own_patch(diff.get());
  std::vector<std::string> paths;
  paths.reserve(with_patch.size());
  for (size_t index : with_patch) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), index);
    paths.emplace_back(delta->new_file.path ? delta->new_file.path : delta->old_file.path);
  }
  share.offer(std::move(with_patch), std::move(paths));
  for (auto chunk = share.take_front(16); !chunk.empty(); chunk = share.take_front(16)) {
    collect_file_models_of(diff.get(), chunk, false, side.part);
  }
  const auto type_changed = type_changed_paths(diff.get());
  if (!type_changed.empty()) load_working_tree_diffs(repo, side.part, &type_changed, raw_index);
  clock.mark(Step::WorkingTreeDiff);
  const git_diff_find_options find = status_find_options();
  if (git_diff_find_similar(diff.get(), &find) == 0) side.index_to_workdir = std::move(diff);
  clock.mark(Step::Status);
}

// The HEAD-to-index half of the status pass and the staged patch texts, on the caller's
// thread with the index the side lent. Null when that half failed (the staged patch texts are
// then read on their own, as without a status pass).
DiffPtr read_staged_side(git_repository* repo, git_index* index, RepoSnapshot& s,
                         StepClock& clock) {
  TreePtr tree;
  git_diff* raw = nullptr;
  const git_diff_options options = status_diff_options();
  if (read_head_tree(repo, tree) != 0 ||
      git_diff_tree_to_index(&raw, repo, tree.get(), index, &options) != 0) {
    clock.mark(Step::Status);
    load_staged_diffs(repo, s, nullptr, index);
    clock.mark(Step::StagedDiff);
    return nullptr;
  }
  DiffPtr diff(raw);
  clock.mark(Step::Status);
  collect_file_models_of(diff.get(), deltas_with_own_patch(diff.get()), true, s);
  const auto type_changed = type_changed_paths(diff.get());
  if (!type_changed.empty()) load_staged_diffs(repo, s, &type_changed, index);
  clock.mark(Step::StagedDiff);
  const git_diff_find_options find = status_find_options();
  const bool renamed_ok = git_diff_find_similar(diff.get(), &find) == 0;
  clock.mark(Step::Status);
  return renamed_ok ? std::move(diff) : nullptr;
}

}  // namespace

std::optional<RepoSnapshot> load_snapshot_with(const std::string& path, SnapshotTimings* timings,
                                               GraphLayout* graph) {
  ensure_libgit2();
  const auto start = std::chrono::steady_clock::now();
  StepClock::Durations main_steps{}, side_steps{};
  StepClock clock(timings ? &main_steps : nullptr);
  GitBuf found;
  if (git_repository_discover(found.get(), path.c_str(), 1, nullptr) != 0) return std::nullopt;
  git_repository* raw = nullptr;
  if (git_repository_open(&raw, found.get()->ptr) != 0) return std::nullopt;
  RepositoryPtr repo(raw);

  RepoSnapshot s;
  if (const char* workdir = git_repository_workdir(repo.get())) {
    s.workdir = utf8_lossy(workdir);
    s.name = last_component(s.workdir);
  }
  read_identity(repo.get(), s);
  s.head = head_label(repo.get());
  clock.mark(Step::Open);

  WorkingTreeSide side;
  const std::string git_dir = git_repository_path(repo.get());
  StepClock side_clock(timings ? &side_steps : nullptr);
  std::promise<git_index*> index_promise;
  std::future<git_index*> lent_index = index_promise.get_future();
  PatchShare patch_share;
  std::thread side_thread;
  try {
    side_thread = std::thread(
        [&] { read_working_tree_side(git_dir, side, side_clock, index_promise, patch_share); });
  } catch (const std::system_error&) {
    // No thread to be had: read it here.
    read_working_tree_side(git_dir, side, side_clock, index_promise, patch_share);
  }
  clock = StepClock(timings ? &main_steps : nullptr);
  RefLabelTable labels = collect_ref_labels(repo.get());
  clock.mark(Step::Labels);
  s.commits = load_history_window(repo.get(), labels);
  clock.mark(Step::History);
  DiffPtr head_to_index;
  git_index* index = lent_index.get();
  if (index != nullptr) {
    clock = StepClock(timings ? &main_steps : nullptr);
    head_to_index = read_staged_side(repo.get(), index, s, clock);
  }
  clock = StepClock(timings ? &main_steps : nullptr);
  read_branches(repo.get(), s);
  clock.mark(Step::Branches);
  read_tags(repo.get(), s);
  clock.mark(Step::Tags);
  read_stashes(repo.get(), s);
  clock.mark(Step::Stashes);
  read_remotes(repo.get(), s);
  clock.mark(Step::Remotes);
  if (index != nullptr) {
    // The index was lent, so the side offers its working-tree patches (or closes the offer).
    const std::vector<std::string> paths = patch_share.take_back_half();
    load_working_tree_diffs(repo.get(), s, &paths, index);
    clock.mark(Step::WorkingTreeDiff);
  }
  if (side_thread.joinable()) side_thread.join();

  clock = StepClock(timings ? &main_steps : nullptr);
  s.diffs.merge(side.part.diffs);
  if (side.on_its_own) {
    s.staged = std::move(side.part.staged);
    s.unstaged = std::move(side.part.unstaged);
    s.untracked = std::move(side.part.untracked);
  } else if (head_to_index && side.index_to_workdir) {
    if (auto entries =
            pair_status_entries(head_to_index.get(), side.index_to_workdir.get(), repo.get())) {
      fill_change_lists(*entries, s);
    } else {
      read_status_list(repo.get(), s, nullptr);
    }
  }
  clock.mark(Step::Status);
  attach_diff_counts(s);
  GraphLayout layout = layout_graph(s.commits);
  s.graph_width = layout.width;
  if (graph != nullptr) *graph = std::move(layout);
  clock.mark(Step::Graph);

  if (timings != nullptr) {
    for (size_t i = 0; i < static_cast<size_t>(Step::Count); ++i) {
      timings->steps.emplace_back(step_names[i], main_steps[i] + side_steps[i]);
    }
    timings->total = std::chrono::steady_clock::now() - start;
  }
  return s;
}

std::optional<RepoSnapshot> load_snapshot(const std::string& path) {
  return load_snapshot_with(path, nullptr, nullptr);
}

}  // namespace git_client
