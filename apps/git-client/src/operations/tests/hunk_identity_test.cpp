/*
 * Checks that hunk operations given a HunkIdentity (a header text plus a digest, as read from a
 * snapshot) act on that hunk wherever it now sits in the file's diff. They must leave later
 * outside edits alone and refuse, changing nothing, when the hunk itself has changed. shown_hunk
 * reads the identity the way the window would, from load_snapshot's DiffModel. unstaged_changes
 * and staged_changes reduce git's diffs to their +/- lines, so expected results can be written
 * without blob names.
 */
#include <gtest/gtest.h>

#include <functional>

#include "operations/hunk_operations.hpp"
#include "operations/tests/repo_state.hpp"
#include "repository/snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_tree_and_index;
using testing::TempRepo;

// Two hundred numbered lines; the `changed` ones carry a marker.
std::string numbered(std::initializer_list<int> changed) {
  return testing::numbered_lines(200, changed);
}

// The hunk `n` of the file's diff as the window draws it from a fresh snapshot.
HunkIdentity shown_hunk(const TempRepo& repo, const std::string& path, bool staged, size_t n) {
  // A new snapshot is loaded on each call, so the identity reflects the disk at that moment.
  const auto snapshot = load_snapshot(repo.str());
  if (!snapshot) throw std::runtime_error("no snapshot");
  const DiffModel* model = snapshot->find_diff({path, staged});
  // It throws rather than asserting because the helper returns a value; gtest reports the uncaught
  // exception as a failure of the calling test.
  if (model == nullptr || n >= model->hunks.size()) throw std::runtime_error("no such hunk");
  const DiffHunk& hunk = model->hunks[n];
  // `line_start` indexes into the model's `lines`, and the text of that line is the hunk's header;
  // the digest comes from the hunk itself.
  return HunkIdentity{model->lines.at(hunk.line_start).text, hunk.digest};
}

// The `+`/`-` lines of a diff, which say what changed without naming blobs.
std::string changed_lines(const std::string& diff) {
  std::string out;
  size_t at = 0;
  while (at < diff.size()) {
    // find returns npos for a last line with no newline, so min clamps `end` to the size; `at`
    // then passes the size and the loop ends.
    const size_t end = std::min(diff.find('\n', at), diff.size());
    const std::string_view line(diff.data() + at, end - at);
    // This drops the `---`/`+++` file header lines, which would name paths rather than changes.
    if ((line.starts_with('+') || line.starts_with('-')) && !line.starts_with("+++") &&
        !line.starts_with("---")) {
      out.append(line).push_back('\n');
    }
    at = end + 1;
  }
  return out;
}

std::string unstaged_changes(const TempRepo& repo) {
  // With -U0 each change is its own hunk with no context, so the output holds exactly the changed
  // lines.
  return changed_lines(repo.git({"diff", "-U0"}));
}
std::string staged_changes(const TempRepo& repo) {
  return changed_lines(repo.git({"diff", "--cached", "-U0"}));
}

const std::string kLine30 = "-line 30\n+line 30 changed\n";
const std::string kLine150 = "-line 150\n+line 150 changed\n";

// Line 150 is shown; then line 30 changes outside. The operation acts on line 150 only.
TEST(HunkIdentity, OutsideChangeAfterTheDiffWasReadIsLeftAlone) {
  struct Case {
    std::string name;
    bool staged_side;
    std::function<Status(const std::string&, const HunkIdentity&)> run;
    std::string unstaged_after;
    std::string staged_after;
    std::string file_after;
  };
  const Case cases[] = {
      {"discard", false, [](auto& p, auto& h) { return discard_hunk(p, "n.txt", h); }, kLine30, "",
       numbered({30})},
      {"stage", false, [](auto& p, auto& h) { return stage_hunk(p, "n.txt", h, false); }, kLine30,
       kLine150, numbered({30, 150})},
      {"unstage", true, [](auto& p, auto& h) { return stage_hunk(p, "n.txt", h, true); }, kLine150,
       kLine30, numbered({30, 150})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.commit_file("n.txt", numbered({}), "base");
    repo.write("n.txt", numbered({150}));
    if (c.staged_side) repo.git({"add", "n.txt"});
    const HunkIdentity seen = shown_hunk(repo, "n.txt", c.staged_side, 0);
    EXPECT_EQ(seen.header, "@@ -147,7 +147,7 @@ line 146");

    // The outside change: an editor saves line 30 (and for the staged side, adds it).
    repo.write("n.txt", numbered({30, 150}));
    if (c.staged_side) repo.git({"add", "n.txt"});

    auto result = c.run(repo.str(), seen);
    ASSERT_TRUE(result) << result.error().full();
    EXPECT_EQ(unstaged_changes(repo), c.unstaged_after);
    EXPECT_EQ(staged_changes(repo), c.staged_after);
    EXPECT_EQ(repo.read("n.txt"), c.file_after);
  }
}

// The hunk itself changed since it was shown: nothing is written, and the refusal says why.
TEST(HunkIdentity, ChangedHunkIsRefusedAndNothingIsWritten) {
  struct Case {
    std::string name;
    bool staged_side;
    std::string outside;  // the file as an outside program leaves it
    std::function<Status(const std::string&, const HunkIdentity&)> run;
  };
  const Case cases[] = {
      {"discard, line edited again", false, numbered({149, 150}),
       [](auto& p, auto& h) { return discard_hunk(p, "n.txt", h); }},
      {"stage, line edited again", false, numbered({149, 150}),
       [](auto& p, auto& h) { return stage_hunk(p, "n.txt", h, false); }},
      {"unstage, line edited again", true, numbered({149, 150}),
       [](auto& p, auto& h) { return stage_hunk(p, "n.txt", h, true); }},
      {"discard, change reverted outside", false, numbered({}),
       [](auto& p, auto& h) { return discard_hunk(p, "n.txt", h); }},
      {"discard, lines inserted above move the hunk", false, "new first line\n" + numbered({150}),
       [](auto& p, auto& h) { return discard_hunk(p, "n.txt", h); }},
      {"stage, file deleted", false, "",
       [](auto& p, auto& h) { return stage_hunk(p, "n.txt", h, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.commit_file("n.txt", numbered({}), "base");
    repo.write("n.txt", numbered({150}));
    if (c.staged_side) repo.git({"add", "n.txt"});
    const HunkIdentity seen = shown_hunk(repo, "n.txt", c.staged_side, 0);
    // An empty `outside` stands for deletion here; the file is removed rather than written empty.
    if (c.outside.empty()) {
      repo.remove("n.txt");
    } else {
      repo.write("n.txt", c.outside);
    }
    // On the staged side the outside version is also added, so the index diff shows the outside
    // change.
    if (c.staged_side) repo.git({"add", "n.txt"});
    const auto before = capture_tree_and_index(repo);
    auto result = c.run(repo.str(), seen);
    ASSERT_FALSE(result);
    // All six cases must give this same sentence.
    EXPECT_EQ(result.error().outermost(), "n.txt changed on disk; its diff was refreshed");
    EXPECT_EQ(capture_tree_and_index(repo), before);
  }
}

TEST(HunkIdentity, FindsTheHunkAtAnyPositionAmongOthers) {
  TempRepo repo;
  repo.commit_file("n.txt", numbered({}), "base");
  repo.write("n.txt", numbered({30, 100, 150}));
  const HunkIdentity middle = shown_hunk(repo, "n.txt", false, 1);
  // Two more hunks appear before it.
  repo.write("n.txt", numbered({5, 30, 60, 100, 150}));
  ASSERT_TRUE(stage_hunk(repo.str(), "n.txt", middle, false));
  EXPECT_EQ(staged_changes(repo), "-line 100\n+line 100 changed\n");
  // The identity for unstaging is read fresh from the staged side; afterwards the index is back at
  // HEAD and the work tree still holds all five changes.
  const HunkIdentity staged = shown_hunk(repo, "n.txt", true, 0);
  ASSERT_TRUE(stage_hunk(repo.str(), "n.txt", staged, true));
  EXPECT_EQ(staged_changes(repo), "");
  EXPECT_EQ(repo.read("n.txt"), numbered({5, 30, 60, 100, 150}));
}

TEST(HunkIdentity, HeaderAloneNamesTheHunkAndOtherHeadersChangeNothing) {
  TempRepo repo;
  repo.commit_file("n.txt", numbered({}), "base");
  repo.write("n.txt", numbered({30, 150}));
  // The length argument is needed because the literal contains NUL bytes, which would otherwise
  // end the string at its first byte.
  repo.commit_file("bin", std::string("\0\1\2binary", 9), "binary");
  repo.write("bin", std::string("\0\1\3binary", 9));
  const std::string path = repo.str();

  // With and without the heading; the diff has none here, so a heading names no hunk.
  ASSERT_TRUE(stage_hunk(path, "n.txt", HunkIdentity{"@@ -147,7 +147,7 @@", ""}, false));
  EXPECT_EQ(staged_changes(repo), kLine150);

  struct Case {
    std::string name;
    std::function<Status()> run;
    std::string text;
  };
  // Each case gives a header that matches no hunk on the side asked for, or text that is no header
  // at all. The last case gives the right header with a foreign digest, which is reported as a
  // change on disk rather than as a missing hunk.
  const Case cases[] = {
      {"a staged header given to stage",
       [&] {
         return stage_hunk(path, "n.txt", HunkIdentity{"@@ -147,7 +147,7 @@", ""}, false);
       },
       "n.txt has no hunk @@ -147,7 +147,7 @@"},
      {"an unstaged header given to unstage",
       [&] {
         return stage_hunk(path, "n.txt", HunkIdentity{"@@ -27,7 +27,7 @@", ""}, true);
       },
       "n.txt has no hunk @@ -27,7 +27,7 @@"},
      {"a heading the hunk does not have",
       [&] {
         return discard_hunk(path, "n.txt", HunkIdentity{"@@ -27,7 +27,7 @@ main()", ""});
       },
       "n.txt has no hunk @@ -27,7 +27,7 @@ main()"},
      {"sides swapped",
       [&] {
         return discard_hunk(path, "n.txt", HunkIdentity{"@@ -27,7 +28,7 @@", ""});
       },
       "n.txt has no hunk @@ -27,7 +28,7 @@"},
      {"binary file",
       [&] {
         return stage_hunk(path, "bin", HunkIdentity{"@@ -1 +1 @@", ""}, false);
       },
       "bin has no hunk @@ -1 +1 @@"},
      {"not a header",
       [&] {
         return stage_hunk(path, "n.txt", HunkIdentity{"line 30", ""}, false);
       },
       "'line 30' is not a hunk header"},
      {"a digest that is not the hunk's",
       [&] {
         return discard_hunk(path, "n.txt", HunkIdentity{"@@ -27,7 +27,7 @@", "0123abcd"});
       },
       "n.txt changed on disk; its diff was refreshed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = capture_tree_and_index(repo);
    auto result = c.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), c.text);
    EXPECT_EQ(capture_tree_and_index(repo), before);
  }
  ASSERT_TRUE(discard_hunk(path, "n.txt", HunkIdentity{"@@ -27,7 +27,7 @@", ""}));
  EXPECT_EQ(repo.read("n.txt"), numbered({150}));
}

// A hunk of tens of thousands of lines is named and moved like any other.
TEST(HunkIdentity, HugeHunk) {
  TempRepo repo;
  std::string before, after;
  // Every one of the 40000 lines differs, so the diff is a single hunk covering the whole file, as
  // the header checked below shows.
  for (int i = 0; i < 40000; ++i) {
    before += "old " + std::to_string(i) + "\n";
    after += "new " + std::to_string(i) + "\n";
  }
  repo.commit_file("big.txt", before, "base");
  repo.write("big.txt", after);
  const HunkIdentity seen = shown_hunk(repo, "big.txt", false, 0);
  EXPECT_EQ(seen.header, "@@ -1,40000 +1,40000 @@");
  ASSERT_TRUE(stage_hunk(repo.str(), "big.txt", seen, false));
  // The numstat output shows all 40000 additions and 40000 deletions in the index, so the whole
  // hunk was applied.
  EXPECT_EQ(repo.git({"diff", "--cached", "--numstat"}), "40000\t40000\tbig.txt\n");
  // Unstaging uses a fresh identity from the staged side; the empty cached diff means the index is
  // back at HEAD.
  ASSERT_TRUE(stage_hunk(repo.str(), "big.txt", shown_hunk(repo, "big.txt", true, 0), true));
  EXPECT_EQ(repo.git({"diff", "--cached"}), "");
}

}  // namespace
}  // namespace git_client
