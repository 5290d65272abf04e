#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "operations/hunk_operations.hpp"
#include "operations/line_patch.hpp"
#include "operations/tests/repo_state.hpp"
#include "repository/snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_tree_and_index;
using testing::TempRepo;

// The first hunk of a diff `git diff` printed, cut down by hand: additions `keep` says no to are
// dropped, removals it says no to become context. Numbers are the ones the diff shows: new side
// for an addition, old side for a removal.
std::string hand_built_patch(const std::string& diff,
                             const std::function<bool(char, uint32_t)>& keep) {
  std::istringstream in(diff);
  std::string line;
  std::string header;
  std::string body;
  uint32_t old_start = 0, new_start = 0, old_at = 0, new_at = 0, before = 0, after = 0;
  bool in_hunk = false;
  bool last_kept = false;
  while (std::getline(in, line)) {
    const bool complete = !in.eof();
    const std::string text = line + (complete ? "\n" : "");
    if (line.starts_with("@@")) {
      if (in_hunk) break;  // the first hunk only
      in_hunk = true;
      unsigned os = 0, ns = 0;
      std::sscanf(line.c_str(), "@@ -%u", &os);
      ns = static_cast<unsigned>(std::stoul(line.substr(line.find('+') + 1)));
      old_start = old_at = os;
      new_start = new_at = ns;
      continue;
    }
    if (!in_hunk) {
      header += text;
      continue;
    }
    const char origin = line.empty() ? ' ' : line[0];
    if (origin == '\\') {
      if (last_kept) body += text;
      continue;
    }
    const std::string rest = text.substr(1);
    last_kept = true;
    if (origin == ' ') {
      body += " " + rest;
      ++before, ++after, ++old_at, ++new_at;
    } else if (origin == '-') {
      body += (keep('-', old_at) ? "-" : " ") + rest;
      if (!keep('-', old_at)) ++after;
      ++before, ++old_at;
    } else if (origin == '+') {
      if (keep('+', new_at)) {
        body += "+" + rest;
        ++after;
      } else {
        last_kept = false;
      }
      ++new_at;
    }
  }
  return header + "@@ -" + std::to_string(old_start) + "," + std::to_string(before) + " +" +
         std::to_string(new_start) + "," + std::to_string(after) + " @@\n" + body;
}

// git refuses a patch without changes; it would change nothing.
void apply_with_git(const TempRepo& repo, const std::string& patch,
                    const std::vector<std::string>& options) {
  const std::string body = patch.substr(patch.find("\n@@"));
  if (body.find("\n+") == std::string::npos && body.find("\n-") == std::string::npos) return;
  const auto file = repo.path() / ".git" / "hand-built.patch";
  std::ofstream(file, std::ios::binary) << patch;
  std::vector<std::string> args{"apply"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(file.string());
  const auto result = testing::git_result(repo.path(), args);
  ASSERT_EQ(result.exit_status, 0) << result.err << patch;
}

struct Case {
  std::string name;
  std::optional<std::string> base;  // nothing: the file is new
  std::string changed;
  std::string lines;
};

const Case kCases[] = {
    {"adjacent removal and addition, one pair", "a\nb\nc\nd\ne\n", "a\nB\nC\nd\ne\n", "2"},
    {"adjacent removal and addition, second pair", "a\nb\nc\nd\ne\n", "a\nB\nC\nd\ne\n", "3"},
    {"removals beside additions of other numbers", "1\n2\n3\n4\n5\n6\n7\n8\n",
     "1\n2\nx\ny\nz\nw\n5\n6\n7\n8\n", "3,6"},
    {"first changed line of the hunk", "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
     "1\n2\n3\n4a\n5a\n6a\n7\n8\n9\n", "4"},
    {"last changed line of the hunk", "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
     "1\n2\n3\n4a\n5a\n6a\n7\n8\n9\n", "6"},
    {"no final newline, changed line above", "a\nb\nc\n", "a\nB\nc", "2"},
    {"no final newline, the last line itself", "a\nb\nc\n", "a\nB\nc", "3"},
    {"no final newline on either side", "a\nb\nc", "a\nB\nc", "2"},
    {"CRLF lines", "a\r\nb\r\nc\r\nd\r\n", "a\r\nB\r\nX\r\nc\r\nd\r\n", "3"},
    {"CRLF lines, a pair", "a\r\nb\r\nc\r\nd\r\n", "a\r\nB\r\nX\r\nc\r\nd\r\n", "2"},
    {"only additions", "a\nb\n", "a\nx\ny\nz\nb\n", "3-4"},
    {"only removals", "a\nx\ny\nz\nb\n", "a\nb\n", "2,4"},
    {"a new file, only additions", std::nullopt, "x\ny\nz\n", "2"},
};

void set_up(const TempRepo& repo, const Case& c, bool staged) {
  repo.commit_file("other.txt", "keeps a commit\n", "base");
  if (c.base) repo.commit_file("f.txt", *c.base, "f");
  repo.write("f.txt", c.changed);
  if (staged || !c.base) repo.git({"add", "f.txt"});
}

std::function<bool(char, uint32_t)> selected_by(const std::string& text, bool wanted) {
  const auto selection = parse_line_ranges(text);
  EXPECT_TRUE(selection) << text;
  return [selection, wanted](char origin, uint32_t number) {
    const DiffLineKind kind = origin == '+' ? DiffLineKind::Added : DiffLineKind::Removed;
    return selection->selects(kind, number, number) == wanted;
  };
}

// Staging the lines gives the index `git apply --cached` of the same lines cut by hand gives.
TEST(LineStaging, StageMatchesGitApplyOfTheHandBuiltPatch) {
  for (const Case& c : kCases) {
    if (!c.base) continue;  // a new file is staged whole first
    SCOPED_TRACE(c.name);
    TempRepo ours, oracle;
    set_up(ours, c, false);
    set_up(oracle, c, false);
    const auto result = stage_hunk(ours.str(), "f.txt", 0, false, parse_line_ranges(c.lines));
    ASSERT_TRUE(result) << result.error().full();
    apply_with_git(oracle, hand_built_patch(oracle.git({"diff"}), selected_by(c.lines, true)),
                   {"--cached"});
    EXPECT_EQ(ours.git({"rev-parse", ":f.txt"}), oracle.git({"rev-parse", ":f.txt"}));
    EXPECT_EQ(ours.read("f.txt"), c.changed);
  }
}

// Unstaging the lines leaves in the index exactly the staged changes not chosen.
TEST(LineStaging, UnstageLeavesTheOtherStagedLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempRepo ours, oracle;
    set_up(ours, c, true);
    set_up(oracle, c, true);
    const auto result = stage_hunk(ours.str(), "f.txt", 0, true, parse_line_ranges(c.lines));
    ASSERT_TRUE(result) << result.error().full();
    const std::string patch =
        hand_built_patch(oracle.git({"diff", "--cached"}), selected_by(c.lines, false));
    oracle.git({"reset", "-q", "--", "f.txt"});
    apply_with_git(oracle, patch, {"--cached"});
    EXPECT_EQ(ours.git({"rev-parse", ":f.txt"}), oracle.git({"rev-parse", ":f.txt"}));
    EXPECT_EQ(ours.read("f.txt"), c.changed);
  }
}

// Discarding the lines leaves exactly the changes not chosen in the working tree.
TEST(LineStaging, DiscardLeavesOnlyTheOtherChanges) {
  for (const Case& c : kCases) {
    if (!c.base) continue;
    SCOPED_TRACE(c.name);
    TempRepo ours, oracle;
    set_up(ours, c, false);
    set_up(oracle, c, false);
    const std::string index_before = ours.git({"rev-parse", ":f.txt"});
    const auto result = discard_hunk(ours.str(), "f.txt", 0, parse_line_ranges(c.lines));
    ASSERT_TRUE(result) << result.error().full();
    const std::string patch = hand_built_patch(oracle.git({"diff"}), selected_by(c.lines, false));
    oracle.git({"checkout", "--", "f.txt"});
    apply_with_git(oracle, patch, {});
    EXPECT_EQ(ours.read("f.txt"), oracle.read("f.txt"));
    EXPECT_EQ(ours.git({"rev-parse", ":f.txt"}), index_before);
  }
}

// Lines the result could not hold, or none at all: refused, nothing written.
TEST(LineStaging, ImpossibleOrEmptyChoiceChangesNothing) {
  struct Refusal {
    std::string name;
    std::string base;
    std::string changed;
    std::string lines;
    std::string says;
    bool discard_refused = true;
  };
  const Refusal refusals[] = {
      // Discarding it is sound: the kept "b" then ends with the newline the change gave it.
      {"an addition after a last line left without its newline", "a\nb", "a\nb\nc", "3",
       "no newline", false},
      {"only context chosen", "a\nb\nc\nd\n", "a\nb\nC\nd\n", "1-2", "no changed line"},
      {"lines outside the hunk", "a\nb\nc\nd\n", "a\nb\nC\nd\n", "40-50", "no changed line"},
  };
  {
    TempRepo repo;
    repo.commit_file("other.txt", "o\n", "base");
    repo.write("new.txt", "x\ny\n");
    const auto before = capture_tree_and_index(repo);
    const auto staged = stage_hunk(repo.str(), "new.txt", 0, false, parse_line_ranges("1"));
    ASSERT_FALSE(staged);
    EXPECT_NE(staged.error().full().find("is untracked"), std::string::npos);
    EXPECT_EQ(capture_tree_and_index(repo), before);
  }
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    TempRepo repo;
    repo.commit_file("f.txt", r.base, "f");
    repo.write("f.txt", r.changed);
    const auto before = capture_tree_and_index(repo);
    const auto staged = stage_hunk(repo.str(), "f.txt", 0, false, parse_line_ranges(r.lines));
    ASSERT_FALSE(staged);
    EXPECT_NE(staged.error().full().find(r.says), std::string::npos) << staged.error().full();
    EXPECT_EQ(capture_tree_and_index(repo), before);
    if (r.discard_refused) {
      EXPECT_FALSE(discard_hunk(repo.str(), "f.txt", 0, parse_line_ranges(r.lines)));
      EXPECT_EQ(capture_tree_and_index(repo), before);
    }
  }
}

// The lines are taken from the hunk the user saw; once that hunk changed, nothing is written.
TEST(LineStaging, LinesOfAHunkThatChangedAreRefused) {
  TempRepo repo;
  repo.commit_file("f.txt", "a\nb\nc\nd\n", "f");
  repo.write("f.txt", "a\nB\nC\nd\n");
  const auto snapshot = load_snapshot(repo.str());
  ASSERT_TRUE(snapshot);
  const DiffModel* model = snapshot->find_diff({"f.txt", false});
  ASSERT_NE(model, nullptr);
  const HunkIdentity seen{model->lines.at(model->hunks.at(0).line_start).text,
                          model->hunks[0].digest};
  repo.write("f.txt", "a\nB\nC2\nd\n");
  const auto before = capture_tree_and_index(repo);
  const LineSelection second_pair{{{2, 2, LineSide::Either}}};
  const auto result = stage_hunk(repo.str(), "f.txt", seen, false, second_pair);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().full().find("changed on disk"), std::string::npos);
  EXPECT_EQ(capture_tree_and_index(repo), before);

  // Shown again, the same lines go in.
  repo.write("f.txt", "a\nB\nC\nd\n");
  ASSERT_TRUE(stage_hunk(repo.str(), "f.txt", seen, false, second_pair));
  // The unchosen removal stays as context before the chosen addition, where git puts it too.
  EXPECT_EQ(repo.git({"show", ":f.txt"}), "a\nc\nB\nd\n");
}

// A side names one line: the removed line 2 alone, not the added line 2 beside it.
TEST(LineStaging, SidedRangeTakesOnlyThatSide) {
  TempRepo repo;
  repo.commit_file("f.txt", "a\nb\nc\n", "f");
  repo.write("f.txt", "a\nB\nc\n");
  ASSERT_TRUE(stage_hunk(repo.str(), "f.txt", 0, false, LineSelection{{{2, 2, LineSide::Old}}}));
  EXPECT_EQ(repo.git({"show", ":f.txt"}), "a\nc\n");
}

TEST(LinePatch, QuotesPathsAndCountsBothSides) {
  HunkBody hunk{3, 3, 3, 3, {}};
  hunk.lines = {{' ', "x\n", 3, 3},
                {'-', "y\n", 4, std::nullopt},
                {'+', "Y\n", std::nullopt, 4},
                {' ', "z", 5, 5}};
  const auto forward = selected_lines_patch("dir/a \"b\".txt", hunk, {{{4, 4}}}, false);
  ASSERT_TRUE(forward);
  EXPECT_EQ(*forward,
            "diff --git \"a/dir/a \\\"b\\\".txt\" \"b/dir/a \\\"b\\\".txt\"\n"
            "--- \"a/dir/a \\\"b\\\".txt\"\n+++ \"b/dir/a \\\"b\\\".txt\"\n"
            "@@ -3,3 +3,3 @@\n x\n-y\n+Y\n z\n\\ No newline at end of file\n");
  const auto reverse = selected_lines_patch("f", hunk, {{{4, 4, LineSide::New}}}, true);
  ASSERT_TRUE(reverse);
  EXPECT_NE(reverse->find("@@ -3,3 +3,2 @@\n x\n-Y\n z\n"), std::string::npos) << *reverse;
}

TEST(LineSelectionText, ParsesRangesAndRefusesTheRest) {
  EXPECT_EQ(parse_line_ranges("3"), (LineSelection{{{3, 3}}}));
  EXPECT_EQ(parse_line_ranges("1-2,7-9"), (LineSelection{{{1, 2}, {7, 9}}}));
  for (const char* bad : {"", "-1", "2-1", "1,", "a", "1-", " 1", "1 -2", "99999999999"}) {
    EXPECT_FALSE(parse_line_ranges(bad)) << bad;
  }
  EXPECT_EQ(line_ranges_text(LineSelection{{{1, 2}, {7, 7}}}), "1-2,7");
}

// Lines picked in the first and last of three hunks move together, as one patch: the second
// hunk's numbers are those of the diff shown, not of the index the first pick already changed.
TEST(LineStaging, PicksInSeveralHunksMoveTogether) {
  std::string base;
  for (int i = 1; i <= 30; ++i) base += std::to_string(i) + "\n";
  auto replaced = [](std::string text, const std::string& line, const std::string& with) {
    return text.replace(text.find("\n" + line + "\n") + 1, line.size() + 1, with);
  };
  std::string changed = replaced(base, "3", "three\n3b\n");
  changed = replaced(changed, "15", "");
  changed = replaced(changed, "28", "27b\ntwenty-eight\n");
  // The addition 3b (new line 4), and line 28 replaced: removed as old 28, added as new 29.
  const std::vector<LinePick> picks = {
      {std::size_t{0}, {{{4, 4, LineSide::New}}}},
      {std::size_t{2}, {{{28, 28, LineSide::Old}, {29, 29, LineSide::New}}}},
  };
  const std::string staged = replaced(replaced(base, "3", "3\n3b\n"), "28", "twenty-eight\n");

  TempRepo repo;
  repo.commit_file("f.txt", base, "base");
  repo.write("f.txt", changed);
  ASSERT_TRUE(stage_lines(repo.str(), "f.txt", picks, false));
  EXPECT_EQ(repo.git({"show", ":f.txt"}), staged);
  EXPECT_EQ(repo.read("f.txt"), changed);

  // Taken back out of the index by the numbers of the staged diff: 3b is new line 4 there, and
  // twenty-eight replaces line 28 (old and new alike).
  const std::vector<LinePick> staged_picks = {
      {std::size_t{0}, {{{4, 4, LineSide::New}}}},
      {std::size_t{1}, {{{28, 28, LineSide::Old}, {29, 29, LineSide::New}}}},
  };
  ASSERT_TRUE(stage_lines(repo.str(), "f.txt", staged_picks, true));
  EXPECT_EQ(repo.git({"show", ":f.txt"}), base);

  // Discarded from the working tree, the same picks leave only the other changes; 28 comes back
  // where the diff removed it, before the addition 27b that stays.
  ASSERT_TRUE(discard_lines(repo.str(), "f.txt", picks));
  EXPECT_EQ(repo.read("f.txt"),
            replaced(replaced(replaced(base, "3", "three\n"), "15", ""), "28", "28\n27b\n"));
  EXPECT_EQ(repo.git({"show", ":f.txt"}), base);
}

// A pick that cannot move makes nothing move.
TEST(LineStaging, AFailingPickMovesNoLines) {
  std::string base;
  for (int i = 1; i <= 30; ++i) base += std::to_string(i) + "\n";
  std::string changed = base;
  changed.replace(changed.find("\n3\n") + 1, 1, "three");
  TempRepo repo;
  repo.commit_file("f.txt", base, "base");
  repo.write("f.txt", changed);
  const auto result = stage_lines(
      repo.str(), "f.txt", {{std::size_t{0}, {{{3, 3}}}}, {std::size_t{5}, {{{1, 1}}}}}, false);
  EXPECT_FALSE(result);
  EXPECT_EQ(repo.git({"show", ":f.txt"}), base);
}

}  // namespace
}  // namespace git_client
