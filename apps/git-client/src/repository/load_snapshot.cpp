#include "repository/load_snapshot.hpp"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/git_handles.hpp"
#include "common/repository_index.hpp"
#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "repository/history.hpp"
#include "repository/load_memory.hpp"
#include "repository/load_problem.hpp"
#include "repository/load_references.hpp"
#include "repository/operation_in_progress.hpp"
#include "repository/patch_share.hpp"
#include "repository/reference_listing.hpp"
#include "repository/relative_time.hpp"
#include "repository/rename_diffs.hpp"
#include "repository/status_entries.hpp"
#include "repository/tree_depth.hpp"
#include "repository/working_tree_diffs.hpp"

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

using Problems = std::vector<std::string>;

// What the previous load remembers and what this one must read again whatever it says.
struct Reuse {
  const LoadMemoryState* previous = nullptr;
  std::set<std::string> touched;

  // The previous model of `key` when the patch was made from exactly `stamp`.
  const DiffModel* model_for(const DiffKey& key, const PatchStamp& stamp) const {
    if (previous == nullptr || touched.contains(key.path)) return nullptr;
    auto stamp_it = previous->patch_stamps.find(key);
    if (stamp_it == previous->patch_stamps.end() || !(stamp_it->second == stamp)) return nullptr;
    if (!settled_before(stamp.file, previous->started_s)) return nullptr;
    auto model_it = previous->models.find(key);
    return model_it == previous->models.end() ? nullptr : model_it->second.get();
  }
};

// The file a delta's patch is stored under, raw and as its key.
const char* raw_delta_path(const git_diff_delta* delta) {
  const char* path = delta->new_file.path;
  return path != nullptr && *path != '\0' ? path : delta->old_file.path;
}

// Splits `delta_indices` of `diff` into the patches kept from the previous load (copied into
// `part`) and those to make again (returned); records every patch's stamp in `stamps`.
// `workdir` is the work tree for the index-to-working-tree side, empty for the staged side.
std::vector<size_t> keep_unchanged_patches(git_diff* diff, std::vector<size_t> delta_indices,
                                           bool staged, const std::string& workdir,
                                           const Reuse& reuse, bool may_keep, RepoSnapshot& part,
                                           std::map<DiffKey, PatchStamp>& stamps) {
  std::vector<size_t> to_make;
  to_make.reserve(delta_indices.size());
  for (size_t index : delta_indices) {
    const git_diff_delta* delta = git_diff_get_delta(diff, index);
    const char* raw = raw_delta_path(delta);
    if (raw == nullptr) {
      to_make.push_back(index);
      continue;
    }
    PatchStamp stamp;
    stamp.from_id = delta->old_file.id;
    stamp.from_mode = delta->old_file.mode;
    stamp.to_mode = delta->new_file.mode;
    if (staged) {
      stamp.to_id = delta->new_file.id;
    } else {
      stamp.file = stamp_of_file(workdir + raw);
    }
    DiffKey key{utf8_lossy(raw), staged};
    const DiffModel* kept = may_keep ? reuse.model_for(key, stamp) : nullptr;
    if (kept != nullptr) {
      part.diffs.insert_or_assign(key, *kept);
    } else {
      to_make.push_back(index);
    }
    stamps.insert_or_assign(std::move(key), stamp);
  }
  return to_make;
}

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
  if (int rc = git_repository_config(&raw, repo); rc != 0) {
    note_problem(s.problems, "the configuration cannot be read", rc);
    return;
  }
  ConfigPtr config(raw);
  s.user_name = config_text(config.get(), "user.name");
  s.user_email = config_text(config.get(), "user.email");
}

// The name of the branch HEAD names, read from HEAD itself, for a branch with no commit yet.
std::optional<std::string> unborn_branch_name(git_repository* repo) {
  git_reference* raw = nullptr;
  if (git_reference_lookup(&raw, repo, "HEAD") != 0) {
    git_error_clear();
    return std::nullopt;
  }
  ReferencePtr head(raw);
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
  std::string_view target = git_reference_symbolic_target(head.get());
  if (!target.starts_with("refs/heads/")) return std::nullopt;
  target.remove_prefix(std::strlen("refs/heads/"));
  return utf8_strict(std::string(target).c_str());
}

void read_head_label(git_repository* repo, RepoSnapshot& s) {
  git_reference* raw = nullptr;
  if (int rc = git_repository_head(&raw, repo); rc != 0) {
    if (rc == GIT_EUNBORNBRANCH) {
      if (auto branch = unborn_branch_name(repo)) {
        s.head = std::move(*branch);
        s.head_unborn = true;
        return;
      }
    } else if (rc != GIT_ENOTFOUND) {
      note_problem(s.problems, "HEAD cannot be read", rc);
    }
    s.head = "(no commits yet)";
    return;
  }
  ReferencePtr head(raw);
  if (git_reference_is_branch(head.get())) {
    s.head = utf8_strict(git_reference_shorthand(head.get())).value_or("HEAD");
    return;
  }
  const git_oid* target = git_reference_target(head.get());
  s.head = "detached @ " + (target ? short_id(*target) : std::string("HEAD"));
}

// The name a delta ends up at, and where it came from when it is a rename; a name that is not
// UTF-8 is shown with U+FFFD and keeps its bytes.
ChangedFile change_of(const git_diff_delta& delta, ChangeArea area, ChangeKind kind) {
  ChangedFile file;
  file.area = area;
  file.kind = kind;
  const char* raw_path = delta.new_file.path ? delta.new_file.path : delta.old_file.path;
  file.path = utf8_lossy(raw_path ? raw_path : "");
  if (file.path != raw_path) file.raw_path = raw_path;
  if (delta.status == GIT_DELTA_RENAMED && delta.old_file.path != nullptr) {
    file.old_path = utf8_lossy(delta.old_file.path);
    if (*file.old_path != delta.old_file.path) file.raw_old_path = delta.old_file.path;
  }
  return file;
}

void fill_change_lists(const std::vector<StatusEntry>& entries, RepoSnapshot& s) {
  for (const StatusEntry& entry : entries) {
    const unsigned st = entry.status;
    auto add = [&](const git_diff_delta* delta, std::vector<ChangedFile>& list, ChangeArea area,
                   ChangeKind kind) {
      if (delta == nullptr)
        delta = entry.head_to_index ? entry.head_to_index : entry.index_to_workdir;
      if (delta == nullptr) return;
      ChangedFile file = change_of(*delta, area, kind);
      if (!file.path.empty()) list.push_back(std::move(file));
    };
    const git_diff_delta* staged = entry.head_to_index;
    const git_diff_delta* worktree = entry.index_to_workdir;
    if (st & GIT_STATUS_CONFLICTED) {
      add(nullptr, s.staged, ChangeArea::Unstaged, ChangeKind::Conflicted);
    } else if (st & GIT_STATUS_INDEX_RENAMED) {
      add(staged, s.staged, ChangeArea::Staged, ChangeKind::Renamed);
    } else if (st & GIT_STATUS_INDEX_NEW) {
      add(staged, s.staged, ChangeArea::Staged, ChangeKind::Added);
    } else if (st & GIT_STATUS_INDEX_MODIFIED) {
      add(staged, s.staged, ChangeArea::Staged, ChangeKind::Modified);
    } else if (st & GIT_STATUS_INDEX_DELETED) {
      add(staged, s.staged, ChangeArea::Staged, ChangeKind::Deleted);
    } else if (st & GIT_STATUS_INDEX_TYPECHANGE) {
      add(staged, s.staged, ChangeArea::Staged, ChangeKind::TypeChanged);
    }
    if (st & GIT_STATUS_WT_NEW) {
      add(worktree, s.untracked, ChangeArea::Untracked, ChangeKind::Untracked);
    } else if (st & GIT_STATUS_WT_RENAMED) {
      add(worktree, s.unstaged, ChangeArea::Unstaged, ChangeKind::Renamed);
    } else if (st & GIT_STATUS_WT_MODIFIED) {
      add(worktree, s.unstaged, ChangeArea::Unstaged, ChangeKind::Modified);
    } else if (st & GIT_STATUS_WT_DELETED) {
      add(worktree, s.unstaged, ChangeArea::Unstaged, ChangeKind::Deleted);
    } else if (st & GIT_STATUS_WT_TYPECHANGE) {
      add(worktree, s.unstaged, ChangeArea::Unstaged, ChangeKind::TypeChanged);
    }
  }
}

// A sparse checkout marks the files outside it skip-worktree: git status never lists them, though
// they are absent from the working tree, and libgit2 1.5 would list them as deleted.
void drop_skipped_worktree_files(git_index* index, RepoSnapshot& s) {
  if (index == nullptr) return;
  std::erase_if(s.unstaged, [&](const ChangedFile& file) {
    const git_index_entry* entry = git_index_get_bypath(index, file.path_bytes().c_str(), 0);
    if (entry == nullptr || (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) == 0) {
      return false;
    }
    s.diffs.erase(DiffKey{file.path, false});
    return true;
  });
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
  if (int rc = git_status_list_new(&raw, repo, &options); rc != 0) {
    note_problem(s.problems, "the changes cannot be read", rc);
    return false;
  }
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
  RepoSnapshot part;  // staged, unstaged, untracked, diffs and problems only
  // What the working-tree patches were made from; the attributes key is empty when the
  // patches were not read the usual way (nothing of them can be kept then).
  std::string attributes_key;
  std::map<DiffKey, PatchStamp> stamps;
  // Why the index could not be read: the whole load fails then, since lists read without it
  // would show a clean tree.
  std::optional<Error> index_failure;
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
  if (int rc = load_staged_diffs(repo, part); rc != 0) {
    note_problem(part.problems, "the staged differences cannot be read", rc);
  }
  clock.mark(Step::StagedDiff);
  if (int rc = load_working_tree_diffs(repo, part, status_ok ? &changed_paths : nullptr); rc != 0) {
    note_problem(part.problems, "the working-tree differences cannot be read", rc);
  }
  clock.mark(Step::WorkingTreeDiff);
}

// Closes the patch share however the side ends, so the caller's thread never waits for nothing.
struct ShareCloser {
  PatchShare& share;
  ~ShareCloser() { share.close(); }
};

// The ".gitattributes" files among a working-tree diff's files.
std::vector<std::string> attribute_files_in(git_diff* diff) {
  std::vector<std::string> out;
  const size_t count = git_diff_num_deltas(diff);
  for (size_t i = 0; i < count; ++i) {
    const char* raw = raw_delta_path(git_diff_get_delta(diff, i));
    if (raw != nullptr && is_attributes_file(raw)) out.emplace_back(raw);
  }
  return out;
}

void read_working_tree_side(const std::string& git_dir, WorkingTreeSide& side, StepClock clock,
                            std::promise<git_index*>& index_promise, PatchShare& share,
                            const Reuse& reuse) {
  ShareCloser closer{share};
  IndexLoan loan(index_promise);
  Problems& problems = side.part.problems;
  git_repository* raw_repo = nullptr;
  if (int rc = git_repository_open(&raw_repo, git_dir.c_str()); rc != 0) {
    note_problem(problems, "the changes cannot be read", rc);
    return;
  }
  side.repo.reset(raw_repo);
  git_repository* repo = side.repo.get();
  if (git_repository_is_bare(repo)) {
    loan.give(nullptr);
    side.on_its_own = true;
    read_on_its_own(repo, side.part, clock);
    // A bare repository has no working tree, so its status cannot be read: nothing is missing.
    problems.clear();
    return;
  }
  auto loaded_index = repository_index(repo);
  if (!loaded_index) {
    side.index_failure = std::move(loaded_index.error());
    return;
  }
  side.index = std::move(*loaded_index);
  git_index* raw_index = side.index.get();
  if ((git_index_caps(raw_index) & GIT_INDEX_CAPABILITY_IGNORE_CASE) != 0) {
    loan.give(nullptr);
    side.on_its_own = true;
    read_on_its_own(repo, side.part, clock);
    return;
  }
  loan.give(raw_index);

  const git_diff_options options = status_diff_options();
  git_diff* raw_diff = nullptr;
  if (int rc = git_diff_index_to_workdir(&raw_diff, repo, raw_index, &options); rc != 0) {
    note_problem(problems, "the changes cannot be read", rc);
    clock.mark(Step::Status);
    if (rc = load_working_tree_diffs(repo, side.part, nullptr, raw_index); rc != 0) {
      note_problem(problems, "the working-tree differences cannot be read", rc);
    }
    clock.mark(Step::WorkingTreeDiff);
    return;
  }
  DiffPtr diff(raw_diff);
  clock.mark(Step::Status);
  side.attributes_key = attributes_key(repo, raw_index, attribute_files_in(diff.get()));
  const bool may_keep =
      reuse.previous != nullptr && side.attributes_key == reuse.previous->attributes_key;
  const char* workdir = git_repository_workdir(repo);
  std::vector<size_t> with_patch =
      keep_unchanged_patches(diff.get(), deltas_with_own_patch(diff.get()), false,
                             workdir ? workdir : "", reuse, may_keep, side.part, side.stamps);
  std::vector<std::string> paths;
  paths.reserve(with_patch.size());
  for (size_t index : with_patch)
    paths.emplace_back(raw_delta_path(git_diff_get_delta(diff.get(), index)));
  share.offer(std::move(with_patch), std::move(paths));
  int failed = 0;
  for (auto chunk = share.take_front(16); !chunk.empty(); chunk = share.take_front(16)) {
    if (int rc = collect_file_models_of(repo, diff.get(), chunk, false, side.part);
        rc != 0 && failed == 0) {
      failed = rc;
    }
  }
  const auto type_changed = type_changed_paths(diff.get());
  if (!type_changed.empty() && failed == 0) {
    failed = load_working_tree_diffs(repo, side.part, &type_changed, raw_index);
  }
  if (failed != 0) note_problem(problems, "the working-tree differences cannot be read", failed);
  clock.mark(Step::WorkingTreeDiff);
  const git_diff_find_options find = status_find_options();
  if (int rc = git_diff_find_similar(diff.get(), &find); rc != 0) {
    note_problem(problems, "the changes cannot be read", rc);
  } else {
    side.index_to_workdir = std::move(diff);
  }
  clock.mark(Step::Status);
}

// The HEAD-to-index half of the status pass and the staged patch texts, on the caller's
// thread with the index the side lent. Null when that half failed (the staged patch texts are
// then read on their own, as without a status pass). Staged patches kept from the previous load
// are listed in `kept_paths` (raw), for reading again should the attributes have changed.
DiffPtr read_staged_side(git_repository* repo, git_index* index, RepoSnapshot& s, StepClock& clock,
                         const Reuse& reuse, std::map<DiffKey, PatchStamp>& stamps,
                         std::vector<std::string>& kept_paths) {
  TreePtr tree;
  git_diff* raw = nullptr;
  const git_diff_options options = status_diff_options();
  int rc = read_head_tree(repo, tree);
  if (rc == 0) rc = git_diff_tree_to_index(&raw, repo, tree.get(), index, &options);
  if (rc != 0) {
    note_problem(s.problems, "the staged changes cannot be read", rc);
    clock.mark(Step::Status);
    if (rc = load_staged_diffs(repo, s, nullptr, index); rc != 0) {
      note_problem(s.problems, "the staged differences cannot be read", rc);
    }
    clock.mark(Step::StagedDiff);
    return nullptr;
  }
  DiffPtr diff(raw);
  clock.mark(Step::Status);
  const std::vector<size_t> with_patch = deltas_with_own_patch(diff.get());
  const std::vector<size_t> to_make =
      keep_unchanged_patches(diff.get(), with_patch, true, {}, reuse, true, s, stamps);
  if (to_make.size() != with_patch.size()) {
    std::set<size_t> made(to_make.begin(), to_make.end());
    for (size_t i : with_patch) {
      if (!made.contains(i))
        kept_paths.emplace_back(raw_delta_path(git_diff_get_delta(diff.get(), i)));
    }
  }
  int failed = collect_file_models_of(repo, diff.get(), to_make, true, s);
  const auto type_changed = type_changed_paths(diff.get());
  if (!type_changed.empty() && failed == 0)
    failed = load_staged_diffs(repo, s, &type_changed, index);
  if (failed != 0) note_problem(s.problems, "the staged differences cannot be read", failed);
  clock.mark(Step::StagedDiff);
  const git_diff_find_options find = status_find_options();
  rc = git_diff_find_similar(diff.get(), &find);
  clock.mark(Step::Status);
  if (rc != 0) {
    note_problem(s.problems, "the staged changes cannot be read", rc);
    return nullptr;
  }
  return diff;
}

// At most this many untracked files, the first in path order, have their content read: a work
// tree full of files nobody added must not make every load read them all.
constexpr size_t UNTRACKED_CONTENT_FILES = 200;

// The contents of the first untracked files as added lines; a file whose stamp is unchanged
// keeps the model of the previous load when `may_keep`.
void read_untracked_contents(git_repository* repo, git_index* index, RepoSnapshot& s,
                             const Reuse& reuse, bool may_keep,
                             std::map<DiffKey, PatchStamp>& stamps) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return;
  std::vector<std::string> to_read;
  const size_t count = std::min(s.untracked.size(), UNTRACKED_CONTENT_FILES);
  for (size_t i = 0; i < count; ++i) {
    const ChangedFile& file = s.untracked[i];
    PatchStamp stamp;
    stamp.file = stamp_of_file(workdir + file.path_bytes());
    DiffKey key{file.path, false};
    const DiffModel* kept = may_keep ? reuse.model_for(key, stamp) : nullptr;
    if (kept != nullptr) {
      s.diffs.insert_or_assign(key, *kept);
    } else {
      to_read.push_back(file.path_bytes());
    }
    stamps.insert_or_assign(std::move(key), stamp);
  }
  if (int rc = load_untracked_diffs(repo, s, to_read, index); rc != 0) {
    note_problem(s.problems, "the untracked files cannot be read", rc);
  }
}

int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The history window: the previous one when nothing it was walked from moved, with this
// load's labels and relative times; else walked anew.
std::vector<CommitInfo> read_history(git_repository* repo, const RefLabelTable& labels,
                                     const std::string& key, const Reuse& reuse) {
  if (reuse.previous == nullptr || reuse.previous->history_key != key) {
    return load_history_window(repo, labels);
  }
  std::vector<CommitInfo> commits = reuse.previous->window;
  const int64_t now = now_seconds();
  for (CommitInfo& commit : commits) {
    auto it = labels.find(commit.id);
    commit.refs = it == labels.end() ? std::vector<RefLabel>{} : it->second;
    commit.relative_time = relative_time(commit.time, now);
  }
  return commits;
}

// The references as listed by the previous load when none of the files they are read from has
// changed since (and each was settled before that load began, so a change would show in its
// stamp); else listed anew.
std::shared_ptr<const ReferenceListing> read_references(
    git_repository* repo, const std::optional<ReferenceFiles>& files_now,
    const LoadMemoryState* previous) {
  if (previous != nullptr && previous->references && files_now &&
      files_now->key == previous->reference_files &&
      settled_before(files_now->newest, previous->started_s)) {
    return previous->references;
  }
  return std::make_shared<const ReferenceListing>(list_references(repo));
}

// `model` for the next load: the previous load's own when equal, so it is not copied again.
std::shared_ptr<const DiffModel> shared_model(const DiffKey& key, const DiffModel& model,
                                              const LoadMemoryState* previous) {
  if (previous != nullptr) {
    auto it = previous->models.find(key);
    if (it != previous->models.end() && *it->second == model) return it->second;
  }
  return std::make_shared<const DiffModel>(model);
}

struct LoadRequest {
  SnapshotTimings* timings = nullptr;
  GraphLayout* graph = nullptr;
  Reuse reuse;
  LoadMemoryState* remember = nullptr;
};

Result<RepoSnapshot> load(const std::string& path, const LoadRequest& request) {
  ensure_libgit2();
  SnapshotTimings* timings = request.timings;
  Reuse reuse = request.reuse;
  const auto start = std::chrono::steady_clock::now();
  const int64_t started_s = now_seconds();
  StepClock::Durations main_steps{}, side_steps{};
  StepClock clock(timings ? &main_steps : nullptr);
  // The previous load's handle when nothing it caches for its life can have changed: the
  // trees of HEAD it read are still in its object cache.
  std::string config_key;
  RepositoryPtr repo;
  if (reuse.previous != nullptr) {
    config_key = configuration_key(reuse.previous->common_dir, reuse.previous->git_dir);
    repo = reuse.previous->kept.take(path, config_key);
  }
  if (!repo) {
    auto opened = open_repository(path);
    if (!opened) return fail(std::move(opened.error()));
    repo = std::move(*opened);
    config_key =
        configuration_key(git_repository_commondir(repo.get()), git_repository_path(repo.get()));
  }

  // libgit2 would spend time and memory growing with the square of a hostile tree's depth.
  if (auto ok = check_head_tree_depth(repo.get()); !ok) return fail(ok.error());

  RepoSnapshot s;
  if (const char* workdir = git_repository_workdir(repo.get())) {
    s.workdir = utf8_lossy(workdir);
    s.name = last_component(s.workdir);
  }
  read_identity(repo.get(), s);
  read_head_label(repo.get(), s);
  read_operation_in_progress(repo.get(), s);
  clock.mark(Step::Open);

  WorkingTreeSide side;
  const std::string git_dir = git_repository_path(repo.get());
  if (reuse.previous != nullptr && reuse.previous->git_dir != git_dir) reuse.previous = nullptr;
  StepClock side_clock(timings ? &side_steps : nullptr);
  std::promise<git_index*> index_promise;
  std::future<git_index*> lent_index = index_promise.get_future();
  PatchShare patch_share;
  std::thread side_thread;
  try {
    side_thread = std::thread([&] {
      read_working_tree_side(git_dir, side, side_clock, index_promise, patch_share, reuse);
    });
  } catch (const std::system_error&) {
    // No thread to be had: read it here.
    read_working_tree_side(git_dir, side, side_clock, index_promise, patch_share, reuse);
  }
  clock = StepClock(timings ? &main_steps : nullptr);
  // Stamped only for a load that is remembered: nothing else can keep the listing.
  std::optional<ReferenceFiles> reference_files_now;
  if (request.remember != nullptr) reference_files_now = reference_files(repo.get());
  std::shared_ptr<const ReferenceListing> kept_refs =
      read_references(repo.get(), reference_files_now, reuse.previous);
  const ReferenceListing& refs = *kept_refs;
  LabelledCommits labelled_commits;
  RefLabelTable labels =
      ref_labels_of(repo.get(), refs, reuse.previous ? &reuse.previous->labelled_commits : nullptr,
                    &labelled_commits);
  const std::string walked_from = history_key(repo.get(), labels);
  clock.mark(Step::Labels);
  const bool walks_history =
      reuse.previous == nullptr || reuse.previous->history_key != walked_from;
  s.commits = read_history(repo.get(), labels, walked_from, reuse);
  s.ref_labels = std::move(labels);
  clock.mark(Step::History);
  DiffPtr head_to_index;
  std::map<DiffKey, PatchStamp> staged_stamps;
  std::vector<std::string> kept_staged;
  git_index* index = lent_index.get();
  if (index != nullptr) {
    clock = StepClock(timings ? &main_steps : nullptr);
    head_to_index =
        read_staged_side(repo.get(), index, s, clock, reuse, staged_stamps, kept_staged);
  }
  clock = StepClock(timings ? &main_steps : nullptr);
  AheadBehindCounts ahead_behind;
  read_branches(repo.get(), refs, s, reuse.previous ? &reuse.previous->ahead_behind : nullptr,
                ahead_behind);
  clock.mark(Step::Branches);
  TagsRead tags_seen;
  read_tags(repo.get(), refs, s, reuse.previous ? &reuse.previous->tags : nullptr, tags_seen);
  clock.mark(Step::Tags);
  read_stashes(repo.get(), s);
  clock.mark(Step::Stashes);
  read_remotes(repo.get(), s);
  clock.mark(Step::Remotes);
  int back_half_failed = 0;
  if (index != nullptr) {
    // The index was lent, so the side offers its working-tree patches (or closes the offer).
    const std::vector<std::string> paths = patch_share.take_back_half();
    back_half_failed = load_working_tree_diffs(repo.get(), s, &paths, index);
    clock.mark(Step::WorkingTreeDiff);
  }
  if (side_thread.joinable()) side_thread.join();
  if (side.index_failure) return fail(std::move(*side.index_failure));

  clock = StepClock(timings ? &main_steps : nullptr);
  if (!kept_staged.empty() && side.attributes_key != reuse.previous->attributes_key) {
    // The staged patches were kept before the side knew the attributes had changed.
    for (const std::string& kept : kept_staged)
      s.diffs.erase(DiffKey{utf8_lossy(kept.c_str()), true});
    if (int rc = load_staged_diffs(repo.get(), s, &kept_staged, index); rc != 0) {
      note_problem(s.problems, "the staged differences cannot be read", rc);
    }
  }
  if (back_half_failed != 0 &&
      std::ranges::none_of(side.part.problems, [](const std::string& problem) {
        return problem.starts_with("the working-tree differences cannot be read");
      })) {
    note_problem(side.part.problems, "the working-tree differences cannot be read",
                 back_half_failed);
  }
  s.diffs.merge(side.part.diffs);
  s.problems.insert(s.problems.begin(), side.part.problems.begin(), side.part.problems.end());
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
  drop_skipped_worktree_files(index, s);
  attach_rename_diffs(repo.get(), index, s);
  load_conflict_diffs(repo.get(), s);
  clock.mark(Step::Status);
  std::map<DiffKey, PatchStamp> untracked_stamps;
  read_untracked_contents(repo.get(), index, s, reuse,
                          reuse.previous != nullptr && !side.attributes_key.empty() &&
                              side.attributes_key == reuse.previous->attributes_key,
                          untracked_stamps);
  clock.mark(Step::WorkingTreeDiff);
  attach_diff_counts(s);
  GraphLayout layout = layout_graph(s.commits);
  s.graph_width = layout.width;
  if (request.graph != nullptr) *request.graph = std::move(layout);
  clock.mark(Step::Graph);

  if (LoadMemoryState* memory = request.remember) {
    memory->git_dir = git_dir;
    memory->common_dir = git_repository_commondir(repo.get());
    memory->started_s = started_s;
    memory->history_key = walked_from;
    memory->window = s.commits;
    memory->ahead_behind = std::move(ahead_behind);
    memory->tags = std::move(tags_seen);
    memory->labelled_commits = std::move(labelled_commits);
    if (reference_files_now && !refs.open_error && refs.failures.empty()) {
      memory->reference_files = std::move(reference_files_now->key);
      memory->references = std::move(kept_refs);
    }
    // Patches are kept only when both halves were read the usual way.
    if (!side.attributes_key.empty() && head_to_index) {
      memory->attributes_key = std::move(side.attributes_key);
      memory->patch_stamps = std::move(side.stamps);
      memory->patch_stamps.merge(staged_stamps);
      memory->patch_stamps.merge(untracked_stamps);
      for (const auto& [key, model] : s.diffs) {
        memory->models.emplace(key, shared_model(key, model, reuse.previous));
      }
    }
  }
  // Last: the diffs above still speak of this handle. A handle that walked the history holds
  // on to much of what the walk read, so only one that did not is kept.
  head_to_index.reset();
  if (LoadMemoryState* memory = request.remember; memory != nullptr && !walks_history) {
    memory->kept.keep(path, std::move(config_key), std::move(repo));
  }
  if (timings != nullptr) {
    for (size_t i = 0; i < static_cast<size_t>(Step::Count); ++i) {
      timings->steps.emplace_back(step_names[i], main_steps[i] + side_steps[i]);
    }
    timings->total = std::chrono::steady_clock::now() - start;
  }
  return s;
}

}  // namespace

Result<RepoSnapshot> load_snapshot_with(const std::string& path, SnapshotTimings* timings,
                                        GraphLayout* graph) {
  LoadRequest request;
  request.timings = timings;
  request.graph = graph;
  return load(path, request);
}

Result<RepoSnapshot> load_snapshot(const std::string& path) {
  return load_snapshot_with(path, nullptr, nullptr);
}

Result<RefreshedSnapshot> refresh_snapshot(const std::string& path, const LoadMemory& previous,
                                           const std::vector<std::string>& touched_paths,
                                           SnapshotTimings* timings) {
  auto memory = std::make_shared<LoadMemoryState>();
  LoadRequest request;
  request.timings = timings;
  request.reuse.previous = previous.state();
  request.reuse.touched.insert(touched_paths.begin(), touched_paths.end());
  request.remember = memory.get();
  auto snapshot = load(path, request);
  // The load's temporaries are freed by now; the kept handle's allocations among them would
  // otherwise keep their pages resident.
  malloc_trim(0);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return RefreshedSnapshot{std::move(*snapshot), LoadMemory(std::move(memory))};
}

}  // namespace git_client
