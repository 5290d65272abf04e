/*
 * Checks that the history list matches git's own output when built from the window and then from
 * pager pages, and that lanes laid out page by page equal a layout of the whole list. It also
 * checks that texts dropped for far rows can be read back under the current ref labels, and that
 * search finds what `git log` finds. The required order of calls is: `reset` with the window, open
 * a `HistoryPager` from `window_ids()`, then `append` each page until the pager has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "common/repository_open.hpp"
#include "common/text_search.hpp"
#include "repository/graph_layout.hpp"
#include "repository/history.hpp"
#include "repository/history_pages.hpp"
#include "repository/history_search.hpp"
#include "testing/output_lines.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

using testing::output_lines;

// `count` commits with distinct committer times (so git's date order is the only order), a
// main line with side branches merged back, branches left behind at old commits, varied authors
// and messages with bodies.
void make_history(const TempRepo& repo, int count) {
  // The commands are built for `git fast-import`. Mark `:n` names commit `n-1`, so `from :c` and
  // `merge :c` refer to the commit just before the current one.
  std::ostringstream script;
  const char* names[] = {"Ada Lovelace", "Brian Kernighan", "Grace Hopper", "Ken Thompson"};
  const char* words[] = {"parser", "Renderer", "network", "cache", "PARSER cleanup"};
  int side = 0;
  for (int c = 0; c < count; ++c) {
    const std::string mark = ":" + std::to_string(c + 1);
    // Commits 3 and 4 of every seven go on `side`, and the rest go on `main`.
    const bool on_side = c % 7 == 3 || c % 7 == 4;
    script << "commit refs/heads/" << (on_side ? "side" : "main") << "\nmark " << mark << "\n";
    const char* name = names[c % 4];
    std::string email = std::string(name).substr(0, 3) + std::to_string(c % 3) + "@example.org";
    // Times step by 10 seconds per commit, so no two commits share a date.
    script << "author " << name << " <" << email << "> " << 1'600'000'000 + c * 10 << " +0000\n";
    script << "committer C <c@x> " << 1'600'000'000 + c * 10 << " +0000\n";
    std::string message = std::string(words[c % 5]) + " change " + std::to_string(c) + "\n";
    if (c % 3 == 0) message += "\nBody mentions Needle " + std::to_string(c) + ".\n";
    script << "data " << message.size() << "\n" << message;
    // For example, at c = 10 the side branch restarts from `:10`, which is commit 9 on main; c =
    // 11 then continues it.
    if (c > 0 && c % 7 == 3) script << "from :" << c << "\n";  // side branches off main
    // At c = 12, main merges `:12`, which is commit 11, the side tip.
    if (c % 7 == 5) script << "merge :" << c << "\n";          // main merges the side back
    script << "\n";
    // At c = 50, 147, 244 and so on, a branch `old0`, `old1` and so on is left behind at that
    // commit.
    if (c % 97 == 50) script << "reset refs/heads/old" << side++ << "\nfrom " << mark << "\n\n";
  }
  testing::ProcessOptions options;
  options.cwd = repo.str();
  options.stdin_text = script.str();
  auto result = testing::run_process({"git", "fast-import", "--quiet", "--force"}, options);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
}

// Serves as the oracle for the order: every ref in date order, one full hash per line, optionally
// narrowed by `extra` arguments.
std::vector<std::string> git_order(const TempRepo& repo, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"log", "--all", "--date-order", "--format=%H"};
  args.insert(args.end(), extra.begin(), extra.end());
  return output_lines(repo.git(args));
}

std::vector<std::string> ids_of(const std::vector<CommitInfo>& commits) {
  std::vector<std::string> ids;
  for (const auto& c : commits) ids.push_back(c.id);
  return ids;
}

// The window, then pages until the end, as the list holds them.
LoadedHistory load_all_pages(const TempRepo& repo, size_t* pages = nullptr) {
  RepositoryPtr handle = *open_repository(repo.str());
  LoadedHistory history;
  // The pager is opened with the window's ids, so its first page continues right after the
  // window's last row.
  history.reset(load_history_window(handle.get(), collect_ref_labels(handle.get())));
  auto pager = HistoryPager::open(repo.str(), history.window_ids());
  EXPECT_TRUE(pager.has_value()) << pager.error().full();
  if (!pager) return history;
  size_t count = 0;
  // Each `next_page` result becomes one appended page, and `count` records how many pages there
  // were.
  while (!(*pager)->ended()) {
    history.append((*pager)->next_page());
    ++count;
  }
  if (pages) *pages = count;
  return history;
}

TEST(HistoryPages, PagesContinueTheWindowInGitsOrder) {
  // The run is repeated with a commit-graph file, so both ways of walking are checked against git.
  for (bool with_graph : {false, true}) {
    SCOPED_TRACE(with_graph);
    TempRepo repo;
    make_history(repo, 1300);
    if (with_graph) repo.git({"commit-graph", "write", "--reachable"});
    size_t pages = 0;
    LoadedHistory history = load_all_pages(repo, &pages);
    EXPECT_GE(pages, 3u);
    EXPECT_EQ(ids_of(history.commits()), git_order(repo));
    // Texts came with every page.
    const CommitInfo& far = history.commits()[1000];
    EXPECT_EQ(far.summary, output_lines(repo.git({"log", "-1", "--format=%s", far.id}))[0]);

    // The lanes continue without a seam: the same as laying the whole history out at once.
    std::vector<CommitInfo> whole = history.commits();
    // Laying out the whole list afresh must give exactly what the appended pages built up lane by
    // lane.
    EXPECT_EQ(history.layout(), layout_graph(whole));
  }
}

TEST(HistoryPages, PagerRefusesAWindowThatNoLongerStartsTheHistory) {
  TempRepo repo;
  make_history(repo, 500);
  RepositoryPtr handle = *open_repository(repo.str());
  LoadedHistory history;
  history.reset(load_history_window(handle.get(), collect_ref_labels(handle.get())));
  // The new commit now comes first in date order, so the ids loaded earlier no longer start the
  // history and opening the pager must fail.
  repo.commit_file("new", "x\n", "newer");
  EXPECT_FALSE(HistoryPager::open(repo.str(), history.window_ids()).has_value());
}

TEST(HistoryPages, FarTextsAreDroppedAndReadBack) {
  TempRepo repo;
  make_history(repo, 2100);
  LoadedHistory history = load_all_pages(repo);
  const std::vector<CommitInfo> full = history.commits();
  ASSERT_EQ(full.size(), 2100u);
  // Looking at rows 1800..1810: the window and the page before 1800's stay; the rest go.
  const size_t dropped = history.drop_far_texts(1800, 1810, 1);
  // The returned count is a number of rows, not pages. Ids stay in place even when texts are
  // dropped, so the layout below is unchanged.
  EXPECT_EQ(dropped, 800u);  // pages at rows 400..799 and 800..1199
  EXPECT_TRUE(history.dropped(500));
  EXPECT_TRUE(history.commits()[500].summary.empty());
  EXPECT_EQ(history.commits()[500].id, full[500].id);
  // Row 1300 lies in a page that is kept, and row 10 lies in the window, so neither is dropped.
  EXPECT_FALSE(history.dropped(1300));
  EXPECT_FALSE(history.dropped(10));
  std::vector<CommitInfo> whole = history.commits();
  EXPECT_EQ(layout_graph(whole), history.layout());

  // Rows 790..801 touch both dropped pages, so the ids of all 800 dropped rows are returned.
  const auto ids = history.dropped_ids_near(790, 801);
  EXPECT_EQ(ids.size(), 800u);
  auto pager = HistoryPager::open(repo.str(), history.window_ids());
  ASSERT_TRUE(pager.has_value());
  history.restore((*pager)->reread(ids));
  EXPECT_FALSE(history.dropped(500));
  for (size_t row : {400u, 650u, 1199u}) {
    CommitInfo expected = full[row];
    // Relative time is computed afresh when a row is reread, so it is taken from the restored row
    // rather than compared.
    expected.relative_time = history.commits()[row].relative_time;
    EXPECT_EQ(history.commits()[row], expected) << row;
  }
}

TEST(HistoryPages, RowsReadBackAfterARelabelTakeTheNewLabels) {
  TempRepo repo;
  make_history(repo, 1300);
  LoadedHistory history = load_all_pages(repo);
  ASSERT_EQ(history.commits().size(), 1300u);
  const std::string far = history.commits()[600].id;
  // With 0 as the third argument, no neighbouring page is kept around rows 1250..1260, so row 600
  // is dropped.
  history.drop_far_texts(1250, 1260, 0);
  ASSERT_TRUE(history.dropped(600));
  // The pager read its labels before the branch was made; the list's table is newer.
  auto pager = HistoryPager::open(repo.str(), history.window_ids());
  ASSERT_TRUE(pager.has_value());
  // The branch is made after the pager was opened, so only the list's relabelled table knows about
  // it.
  repo.git({"branch", "later", far});
  RepositoryPtr handle = *open_repository(repo.str());
  history.relabel(collect_ref_labels(handle.get()));
  history.restore((*pager)->reread(history.dropped_ids_near(600, 600)));
  ASSERT_FALSE(history.dropped(600));
  EXPECT_EQ(history.commits()[600].refs, (std::vector<RefLabel>{{"later", RefKind::LocalBranch}}));
  // Pages appended after it are labelled from the table too.
  LoadedHistory fresh;
  // The first 400 rows stand in as the window; then the next 400 are appended with their refs
  // cleared, so any labels they end up with can only come from the table.
  fresh.reset(std::vector<CommitInfo>(history.commits().begin(), history.commits().begin() + 400));
  fresh.relabel(collect_ref_labels(handle.get()));
  std::vector<CommitInfo> page(history.commits().begin() + 400, history.commits().begin() + 800);
  for (CommitInfo& c : page) c.refs.clear();
  fresh.append(std::move(page));
  EXPECT_EQ(fresh.commits()[600].refs, history.commits()[600].refs);
}

std::vector<size_t> search_rows(const TempRepo& repo, const std::string& text) {
  auto search = HistorySearch::open(repo.str(), HistoryQuery(text));
  EXPECT_TRUE(search.has_value());
  std::vector<size_t> rows;
  if (!search) return rows;
  while (!(*search)->ended()) (*search)->step(333, rows);
  return rows;
}

TEST(HistorySearch, FindsWhatGitLogFindsWithGrepAuthorOrIdPrefix) {
  TempRepo repo;
  make_history(repo, 900);
  repo.git({"commit-graph", "write", "--reachable"});
  const std::vector<std::string> order = git_order(repo);
  for (const std::string& text :
       std::vector<std::string>{"parser", "NEEDLE 3", "grace", "ken2@EXAMPLE", "renderer change 8",
                                "no such text", order[700].substr(0, 9)}) {
    SCOPED_TRACE(text);
    std::set<std::string> expected;
    // The expected set is the union of case-insensitive fixed-string matches in messages, in
    // authors and on id prefixes.
    for (auto& id : git_order(repo, {"-i", "--fixed-strings", "--grep=" + text}))
      expected.insert(id);
    for (auto& id : git_order(repo, {"-i", "--fixed-strings", "--author=" + text}))
      expected.insert(id);
    for (auto& id : order) {
      if (starts_with_ignoring_case(id, text)) expected.insert(id);
    }
    std::set<std::string> found;
    std::vector<size_t> rows = search_rows(repo, text);
    EXPECT_TRUE(std::ranges::is_sorted(rows));
    // The returned rows are indexes into git's date order.
    for (size_t row : rows) found.insert(order.at(row));
    EXPECT_EQ(found, expected);
    // The loaded list's own match says the same of every row.
    LoadedHistory history = load_all_pages(repo);
    const HistoryQuery query(text);
    std::vector<size_t> loaded_rows;
    for (size_t row = 0; row < history.commits().size(); ++row) {
      if (query.matches(history.commits()[row])) loaded_rows.push_back(row);
    }
    EXPECT_EQ(loaded_rows, rows);
  }
}

}  // namespace
}  // namespace git_client
