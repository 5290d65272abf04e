#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/git_handles.hpp"
#include "repository/commit_graph.hpp"
#include "repository/history_walk.hpp"
#include "testing/output_lines.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;
namespace fs = std::filesystem;

constexpr size_t WHOLE = 1u << 20;  // more than any repository here holds

using testing::output_lines;

// Adds `count` commits with fast-import on top of the repository's commits: merges of two and of
// several parents, new roots, committer times with runs of equal seconds and clocks set back.
// Then points `branches` local and as many remote branches at random commits, some far behind,
// and main at the newest commit.
void add_random_history(const TempRepo& repo, int count, int branches, unsigned seed) {
  std::mt19937 rng(seed);
  auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
  std::vector<std::string> pool =
      output_lines(testing::git_result(repo.path(), {"rev-list", "--all"}).out);
  std::ostringstream script;
  int64_t clock = 1'600'000'000 + int64_t{seed} * 1'000'000;
  for (int c = 0; c < count; ++c) {
    const std::string mark = ":" + std::to_string(c + 1);
    clock += rng() % 3;  // a third of the commits share their parent's second
    const int64_t time = chance(8) ? clock - int64_t(rng() % 5000) : clock;
    const bool root = pool.empty() || chance(3);
    if (root) script << "reset refs/import/work\n\n";
    script << "commit refs/import/work\nmark " << mark << "\ncommitter C <c@x> " << time
           << " +0000\ndata 3\nc" << (c % 10) << "\n";
    if (!root) {
      std::vector<std::string> parents{
          pool[pool.size() - 1 - rng() % std::min<size_t>(20, pool.size())]};
      const size_t extra = chance(20) ? (chance(20) ? 2 + rng() % 3 : 1) : 0;
      for (size_t i = 0; i < extra; ++i) {
        const std::string& candidate = pool[rng() % pool.size()];
        if (std::find(parents.begin(), parents.end(), candidate) == parents.end()) {
          parents.push_back(candidate);
        }
      }
      script << "from " << parents[0] << "\n";
      for (size_t i = 1; i < parents.size(); ++i) script << "merge " << parents[i] << "\n";
    }
    script << "\n";
    pool.push_back(mark);
  }
  for (int b = 0; b < branches; ++b) {
    script << "reset refs/heads/topic/b" << seed << "-" << b << "\nfrom "
           << pool[rng() % pool.size()] << "\n\n";
    script << "reset refs/remotes/origin/r" << seed << "-" << b << "\nfrom "
           << pool[rng() % pool.size()] << "\n\n";
  }
  script << "reset refs/heads/main\nfrom " << pool.back() << "\n\n";
  testing::ProcessOptions options;
  options.cwd = repo.str();
  options.stdin_text = script.str();
  auto result = testing::run_process({"git", "fast-import", "--quiet", "--force"}, options);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  repo.git({"update-ref", "-d", "refs/import/work"});
}

std::vector<std::string> hex_ids(const std::vector<git_oid>& ids) {
  std::vector<std::string> out;
  for (const git_oid& id : ids) out.push_back(oid_hex(id));
  return out;
}

RepositoryPtr open(const TempRepo& repo) {
  ensure_libgit2();
  git_repository* raw = nullptr;
  EXPECT_EQ(git_repository_open(&raw, (repo.path() / ".git").c_str()), 0);
  return RepositoryPtr(raw);
}

Result<CommitGraph> graph_of(const TempRepo& repo) {
  return CommitGraph::open((repo.path() / ".git" / "objects").string());
}

// The walk from the graph gives the library's order, for the window and for the whole history,
// and is the walk the history takes.
void expect_library_order_from_graph(const TempRepo& repo) {
  auto graph = graph_of(repo);
  ASSERT_TRUE(graph.has_value()) << graph.error().full();
  RepositoryPtr handle = open(repo);
  const auto tips = history_tips(handle.get());
  for (size_t limit : {size_t{1}, size_t{400}, WHOLE}) {
    const auto expected = hex_ids(walk_with_library(handle.get(), tips, limit));
    auto walked = walk_with_commit_graph(handle.get(), *graph, tips, limit);
    ASSERT_TRUE(walked.has_value()) << walked.error().full();
    EXPECT_EQ(hex_ids(*walked), expected) << "limit " << limit;
    EXPECT_EQ(hex_ids(history_order(handle.get(), limit)), expected) << "limit " << limit;
  }
}

TEST(HistoryWalk, CorrectedDatesGraphGivesTheLibraryOrder) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TempRepo repo;
    add_random_history(repo, 700, 12, seed);
    repo.git({"commit-graph", "write", "--reachable"});
    auto graph = graph_of(repo);
    ASSERT_TRUE(graph.has_value());
    EXPECT_TRUE(graph->has_corrected_dates());
    expect_library_order_from_graph(repo);
  }
}

TEST(HistoryWalk, TopologicalLevelsGraphGivesTheLibraryOrder) {
  TempRepo repo;
  add_random_history(repo, 700, 12, 4);
  repo.git({"-c", "commitGraph.generationVersion=1", "commit-graph", "write", "--reachable"});
  auto graph = graph_of(repo);
  ASSERT_TRUE(graph.has_value());
  EXPECT_FALSE(graph->has_corrected_dates());
  expect_library_order_from_graph(repo);
}

TEST(HistoryWalk, SplitChainAndCommitsNewerThanTheGraph) {
  TempRepo repo;
  add_random_history(repo, 600, 6, 5);
  repo.git({"commit-graph", "write", "--reachable", "--split"});
  add_random_history(repo, 60, 4, 6);
  repo.git({"commit-graph", "write", "--reachable", "--split"});
  add_random_history(repo, 80, 4, 7);  // not in any layer
  auto graph = graph_of(repo);
  ASSERT_TRUE(graph.has_value()) << graph.error().full();
  EXPECT_EQ(graph->layer_count(), 2u);
  expect_library_order_from_graph(repo);

  // A chain mixing a layer of topological levels with one of corrected dates uses the levels.
  TempRepo mixed;
  add_random_history(mixed, 500, 6, 8);
  mixed.git(
      {"-c", "commitGraph.generationVersion=1", "commit-graph", "write", "--reachable", "--split"});
  add_random_history(mixed, 40, 4, 9);
  mixed.git({"commit-graph", "write", "--reachable", "--split"});
  auto mixed_graph = graph_of(mixed);
  ASSERT_TRUE(mixed_graph.has_value()) << mixed_graph.error().full();
  EXPECT_EQ(mixed_graph->layer_count(), 2u);
  EXPECT_FALSE(mixed_graph->has_corrected_dates());
  expect_library_order_from_graph(mixed);
}

TEST(HistoryWalk, NothingToWalk) {
  TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  repo.git({"commit-graph", "write", "--reachable"});
  RepositoryPtr handle = open(repo);
  auto graph = graph_of(repo);
  ASSERT_TRUE(graph.has_value());
  auto none = walk_with_commit_graph(handle.get(), *graph, {}, 400);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  auto zero = walk_with_commit_graph(handle.get(), *graph, history_tips(handle.get()), 0);
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->empty());
}

// Offset of a chunk's data in a commit-graph file, found through its chunk table.
size_t chunk_offset(const std::string& bytes, const char* chunk_id) {
  const size_t chunks = static_cast<unsigned char>(bytes[6]);
  for (size_t i = 0; i < chunks; ++i) {
    const size_t entry = 8 + 12 * i;
    if (bytes.compare(entry, 4, chunk_id) == 0) {
      size_t offset = 0;
      for (size_t k = 0; k < 8; ++k)
        offset = (offset << 8) | static_cast<unsigned char>(bytes[entry + 4 + k]);
      return offset;
    }
  }
  ADD_FAILURE() << "no chunk " << chunk_id;
  return 0;
}

size_t commit_count(const std::string& bytes) {
  const size_t last = chunk_offset(bytes, "OIDF") + 4 * 255;
  size_t count = 0;
  for (size_t k = 0; k < 4; ++k) count = (count << 8) | static_cast<unsigned char>(bytes[last + k]);
  return count;
}

TEST(HistoryWalk, DamagedGraphFallsBackToTheLibraryWalk) {
  struct Damage {
    const char* what;
    bool opens;  // the damage shows only when the walk reads the record
    void (*apply)(std::string& bytes);
  };
  const Damage damages[] = {
      {"wrong signature", false, [](std::string& b) { b[0] = 'X'; }},
      {"truncated", false, [](std::string& b) { b.resize(b.size() / 2); }},
      {"fanout out of order", false,
       [](std::string& b) { b[chunk_offset(b, "OIDF") + 4 * 200] = '\x7f'; }},
      {"chunk offset beyond the file", false, [](std::string& b) { b[8 + 4 + 2] = '\x7f'; }},
      {"ids out of order", false,
       [](std::string& b) {
         const size_t ids = chunk_offset(b, "OIDL");
         std::swap_ranges(b.begin() + ids, b.begin() + ids + 20, b.begin() + ids + 20);
       }},
      {"parents out of range", true,
       [](std::string& b) {
         // Every commit's first parent points far outside the graph.
         const size_t records = chunk_offset(b, "CDAT");
         for (size_t i = 0; i < commit_count(b); ++i) {
           b.replace(records + 36 * i + 20, 4, "\x0f\xff\xff\xff", 4);
         }
       }},
      {"generations that contradict the parents", true,
       [](std::string& b) {
         // Corrected dates equal to the commit dates: parents and children a second apart or
         // less then have generations that do not rise.
         const size_t offsets = chunk_offset(b, "GDA2");
         for (size_t i = 0; i < commit_count(b); ++i) b.replace(offsets + 4 * i, 4, "\0\0\0\0", 4);
       }},
  };
  TempRepo repo;
  add_random_history(repo, 300, 6, 10);
  repo.git({"commit-graph", "write", "--reachable"});
  const fs::path file = repo.path() / ".git" / "objects" / "info" / "commit-graph";
  std::string pristine;
  {
    std::ifstream in(file, std::ios::binary);
    pristine.assign(std::istreambuf_iterator<char>(in), {});
  }
  RepositoryPtr handle = open(repo);
  const auto tips = history_tips(handle.get());
  const auto expected = hex_ids(walk_with_library(handle.get(), tips, 400));
  ASSERT_GT(expected.size(), 50u);
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::string bytes = pristine;
    damage.apply(bytes);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    auto graph = graph_of(repo);
    EXPECT_EQ(graph.has_value(), damage.opens);
    if (graph) {
      EXPECT_FALSE(walk_with_commit_graph(handle.get(), *graph, tips, 400).has_value());
    }
    EXPECT_EQ(hex_ids(history_order(handle.get(), 400)), expected);
  }
}

// The library's walk fails on the parents a shallow clone never fetched and gives nothing; the
// history must hold what `git log` shows, each commit before its parents, the walk ending at the
// boundary. A commit-graph written in the clone must not change that.
TEST(HistoryWalk, ShallowCloneWalksTheCommitsItHas) {
  TempRepo origin;
  add_random_history(origin, 50, 2, 11);
  testing::TempDir dir;
  const fs::path clone = dir.path() / "clone";
  testing::git(dir.path(), {"clone", "-q", "--no-single-branch", "--depth", "5",
                            "file://" + origin.str(), clone.string()});
  TempRepo shallow(clone);
  for (bool with_graph : {false, true}) {
    if (with_graph) shallow.git({"commit-graph", "write", "--reachable"});
    RepositoryPtr handle = open(shallow);
    ASSERT_EQ(git_repository_is_shallow(handle.get()), 1);
    const auto walked = hex_ids(history_order(handle.get(), WHOLE));
    std::vector<std::string> expected;
    std::vector<std::pair<std::string, std::string>> edges;  // child, parent as git lists them
    for (const std::string& line :
         output_lines(shallow.git({"log", "--format=%H %P", "HEAD", "--branches", "--remotes"}))) {
      std::istringstream words(line);
      std::string id;
      words >> id;
      expected.push_back(id);
      for (std::string parent; words >> parent;) edges.emplace_back(id, parent);
    }
    ASSERT_GT(expected.size(), 5u);
    auto sorted = walked;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << "with a commit-graph: " << with_graph;
    // git lists no parents for a boundary commit; every other parent comes after its child.
    for (const auto& [child, parent] : edges) {
      EXPECT_LT(std::find(walked.begin(), walked.end(), child),
                std::find(walked.begin(), walked.end(), parent))
          << child << " before its parent " << parent;
    }
  }
}

}  // namespace
}  // namespace git_client
