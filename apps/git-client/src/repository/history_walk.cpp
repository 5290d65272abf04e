#include "repository/history_walk.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <queue>
#include <unordered_map>

#include "common/git_handles.hpp"
#include "repository/shallow_boundary.hpp"

namespace git_client {
namespace {

// The library's walk reads every reachable commit once, so checking each object's hash and
// caching commits buys nothing there: together they cost a third of its time and half its peak
// memory. Both settings are process-wide and unsynchronised, and there is no way to read them
// back: they are changed here only, turned off while at least one such walk runs and restored to
// the library's defaults after the last. Other threads reading objects meanwhile (the load's
// working-tree side) only read for display; operations that write run after the load.
class OneShotCommitReads {
 public:
  OneShotCommitReads() {
    std::lock_guard lock(mutex());
    if (active()++ == 0) apply(false);
  }
  OneShotCommitReads(const OneShotCommitReads&) = delete;
  OneShotCommitReads& operator=(const OneShotCommitReads&) = delete;
  ~OneShotCommitReads() {
    std::lock_guard lock(mutex());
    if (--active() == 0) apply(true);
  }

 private:
  static constexpr size_t LIBRARY_COMMIT_CACHE_LIMIT = 4096;  // libgit2's default
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int& active() {
    static int count = 0;
    return count;
  }
  static void apply(bool defaults) {
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, defaults ? 1 : 0);
    git_libgit2_opts(GIT_OPT_SET_CACHE_OBJECT_LIMIT, static_cast<int>(GIT_OBJECT_COMMIT),
                     defaults ? LIBRARY_COMMIT_CACHE_LIMIT : size_t{0});
  }
};

// The library's priority queue over commit times, step for step: the newest on top, and
// commits with equal times leave in the order its sift rules give them.
class LibraryTimeQueue {
 public:
  bool empty() const { return items_.empty(); }
  void insert(int64_t time, uint32_t node) {
    items_.push_back({time, node});
    size_t at = items_.size() - 1;
    const Item kid = items_[at];
    while (at > 0) {
      const size_t parent_at = (at - 1) >> 1;
      if (!(items_[parent_at].time < kid.time)) break;
      items_[at] = items_[parent_at];
      at = parent_at;
    }
    items_[at] = kid;
  }
  uint32_t pop() {
    const uint32_t top = items_.front().node;
    if (items_.size() > 1) {
      items_.front() = items_.back();
      items_.pop_back();
      sift_down();
    } else {
      items_.pop_back();
    }
    return top;
  }

 private:
  struct Item {
    int64_t time;
    uint32_t node;
  };
  void sift_down() {
    size_t at = 0;
    const Item parent = items_[0];
    for (;;) {
      size_t kid_at = 2 * at + 1;
      if (kid_at >= items_.size()) break;
      if (kid_at + 1 < items_.size() && items_[kid_at].time < items_[kid_at + 1].time) ++kid_at;
      if (!(parent.time < items_[kid_at].time)) break;
      items_[at] = items_[kid_at];
      at = kid_at;
    }
    items_[at] = parent;
  }
  std::vector<Item> items_;
};

struct OidHash {
  size_t operator()(const git_oid& id) const {
    size_t h;
    std::memcpy(&h, id.id, sizeof h);
    return h;
  }
};
struct OidEqual {
  bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b) != 0; }
};

constexpr uint64_t INFINITE_GENERATION = std::numeric_limits<uint64_t>::max();

enum class Mark : uint8_t { Unseen, Seen, Explored, Ready };

// The walk of git's revision.c in its topological mode, ordered like the library's: children
// are counted ("explored") in decreasing generation only down to the generation of the commit
// about to be released, which is then exact because every child has a higher generation.
// Nodes are graph positions, then commits outside the graph (infinitely new).
class GraphWalk {
 public:
  GraphWalk(git_repository* repo, const CommitGraph& graph,
            const ShallowBoundary* boundary = nullptr)
      : repo_(repo),
        graph_(graph),
        boundary_(boundary),
        graph_size_(graph.size()),
        pending_(graph.size()),
        marks_(graph.size()) {}

  Result<std::vector<git_oid>> run(const std::vector<git_oid>& tip_ids, size_t limit) {
    if (auto started = start(tip_ids); !started) return fail(started.error());
    std::vector<git_oid> out;
    if (auto walked = next(limit, out); !walked) return fail(walked.error());
    return out;
  }

  Status start(const std::vector<git_oid>& tip_ids) {
    std::vector<uint32_t> tips;
    for (auto it = tip_ids.rbegin(); it != tip_ids.rend(); ++it) {
      // A tip that is no commit is left out, as the library leaves out a push that fails.
      auto node = tip_node(*it);
      if (!node) continue;
      // A commit pushed twice counts where it was pushed last.
      if (mark(*node) != Mark::Unseen) continue;
      mark(*node) = Mark::Seen;
      tips.push_back(*node);
    }
    std::reverse(tips.begin(), tips.end());
    uint64_t lowest = INFINITE_GENERATION;
    for (uint32_t tip : tips) {
      auto generation = generation_of(tip);
      if (!generation) return std::unexpected(std::move(generation.error()));
      explore_queue_.push({*generation, tip});
      lowest = std::min(lowest, *generation);
    }
    if (auto explored = explore_down_to(lowest); !explored) return explored;
    for (uint32_t tip : tips) {
      if (pending(tip) == 0) release(tip);
    }
    return {};
  }

  // Appends the next `count` commits of the walk to `out`; fewer when it ends.
  Status next(size_t count, std::vector<git_oid>& out) {
    const size_t limit = out.size() + count;
    std::vector<uint32_t> parents;
    while (out.size() < limit && !ready_.empty()) {
      const uint32_t node = ready_.pop();
      out.push_back(id_of(node));
      if (auto read = parents_of(node, parents); !read) return read;
      for (uint32_t parent : parents) {
        auto generation = generation_of(parent);
        if (!generation) return std::unexpected(std::move(generation.error()));
        if (auto explored = explore_down_to(*generation); !explored) return explored;
        if (pending(parent) == 0) return fail("the commit-graph's generations are inconsistent");
        if (--pending(parent) == 0) release(parent);
      }
    }
    return {};
  }

  bool ended() const { return ready_.empty(); }

 private:
  struct Outside {
    git_oid id;
    int64_t time = 0;
    std::vector<git_oid> parent_ids;
    std::vector<uint32_t> parents;  // resolved when explored
    uint32_t pending = 0;
    Mark mark = Mark::Unseen;
  };

  bool in_graph(uint32_t node) const { return node < graph_size_; }
  Outside& outside(uint32_t node) { return outside_[node - graph_size_]; }
  uint32_t& pending(uint32_t node) {
    return in_graph(node) ? pending_[node] : outside(node).pending;
  }
  Mark& mark(uint32_t node) { return in_graph(node) ? marks_[node] : outside(node).mark; }
  git_oid id_of(uint32_t node) { return in_graph(node) ? graph_.id(node) : outside(node).id; }
  int64_t time_of(uint32_t node) {
    return in_graph(node) ? graph_.commit_time(node) : outside(node).time;
  }
  Result<uint64_t> generation_of(uint32_t node) {
    if (!in_graph(node)) return INFINITE_GENERATION;
    if (auto generation = graph_.generation(node)) return *generation;
    return fail("the commit-graph's generation data is out of range");
  }

  void release(uint32_t node) {
    mark(node) = Mark::Ready;
    ready_.insert(time_of(node), node);
  }

  // The node of a commit, reading it from the object database when the graph lacks it.
  Result<uint32_t> commit_node(const git_oid& id) {
    if (auto position = graph_.find(id)) return *position;
    if (auto it = outside_ids_.find(id); it != outside_ids_.end()) return it->second;
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, repo_, &id); rc != 0) {
      return fail_git("a commit outside the commit-graph cannot be read", rc);
    }
    CommitPtr commit(raw);
    Outside entry;
    entry.id = id;
    entry.time = git_commit_time(commit.get());
    const bool cut = boundary_ != nullptr && boundary_->contains(id);
    const unsigned count = cut ? 0 : git_commit_parentcount(commit.get());
    for (unsigned i = 0; i < count; ++i) {
      const git_oid* parent = git_commit_parent_id(commit.get(), i);
      if (parent == nullptr) return fail("a commit outside the commit-graph cannot be read");
      entry.parent_ids.push_back(*parent);
    }
    const auto node = static_cast<uint32_t>(graph_size_ + outside_.size());
    outside_.push_back(std::move(entry));
    outside_ids_.emplace(id, node);
    return node;
  }

  // A reference's target peeled to its commit, as the library does for each push.
  Result<uint32_t> tip_node(const git_oid& target) {
    if (auto position = graph_.find(target)) return *position;
    git_object* raw = nullptr;
    if (int rc = git_object_lookup(&raw, repo_, &target, GIT_OBJECT_ANY); rc != 0) {
      return fail_git("the tip cannot be read", rc);
    }
    ObjectPtr object(raw);
    git_object* raw_peeled = nullptr;
    if (int rc = git_object_peel(&raw_peeled, object.get(), GIT_OBJECT_COMMIT); rc != 0) {
      return fail_git("the tip is no commit", rc);
    }
    ObjectPtr peeled(raw_peeled);
    return commit_node(*git_object_id(peeled.get()));
  }

  Status parents_of(uint32_t node, std::vector<uint32_t>& out) {
    if (in_graph(node)) {
      if (!graph_.parents(node, out)) return fail("the commit-graph's parents are out of range");
      return {};
    }
    Outside& entry = outside(node);
    if (entry.parents.size() != entry.parent_ids.size()) {
      std::vector<uint32_t> resolved;
      for (const git_oid& parent_id : std::vector<git_oid>(entry.parent_ids)) {
        auto parent = commit_node(parent_id);  // may grow outside_; `entry` stays valid
        if (!parent) return fail(std::move(parent.error()));
        resolved.push_back(*parent);
      }
      outside(node).parents = std::move(resolved);
    }
    out = outside(node).parents;
    return {};
  }

  // Counts the children of every reachable commit whose generation is `lowest` or more.
  Status explore_down_to(uint64_t lowest) {
    while (!explore_queue_.empty() && explore_queue_.top().first >= lowest) {
      const auto [generation, node] = explore_queue_.top();
      explore_queue_.pop();
      mark(node) = Mark::Explored;
      if (auto read = parents_of(node, scratch_); !read) return read;
      for (uint32_t parent : scratch_) {
        // Every child has a higher generation, so a released commit gains no child later.
        if (mark(parent) == Mark::Ready)
          return fail("the commit-graph's generations are inconsistent");
        auto parent_generation = generation_of(parent);
        if (!parent_generation) return fail(std::move(parent_generation.error()));
        if (*parent_generation >= generation && generation != INFINITE_GENERATION) {
          return fail("the commit-graph's generations are inconsistent");
        }
        ++pending(parent);
        if (mark(parent) == Mark::Unseen) {
          mark(parent) = Mark::Seen;
          explore_queue_.push({*parent_generation, parent});
        }
      }
    }
    return {};
  }

  git_repository* repo_;
  const CommitGraph& graph_;
  const ShallowBoundary* boundary_;
  uint32_t graph_size_;
  std::vector<uint32_t> pending_;  // children counted and not yet released, per graph position
  std::vector<Mark> marks_;
  std::deque<Outside> outside_;
  std::unordered_map<git_oid, uint32_t, OidHash, OidEqual> outside_ids_;
  std::priority_queue<std::pair<uint64_t, uint32_t>> explore_queue_;
  LibraryTimeQueue ready_;
  std::vector<uint32_t> scratch_;
};

bool has_grafts(git_repository* repo) {
  std::error_code ec;
  return std::filesystem::exists(
      std::filesystem::path(git_repository_commondir(repo)) / "info" / "grafts", ec);
}

}  // namespace

std::vector<git_oid> history_tips(git_repository* repo) {
  std::vector<git_oid> tips;
  git_oid head;
  if (git_reference_name_to_id(&head, repo, "HEAD") == 0) tips.push_back(head);
  git_branch_iterator* raw_iter = nullptr;
  if (git_branch_iterator_new(&raw_iter, repo, GIT_BRANCH_ALL) != 0) return tips;
  BranchIteratorPtr iter(raw_iter);
  for (;;) {
    git_reference* raw_ref = nullptr;
    git_branch_t type;
    int rc = git_branch_next(&raw_ref, &type, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) continue;
    ReferencePtr ref(raw_ref);
    if (const git_oid* target = git_reference_target(ref.get())) tips.push_back(*target);
  }
  return tips;
}

std::vector<git_oid> walk_with_library(git_repository* repo, const std::vector<git_oid>& tips,
                                       size_t limit) {
  std::vector<git_oid> out;
  OneShotCommitReads reads;
  git_revwalk* raw_walk = nullptr;
  if (git_revwalk_new(&raw_walk, repo) != 0) return out;
  RevwalkPtr walk(raw_walk);
  git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME);
  for (const git_oid& tip : tips) git_revwalk_push(walk.get(), &tip);
  // A walk that keeps failing would otherwise never end: give up after a run of errors.
  int consecutive_errors = 0;
  git_oid id;
  while (out.size() < limit) {
    int rc = git_revwalk_next(&id, walk.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) {
      if (++consecutive_errors > 64) break;
      continue;
    }
    consecutive_errors = 0;
    out.push_back(id);
  }
  return out;
}

Result<std::vector<git_oid>> walk_with_commit_graph(git_repository* repo, const CommitGraph& graph,
                                                    const std::vector<git_oid>& tips,
                                                    size_t limit) {
  return GraphWalk(repo, graph).run(tips, limit);
}

struct HistoryWalker::State {
  git_repository* repo = nullptr;
  std::vector<git_oid> tips;
  std::unique_ptr<CommitGraph> graph;
  ShallowBoundary boundary;
  std::unique_ptr<GraphWalk> graph_walk;
  RevwalkPtr library_walk;
  size_t walked = 0;
  bool ended = false;

  void start_library_walk() {
    graph_walk.reset();
    git_revwalk* raw_walk = nullptr;
    if (git_revwalk_new(&raw_walk, repo) != 0) {
      ended = true;
      return;
    }
    library_walk.reset(raw_walk);
    git_revwalk_sorting(library_walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME);
    for (const git_oid& tip : tips) git_revwalk_push(library_walk.get(), &tip);
  }

  // Like walk_with_library, continuing: the library sorts everything on the first call.
  void next_from_library(size_t count, std::vector<git_oid>& out, size_t skip) {
    OneShotCommitReads reads;
    int consecutive_errors = 0;
    git_oid id;
    const size_t limit = out.size() + count;
    while (out.size() < limit) {
      int rc = git_revwalk_next(&id, library_walk.get());
      if (rc == GIT_ITEROVER) {
        ended = true;
        break;
      }
      if (rc != 0) {
        if (++consecutive_errors > 64) {
          ended = true;
          break;
        }
        continue;
      }
      consecutive_errors = 0;
      if (skip > 0) {
        --skip;
        continue;
      }
      out.push_back(id);
    }
  }
};

HistoryWalker::HistoryWalker(git_repository* repo) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.repo = repo;
  s.tips = history_tips(repo);
  // A shallow or grafted history has parents other than the commits' own; the graph only
  // knows the latter. The library's walk fails on a shallow clone's missing parents, so its
  // commits are read one by one, each boundary commit without parents.
  s.boundary = ShallowBoundary::read(repo);
  if (!s.boundary.empty() && !has_grafts(repo)) {
    s.graph = std::make_unique<CommitGraph>();
    s.graph_walk = std::make_unique<GraphWalk>(repo, *s.graph, &s.boundary);
    if (!s.graph_walk->start(s.tips)) s.graph_walk.reset();
  } else if (git_repository_is_shallow(repo) == 0 && !has_grafts(repo)) {
    const std::string objects = std::string(git_repository_commondir(repo)) + "objects";
    if (auto graph = CommitGraph::open(objects)) {
      s.graph = std::make_unique<CommitGraph>(std::move(*graph));
      s.graph_walk = std::make_unique<GraphWalk>(repo, *s.graph);
      if (!s.graph_walk->start(s.tips)) s.graph_walk.reset();
    }
  }
  if (!s.graph_walk) s.start_library_walk();
}

HistoryWalker::~HistoryWalker() = default;

void HistoryWalker::next(size_t count, std::vector<git_oid>& out) {
  State& s = *state_;
  if (s.ended) return;
  const size_t before = out.size();
  if (s.graph_walk) {
    if (s.graph_walk->next(count, out)) {
      if (s.graph_walk->ended()) s.ended = true;
      s.walked += out.size() - before;
      return;
    }
    // The graph turned out unsound: the library's walk gives the same order from the start.
    out.resize(before);
    s.start_library_walk();
    if (s.ended) return;
    s.next_from_library(count, out, s.walked);
  } else {
    s.next_from_library(count, out, 0);
  }
  s.walked += out.size() - before;
}

bool HistoryWalker::ended() const {
  return state_->ended;
}

size_t HistoryWalker::walked() const {
  return state_->walked;
}

std::vector<git_oid> history_order(git_repository* repo, size_t limit) {
  std::vector<git_oid> out;
  HistoryWalker(repo).next(limit, out);
  return out;
}

}  // namespace git_client
