#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_repo.hpp"
#include "workers/repository_root.hpp"

namespace git_client {
namespace {

// Found when asked or begun ahead of time: the same work tree for the path asked.
TEST(RepositoryRoot, WorkTreeAtOrAboveThePathFoundNowOrAhead) {
  testing::TempRepo repo;
  repo.write("sub/dir/file.txt", "x\n");
  testing::TempDir elsewhere;
  struct Case {
    std::string path;
    std::string root;
  };
  const std::vector<Case> cases = {
      {(repo.path() / "sub" / "dir").string(), repo.str()},
      {repo.str() + "/", repo.str()},
      {elsewhere.str(), elsewhere.str()},  // no repository: the path unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_repository_root(c.path), c.root) << c.path;
    begin_resolving_repository_root(c.path);
    EXPECT_EQ(resolve_repository_root(c.path), c.root) << c.path << ", begun ahead";
  }
}

TEST(RepositoryRoot, AnAnswerBegunAheadServesOnlyItsOwnPath) {
  testing::TempRepo first;
  testing::TempRepo second;
  begin_resolving_repository_root(first.str());
  EXPECT_EQ(resolve_repository_root(second.str()), second.str());
  EXPECT_EQ(resolve_repository_root(first.str()), first.str());
}

}  // namespace
}  // namespace git_client
