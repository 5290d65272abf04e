/*
 * Generates a synthetic history of many interleaved lines and swaps it into the demonstration
 * snapshot. generated_history builds rows from generated ids alone, so parents can be named
 * whether or not their own rows exist. wide_history_snapshot then adds labels, times and the
 * newest commit's file list, and recomputes the graph width.
 */
#include "screenshots/wide_history.hpp"

#include <fmt/format.h>

#include "repository/graph_layout.hpp"
#include "screenshots/sample_repository.hpp"

namespace git_client {
namespace {

// Makes forty hex digits. The first sixteen come from n+1 times a constant in wrapping unsigned
// arithmetic; the last twenty-four hold n itself, so for n = 5 the id ends in 05.
std::string generated_id(std::size_t n) {
  // Scrambled in front, so that short ids differ.
  return fmt::format("{:016x}{:024x}", (n + 1) * 0x9e3779b97f4a7c15u, n);
}

CommitInfo generated_commit(std::size_t n, std::vector<std::string> parents) {
  CommitInfo c;
  c.id = generated_id(n);
  c.summary = fmt::format("Change the renderer's pass {} so that frames stay short", n);
  c.body = "A body of a few lines.\n\nSecond paragraph.";
  c.author_name = "Maren Holt";
  c.author_email = "maren.holt@example.org";
  c.relative_time = "3 years ago";
  c.parents = std::move(parents);
  if (n % 37 == 0) c.refs.push_back({fmt::format("topic/{}", n), RefKind::LocalBranch});
  return c;
}

}  // namespace

std::vector<CommitInfo> generated_history(std::size_t rows, std::size_t lines) {
  std::vector<CommitInfo> out;
  out.reserve(rows);
  for (std::size_t n = 0; n < rows; ++n) {
    // The first parent is the row `lines` further down: with lines = 6, row 0 points at row 6 and
    // row 1 at row 7, so the lines take turns row by row.
    std::vector<std::string> parents{generated_id(n + lines)};
    if (n % 9 == 0 && n + lines + 1 < rows + lines) parents.push_back(generated_id(n + lines + 1));
    out.push_back(generated_commit(n, std::move(parents)));
  }
  return out;
}

RepoSnapshot wide_history_snapshot() {
  RepoSnapshot s = sample_snapshot();
  // Taken out before the commit list is replaced, then given back to the new top row.
  std::vector<ChangedFile> newest_files = std::move(s.commits[0].changed_files);
  s.commits = generated_history(HISTORY_WINDOW, 50);
  using enum RefKind;
  s.commits[0].refs = {
      {"HEAD", Head},  {"main", LocalBranch},        {"origin/main", RemoteBranch},
      {"v0.5.0", Tag}, {"release/0.5", LocalBranch}, {"origin/release/0.5", RemoteBranch}};
  s.commits[2].refs = {{"feature/lumo-pipeline", LocalBranch},
                       {"origin/feature/lumo-pipeline", RemoteBranch},
                       {"v0.5.0-rc.2", Tag},
                       {"v0.5.0-rc.1", Tag}};
  s.commits[5].refs = {{"fix/scene-leak", LocalBranch}, {"origin/fix/scene-leak", RemoteBranch}};
  // Rows are an hour apart going back: row 5 gets the base time minus 18000 and "6 hours ago", and
  // every row from 23 on says "yesterday".
  for (std::size_t n = 0; n < s.commits.size(); ++n) {
    s.commits[n].time = 1719750000 - static_cast<int64_t>(n) * 3600;
    s.commits[n].relative_time = n == 0   ? "1 hour ago"
                                 : n < 23 ? fmt::format("{} hours ago", n + 1)
                                          : "yesterday";
  }
  s.commits[0].changed_files = std::move(newest_files);
  s.graph_width = layout_graph(s.commits).width;
  return s;
}

}  // namespace git_client
