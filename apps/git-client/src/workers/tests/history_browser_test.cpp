/*
 * Tests HistoryBrowser on real repositories whose history is written with git fast-import. The
 * tests cover paging through a long history as the view nears its end, keeping loaded pages across
 * a refresh of the same history while relabelling their rows with the current branches and tags,
 * and searching past the loaded rows. Each test builds a history with make_line, hands a snapshot
 * from load_snapshot to show, and drives poll, settle and search as a view would. Results are
 * checked against git log in date order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/text_search.hpp"
#include "repository/load_snapshot.hpp"
#include "testing/output_lines.hpp"
#include "testing/temp_repo.hpp"
#include "workers/history_browser.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

using testing::output_lines;

// A straight line of `count` commits on main, one second apart, messages "change N".
void make_line(const TempRepo& repo, int count) {
  // The import stream is built in memory and fed on standard input. Commit c gets committer time
  // base + c, so commits are one second apart and date order is creation order reversed.
  std::ostringstream script;
  for (int c = 0; c < count; ++c) {
    // Commits whose index leaves 7 modulo 50 also carry " Fix". In a line of 1000 that is indices
    // 7, 57, …, 957: twenty commits, which the search test finds with the lower-case "fix".
    const std::string message = "change " + std::to_string(c) + (c % 50 == 7 ? " Fix" : "") + "\n";
    // "data" takes the message's byte count including its trailing newline; the extra newline
    // after the message ends the commit command.
    script << "commit refs/heads/main\ncommitter C <c@x> " << 1'600'000'000 + c << " +0000\ndata "
           << message.size() << "\n"
           << message << "\n";
  }
  testing::ProcessOptions options;
  options.cwd = repo.str();
  options.stdin_text = script.str();
  ASSERT_EQ(testing::run_process({"git", "fast-import", "--quiet"}, options).exit_status, 0);
  // HEAD is pointed at main afterwards, so the imported line is the checked-out history whatever
  // the repository's first branch was.
  repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
}

std::vector<std::string> ids_of(const std::vector<CommitInfo>& commits) {
  std::vector<std::string> ids;
  for (const auto& c : commits) ids.push_back(c.id);
  return ids;
}

// A failed load counts as a test failure but still returns an empty snapshot, so the test carries
// on instead of dereferencing an empty result.
RepoSnapshot snapshot_of(const TempRepo& repo) {
  auto s = load_snapshot(repo.str());
  EXPECT_TRUE(s.has_value());
  return s ? std::move(*s) : RepoSnapshot{};
}

TEST(HistoryBrowser, ScrollingToTheEndLoadsPagesUntilTheHistoryEnds) {
  TempRepo repo;
  make_line(repo, 1000);
  HistoryBrowser history;
  history.show(snapshot_of(repo), repo.str());
  EXPECT_EQ(history.commits().size(), 400u);
  EXPECT_FALSE(history.ended());
  // The view near the end asks for the next page, and shows "Loading…" until it comes.
  history.poll(390, 399);
  EXPECT_TRUE(history.loading());
  // Settling with rows 390–399 in view finishes the pending page, taking the list from 400 to 800.
  // Rows 790–799 then bring the last 200, and the history has ended with nothing left loading.
  history.settle(390, 399);
  EXPECT_EQ(history.commits().size(), 800u);
  history.settle(790, 799);
  EXPECT_EQ(history.commits().size(), 1000u);
  EXPECT_TRUE(history.ended());
  EXPECT_FALSE(history.loading());
  // With --all and --date-order, git's order matches the browser's row order for this history.
  EXPECT_EQ(ids_of(history.commits()),
            output_lines(repo.git({"log", "--all", "--date-order", "--format=%H"})));

  // A refresh of the same history keeps the pages; a new commit starts over from the window.
  history.show(snapshot_of(repo), repo.str());
  EXPECT_EQ(history.commits().size(), 1000u);
  // A new commit changes the history, so the extra pages are dropped and only the first 400 rows,
  // led by the new commit, remain.
  repo.commit_file("n", "1\n", "newest");
  history.show(snapshot_of(repo), repo.str());
  EXPECT_EQ(history.commits().size(), 400u);
  EXPECT_EQ(history.commits()[0].summary, "newest");
}

std::vector<std::string> label_names(const CommitInfo& commit) {
  std::vector<std::string> names;
  for (const RefLabel& ref : commit.refs) names.push_back(ref.name);
  return names;
}

TEST(HistoryBrowser, RowsOfLoadedPagesShowTheReferencesAsTheyAreNow) {
  TempRepo repo;
  make_line(repo, 1000);
  HistoryBrowser history;
  history.show(snapshot_of(repo), repo.str());
  history.settle(390, 399);
  history.settle(790, 799);
  ASSERT_EQ(history.commits().size(), 1000u);
  // Row 850 lies in the third page (rows 800–999) and row 500 in the second (rows 400–799), so
  // both labels land on rows that only paging brought in.
  const std::string third_page = history.commits()[850].id;
  const std::string second_page = history.commits()[500].id;
  EXPECT_TRUE(history.commits()[850].refs.empty());

  // A branch and a tag made outside on old commits: a refresh keeps the pages and labels them.
  repo.git({"branch", "far-branch", third_page});
  repo.git({"tag", "far-tag", second_page});
  history.show(snapshot_of(repo), repo.str());
  ASSERT_EQ(history.commits().size(), 1000u);
  ASSERT_EQ(history.commits()[850].id, third_page);
  EXPECT_EQ(label_names(history.commits()[850]), std::vector<std::string>{"far-branch"});
  EXPECT_EQ(label_names(history.commits()[500]), std::vector<std::string>{"far-tag"});

  // Moved and deleted, they leave the rows they were on.
  repo.git({"branch", "-f", "far-branch", second_page});
  repo.git({"tag", "-d", "far-tag"});
  // After the move and the delete, the refresh keeps all 1000 rows: the tag is gone and the branch
  // now sits on row 500 alone.
  history.show(snapshot_of(repo), repo.str());
  ASSERT_EQ(history.commits().size(), 1000u);
  EXPECT_TRUE(history.commits()[850].refs.empty());
  EXPECT_EQ(label_names(history.commits()[500]), std::vector<std::string>{"far-branch"});
}

TEST(HistoryBrowser, SearchFindsMatchesBeyondTheLoadedRowsAndCanStop) {
  TempRepo repo;
  make_line(repo, 1000);
  HistoryBrowser history;
  history.show(snapshot_of(repo), repo.str());
  history.search("fix");
  EXPECT_TRUE(history.searching());
  // Settling ends the search even though only the first 400 rows are loaded: matches are found
  // across all 1000 commits.
  history.settle(0, 10);
  EXPECT_FALSE(history.searching());
  std::vector<size_t> expected;
  const auto order = output_lines(repo.git({"log", "--all", "--date-order", "--format=%H"}));
  const auto found = output_lines(repo.git({"log", "--all", "-i", "--grep=fix", "--format=%H"}));
  // The expected matches are the row positions, in date order, of the commits git's
  // case-insensitive grep finds.
  for (size_t row = 0; row < order.size(); ++row) {
    if (std::ranges::find(found, order[row]) != found.end()) expected.push_back(row);
  }
  EXPECT_EQ(history.matches(), expected);
  EXPECT_EQ(history.commits().size(), 400u);  // searching loads no pages
  // A true second argument searches upwards from the given row. There is no wrapping: searching
  // down from the last match gives nothing.
  EXPECT_EQ(history.next_match(0, false), expected[0]);
  EXPECT_EQ(history.next_match(expected[1], true), expected[0]);
  EXPECT_EQ(history.next_match(expected.back(), false), std::nullopt);

  history.search("change");
  // "change" matches every commit. Stopping at once leaves fewer than 1000 matches after settling,
  // so the search did not run on to the end.
  history.stop_search();
  EXPECT_FALSE(history.searching());
  history.settle(0, 10);
  EXPECT_FALSE(history.searching());
  EXPECT_LT(history.matches().size(), 1000u);
}

}  // namespace
}  // namespace git_client
