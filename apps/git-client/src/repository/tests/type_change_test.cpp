#include <gtest/gtest.h>

#include <filesystem>

#include "repository/snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using testing::TempRepo;

// A file that became a symbolic link (or a link that became a file) is listed as git lists it,
// "T", with its diff, in the area where it happened; before, it vanished from the list while
// Stage all still committed it.
TEST(TypeChange, IsListedWithItsDiffInBothAreas) {
  struct Case {
    std::string name;
    bool staged;
    bool to_link;
  };
  const Case cases[] = {
      {"file became link, unstaged", false, true},
      {"file became link, staged", true, true},
      {"link became file, unstaged", false, false},
      {"link became file, staged", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.write("target.txt", "target\n");
    if (c.to_link) {
      repo.write("entry", "plain file\n");
    } else {
      fs::create_symlink("target.txt", repo.path() / "entry");
    }
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "first"});
    fs::remove(repo.path() / "entry");
    if (c.to_link) {
      fs::create_symlink("target.txt", repo.path() / "entry");
    } else {
      repo.write("entry", "plain file now\n");
    }
    if (c.staged) repo.git({"add", "entry"});
    const std::string oracle = repo.git({"status", "--porcelain=v1"});
    ASSERT_EQ(oracle, c.staged ? "T  entry\n" : " T entry\n");

    auto s = load_snapshot(repo.str());
    ASSERT_TRUE(s);
    const auto& listed = c.staged ? s->staged : s->unstaged;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, "entry");
    EXPECT_EQ(listed[0].kind, ChangeKind::TypeChanged);
    EXPECT_STREQ(change_kind_badge(listed[0].kind), "T");
    EXPECT_TRUE((c.staged ? s->unstaged : s->staged).empty());
    const DiffModel* diff = s->find_diff({"entry", c.staged});
    ASSERT_NE(diff, nullptr);
    EXPECT_FALSE(diff->lines.empty());
  }
}

}  // namespace
}  // namespace git_client
