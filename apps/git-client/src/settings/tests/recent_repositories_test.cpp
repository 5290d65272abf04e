/*
 * Tests the recent-repositories list: ordering and the limit when opening, and lenient, bounded
 * reading of damaged documents. It also tests a round trip through the on-disk document store
 * beside other settings, and marking roots without a .git as missing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "settings/recent_repositories.hpp"
#include "testing/temp_repo.hpp"
#include "varo_ui/document_store.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string repo_path(int n) {
  return "/repos/r" + std::to_string(n);
}

TEST(RecentRepositories, OpeningMovesToTheFrontWithoutRepeatsAndKeepsTen) {
  std::vector<std::string> roots;
  // Twelve opens keep the last ten, r11 down to r2; reopening r5 then moves it to the front
  // without growing the list.
  for (int i = 0; i < 12; ++i) roots = with_recent_repository(roots, repo_path(i));
  ASSERT_EQ(roots.size(), RECENT_REPOSITORIES_LIMIT);
  EXPECT_EQ(roots.front(), repo_path(11));
  EXPECT_EQ(roots.back(), repo_path(2));

  roots = with_recent_repository(roots, repo_path(5));
  ASSERT_EQ(roots.size(), RECENT_REPOSITORIES_LIMIT);
  EXPECT_EQ(roots[0], repo_path(5));
  EXPECT_EQ(roots[1], repo_path(11));
  EXPECT_EQ(std::count(roots.begin(), roots.end(), repo_path(5)), 1);
  EXPECT_EQ(roots.back(), repo_path(2));
}

TEST(RecentRepositories, ReadSkipsWhatIsNotAPathAndStaysBounded) {
  json many = json::array();
  for (int i = 0; i < 1000; ++i) many.push_back(repo_path(i));
  // Each pair holds a document and what reading must yield. A non-array value gives nothing, only
  // the two valid strings survive the mixed array, and a thousand paths yield the first ten.
  const std::vector<std::pair<json, std::vector<std::string>>> cases = {
      {json::object(), {}},
      {json::array(), {}},
      {json{{"recent_repositories", "/a"}}, {}},
      {json{{"recent_repositories",
             {"/a", 3, nullptr, "", "relative", "/a", json::array({"/b"}),
              std::string(RECENT_PATH_LIMIT + 1, '/'), "/c"}}},
       {"/a", "/c"}},
      {json{{"recent_repositories", many}},
       {repo_path(0), repo_path(1), repo_path(2), repo_path(3), repo_path(4), repo_path(5),
        repo_path(6), repo_path(7), repo_path(8), repo_path(9)}},
  };
  for (const auto& [document, expected] : cases) {
    EXPECT_EQ(read_recent_repositories(document), expected) << document.dump().substr(0, 200);
  }
}

TEST(RecentRepositories, SurviveTheStoreOnDiskAndKeepItSmall) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "store.json";
  {
    auto store = varo_ui::persist::DocumentStore::open_file(file);
    // A settings member is written first, to show that writing the list leaves the rest of the
    // document alone.
    store.edit()["settings"] = {{"wrap_lines", true}};
    std::vector<std::string> roots;
    for (int i = 0; i < 30; ++i) roots = with_recent_repository(roots, repo_path(i));
    write_recent_repositories(store.edit(), roots);
    ASSERT_TRUE(store.flush().has_value());
  }
  // Thirty opens still store only ten short paths, so the file stays under a kilobyte.
  EXPECT_LT(fs::file_size(file), 1024u);
  auto store = varo_ui::persist::DocumentStore::open_file(file);
  const auto roots = read_recent_repositories(store.document());
  ASSERT_EQ(roots.size(), RECENT_REPOSITORIES_LIMIT);
  EXPECT_EQ(roots.front(), repo_path(29));
  EXPECT_EQ(store.document()["settings"]["wrap_lines"], true);
}

TEST(RecentRepositories, MissingOnesAreMarked) {
  testing::TempRepo present;
  testing::TempDir plain;
  const auto listed =
      recent_repositories_on_disk({present.str(), plain.str(), (plain.path() / "gone").string()});
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_FALSE(listed[0].missing);
  EXPECT_TRUE(listed[1].missing);
  EXPECT_TRUE(listed[2].missing);
}

}  // namespace
}  // namespace git_client
