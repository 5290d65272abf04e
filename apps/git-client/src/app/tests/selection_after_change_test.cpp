/*
 * Tests the two steps that keep the selection in place after a change. acted_on_file finds the row
 * a change acts on in the snapshot as shown, and selection_after_change picks the row to select in
 * the snapshot that follows. listing builds snapshots from plain path lists.
 */
#include <gtest/gtest.h>

#include "app/selection_after_change.hpp"

namespace git_client {
namespace {

// Each file gets only a path and an area, and every other field is left default.
RepoSnapshot listing(std::vector<std::string> staged, std::vector<std::string> unstaged,
                     std::vector<std::string> untracked = {}) {
  RepoSnapshot s;
  auto add = [](std::vector<ChangedFile>& list, const std::string& path, ChangeArea area) {
    ChangedFile file;
    file.path = path;
    file.area = area;
    list.push_back(std::move(file));
  };
  for (auto& p : staged) add(s.staged, p, ChangeArea::Staged);
  for (auto& p : unstaged) add(s.unstaged, p, ChangeArea::Unstaged);
  for (auto& p : untracked) add(s.untracked, p, ChangeArea::Untracked);
  return s;
}

TEST(SelectionAfterChange, ActedOnFileIsFoundInTheListTheChangeActsOn) {
  const RepoSnapshot shown = listing({"a", "m"}, {"b", "m"}, {"n"});
  // "m" is in both lists; staging it is looked up in the unstaged list, index 1, while "n" is
  // found among the untracked files.
  EXPECT_EQ(acted_on_file(shown, change::StageFile{"m", {}}),
            (ActedOnFile{ChangeArea::Unstaged, 1, "m"}));
  EXPECT_EQ(acted_on_file(shown, change::StageFile{"n", {}}),
            (ActedOnFile{ChangeArea::Untracked, 0, "n"}));
  EXPECT_EQ(acted_on_file(shown, change::UnstageFile{"m", {}}),
            (ActedOnFile{ChangeArea::Staged, 1, "m"}));
  // This StageHunk, with its flag set, is looked up in the staged list.
  EXPECT_EQ(acted_on_file(shown, change::StageHunk{"m", {}, true, {}}),
            (ActedOnFile{ChangeArea::Staged, 1, "m"}));
  EXPECT_EQ(acted_on_file(shown, change::DiscardHunk{"b", {}, {}}),
            (ActedOnFile{ChangeArea::Unstaged, 0, "b"}));
  // A change naming no single file, or a path not listed, gives no acted-on file.
  EXPECT_EQ(acted_on_file(shown, change::StageAll{}), std::nullopt);
  EXPECT_EQ(acted_on_file(shown, change::StageFile{"gone", {}}), std::nullopt);
}

TEST(SelectionAfterChange, StaysAtThePlaceInTheSameList) {
  struct Case {
    std::string name;
    RepoSnapshot now;
    ActedOnFile acted;
    std::optional<SelectedChange> expected;
  };
  // Each case keeps the list and index where possible. For example, "c" at index 2 of a list now
  // two long falls back to index 1, and an emptied list yields nothing rather than jumping to
  // another list.
  const Case cases[] = {
      {"the file still listed there (a hunk of several)",
       listing({"b"}, {"a", "b", "c"}),
       {ChangeArea::Unstaged, 1, "b"},
       SelectedChange{ChangeArea::Unstaged, 1}},
      {"the next file takes its place",
       listing({"b"}, {"a", "c"}),
       {ChangeArea::Unstaged, 1, "b"},
       SelectedChange{ChangeArea::Unstaged, 1}},
      {"the last file: the one before",
       listing({"c"}, {"a", "b"}),
       {ChangeArea::Unstaged, 2, "c"},
       SelectedChange{ChangeArea::Unstaged, 1}},
      {"unstaged: the next staged file",
       listing({"a", "c"}, {"b"}),
       {ChangeArea::Staged, 1, "b"},
       SelectedChange{ChangeArea::Staged, 1}},
      {"the list emptied: nothing, not a file whose button undoes it",
       listing({"a"}, {}),
       {ChangeArea::Unstaged, 0, "a"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selection_after_change(c.now, c.acted), c.expected);
  }
}

}  // namespace
}  // namespace git_client
