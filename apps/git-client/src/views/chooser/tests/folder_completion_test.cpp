/*
 * Checks complete_folder against a temporary tree holding three visible folders, two hidden ones,
 * a plain file and a link to a folder. Typed paths are given as absolute, home-relative and
 * relative to the current directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_repo.hpp"
#include "views/chooser/folder_completion.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;

class FolderCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"projects/alpha", "projects/alpine", "projects/beta",
                               "projects/.hidden", "projects/.config"}) {
      fs::create_directories(tree.path() / folder);
    }
    // A file whose name starts with "alps" must not be offered, since only folders count.
    std::ofstream(tree.path() / "projects" / "alps.txt") << "a file, not a folder\n";
    // The link must be offered, because the directory check follows links.
    fs::create_directory_symlink(tree.path() / "projects" / "beta",
                                 tree.path() / "projects" / "betalink");
  }
  // Turns a case's relative path into one under the temporary tree.
  std::string at(const std::string& rest) const { return tree.str() + "/" + rest; }
  testing::TempDir tree;
};

TEST_F(FolderCompletionTest, OffersMatchingFoldersAndTheirCommonStart) {
  struct Case {
    std::string typed;
    std::vector<std::string> folders;
    std::string common;
  };
  // A lone match ends in "/". No match, or a missing folder, leaves the typed text as the common
  // start.
  const std::vector<Case> cases = {
      {"projects/al", {"projects/alpha/", "projects/alpine/"}, "projects/alp"},
      {"projects/alph", {"projects/alpha/"}, "projects/alpha/"},
      {"projects/",
       {"projects/alpha/", "projects/alpine/", "projects/beta/", "projects/betalink/"},
       "projects/"},
      {"projects/.", {"projects/.config/", "projects/.hidden/"}, "projects/."},
      {"projects/.h", {"projects/.hidden/"}, "projects/.hidden/"},
      {"projects/alps", {}, "projects/alps"},
      {"projects/zeta", {}, "projects/zeta"},
      {"nowhere/a", {}, "nowhere/a"},
  };
  for (const auto& c : cases) {
    const auto result = complete_folder(at(c.typed));
    std::vector<std::string> expected;
    for (const auto& f : c.folders) expected.push_back(at(f));
    EXPECT_EQ(result.folders, expected) << c.typed;
    EXPECT_EQ(result.common, at(c.common)) << c.typed;
  }
}

TEST_F(FolderCompletionTest, HomeAndRelativeFolders) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  ::setenv("HOME", tree.str().c_str(), 1);
  // The results keep "~/" as typed, although HOME is read to list the folder.
  EXPECT_EQ(complete_folder("~/projects/b").folders,
            (std::vector<std::string>{"~/projects/beta/", "~/projects/betalink/"}));
  ::setenv("HOME", saved.c_str(), 1);

  const auto cwd = fs::current_path();
  fs::current_path(tree.path() / "projects");
  const auto relative = complete_folder("alp");
  // Restored right after the call, so later tests run in the original directory.
  fs::current_path(cwd);
  EXPECT_EQ(relative.folders, (std::vector<std::string>{"alpha/", "alpine/"}));
  // The two matches share only "alp", so Tab would add nothing.
  EXPECT_EQ(relative.common, "alp");
}

}  // namespace
}  // namespace git_client
