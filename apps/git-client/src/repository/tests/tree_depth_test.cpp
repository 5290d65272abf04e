/*
 * Tests that load_snapshot and read_commit_changes refuse a tree nested deeper than git's
 * core.maxTreeDepth, and read it once the limit is raised or the tree is shallower.
 * commit_nested_tree builds such trees bottom-up with libgit2 tree builders and commits them on
 * HEAD with git commit-tree.
 */
#include "repository/tree_depth.hpp"

#include <git2.h>
#include <gtest/gtest.h>

#include "common/git_handles.hpp"
#include "common/repository_open.hpp"
#include "repository/commit_changes.hpp"
#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// Commits on top of HEAD a tree holding one file `levels` folders down (d/d/…/f), written
// through the object database, since no working tree can hold it. Returns the commit's id.
std::string commit_nested_tree(const TempRepo& repo, std::uint32_t levels) {
  auto opened = open_repository(repo.str());
  EXPECT_TRUE(opened);
  git_repository* r = opened->get();
  git_oid blob;
  EXPECT_EQ(git_blob_create_from_buffer(&blob, r, "deep\n", 5), 0);
  git_oid tree;
  // Level 0 holds the blob as f, and each later level holds the previous tree as d, so levels is
  // the number of d folders above f.
  for (std::uint32_t level = 0; level <= levels; ++level) {
    git_treebuilder* raw = nullptr;
    EXPECT_EQ(git_treebuilder_new(&raw, r, nullptr), 0);
    const bool file = level == 0;
    EXPECT_EQ(git_treebuilder_insert(nullptr, raw, file ? "f" : "d", file ? &blob : &tree,
                                     file ? GIT_FILEMODE_BLOB : GIT_FILEMODE_TREE),
              0);
    EXPECT_EQ(git_treebuilder_write(&tree, raw), 0);
    git_treebuilder_free(raw);
  }
  const std::string tree_id = oid_hex(tree);
  // commit-tree prints the new commit id; the first 40 characters are the hex id without its
  // newline.
  return testing::git_result(repo.path(), {"commit-tree", tree_id, "-p", "HEAD", "-m", "deep"})
      .out.substr(0, 40);
}

TEST(TreeDepth, TreesDeeperThanTheLimitAreRefusedAsGitRefusesThem) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // 2100 levels exceed the 2048 limit named in the expected sentence, while 2000 stay under it.
  const std::string deep = commit_nested_tree(repo, 2100);
  const std::string fine = commit_nested_tree(repo, 2000);
  const std::string sentence =
      "The tree of HEAD nests folders deeper than 2048 levels, which git refuses to read "
      "(core.maxTreeDepth)";

  // Moving main to the deep commit makes its tree the one the next load reads.
  repo.git({"update-ref", "refs/heads/main", deep});
  auto refused = load_snapshot(repo.str());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().sentence(), sentence);
  auto changes = read_commit_changes(repo.str(), deep);
  ASSERT_FALSE(changes);
  EXPECT_NE(changes.error().sentence().find("The tree of this commit nests folders deeper"),
            std::string::npos);

  // A raised limit reads it, as git does.
  repo.git({"config", "core.maxTreeDepth", "4096"});
  auto raised = load_snapshot(repo.str());
  ASSERT_TRUE(raised) << raised.error().full();
  // Unset again so the shallower case below runs under the default limit.
  repo.git({"config", "--unset", "core.maxTreeDepth"});

  repo.git({"update-ref", "refs/heads/main", fine});
  auto loaded = load_snapshot(repo.str());
  ASSERT_TRUE(loaded) << loaded.error().full();
  ASSERT_FALSE(loaded->commits.empty());
  EXPECT_EQ(loaded->commits.front().id, fine);
  EXPECT_TRUE(read_commit_changes(repo.str(), fine));
}

}  // namespace
}  // namespace git_client
