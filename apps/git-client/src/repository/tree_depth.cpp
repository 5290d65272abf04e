#include "repository/tree_depth.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "common/git_handles.hpp"

namespace git_client {
namespace {

std::string key_of(const git_oid& id) {
  return std::string(reinterpret_cast<const char*>(id.id), sizeof id.id);
}

// Depths of trees already measured, by raw id; dropped whole when it grows past a bound.
std::unordered_map<std::string, std::uint32_t>& measured() {
  thread_local std::unordered_map<std::string, std::uint32_t> depths;
  if (depths.size() > 500'000) depths.clear();
  return depths;
}

std::uint32_t max_tree_depth(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) {
    git_error_clear();
    return DEFAULT_MAX_TREE_DEPTH;
  }
  ConfigPtr config(raw);
  int32_t value = 0;
  if (git_config_get_int32(&value, config.get(), "core.maxtreedepth") != 0 || value <= 0) {
    git_error_clear();
    return DEFAULT_MAX_TREE_DEPTH;
  }
  return static_cast<std::uint32_t>(value);
}

// One tree being measured: its entries not yet looked at and the deepest subtree so far.
struct Frame {
  TreePtr tree;
  std::size_t next = 0;
  std::uint32_t deepest_below = 0;
};

// The depth of `root` (1 for a tree without subtrees), or limit + 1 once it is known to be
// deeper than `limit`. Iterative, so that depth costs no stack.
std::uint32_t depth_of(git_repository* repo, const git_oid& root, std::uint32_t limit) {
  auto& depths = measured();
  if (auto known = depths.find(key_of(root)); known != depths.end()) return known->second;
  std::vector<Frame> stack;
  // A tree that cannot be read (not fetched into a partial clone) is not measured: whatever
  // reads it next says why it cannot.
  auto push = [&](const git_oid& id) {
    git_tree* raw = nullptr;
    if (git_tree_lookup(&raw, repo, &id) != 0) {
      git_error_clear();
      return false;
    }
    stack.push_back({TreePtr(raw), 0, 0});
    return true;
  };
  if (!push(root)) return 1;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::size_t count = git_tree_entrycount(top.tree.get());
    bool descended = false;
    while (!descended && top.next < count) {
      const git_tree_entry* entry = git_tree_entry_byindex(top.tree.get(), top.next++);
      if (git_tree_entry_type(entry) != GIT_OBJECT_TREE) continue;
      const git_oid* id = git_tree_entry_id(entry);
      if (auto known = depths.find(key_of(*id)); known != depths.end()) {
        top.deepest_below = std::max(top.deepest_below, known->second);
        continue;
      }
      if (stack.size() >= limit) return limit + 1;
      descended = push(*id);
    }
    if (descended) continue;
    const std::uint32_t depth = stack.back().deepest_below + 1;
    depths[key_of(*git_tree_id(stack.back().tree.get()))] = depth;
    stack.pop_back();
    if (!stack.empty()) stack.back().deepest_below = std::max(stack.back().deepest_below, depth);
  }
  return depths[key_of(root)];
}

}  // namespace

Status check_tree_depth(git_repository* repo, const git_oid& tree, const char* whose) {
  const std::uint32_t limit = max_tree_depth(repo);
  if (depth_of(repo, tree, limit) <= limit) return {};
  Error error("tree " + oid_hex(tree) + " is deeper than core.maxTreeDepth");
  error.tell(std::string("The tree of ") + whose + " nests folders deeper than " +
             std::to_string(limit) + " levels, which git refuses to read (core.maxTreeDepth)");
  return fail(std::move(error));
}

Status check_head_tree_depth(git_repository* repo) {
  git_reference* raw = nullptr;
  int rc = git_repository_head(&raw, repo);
  if (rc != 0) {
    git_error_clear();
    return {};  // an unborn or unreadable HEAD is told where it is read
  }
  ReferencePtr head(raw);
  git_object* peeled = nullptr;
  if (git_reference_peel(&peeled, head.get(), GIT_OBJECT_TREE) != 0) {
    git_error_clear();
    return {};
  }
  ObjectPtr object(peeled);
  return check_tree_depth(repo, *git_object_id(object.get()), "HEAD");
}

}  // namespace git_client
