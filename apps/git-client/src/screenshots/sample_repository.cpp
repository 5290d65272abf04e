/*
 * Builds a complete, hard-coded RepoSnapshot for screenshots and demos. It holds working-tree
 * changes in all three areas with a parsed diff for each, an eight-commit history with one merge,
 * and branches, tags, stashes and remotes. Small helpers turn literal arguments into ChangedFile,
 * CommitInfo and BranchInfo values. add_diff parses each sample patch into the snapshot's diff map
 * under the file's path and area. The graph width is computed last from the finished commit list,
 * so any change to the commits must come before that call.
 */
#include "screenshots/sample_repository.hpp"

#include "diff/highlight.hpp"
#include "repository/graph_layout.hpp"
#include "screenshots/sample_diffs.hpp"

namespace git_client {
namespace {

struct Person {
  const char* name;
  const char* email;
};
// Fixed authors for the sample commits; the first one also becomes the snapshot's user.
constexpr Person person_a{"Maren Holt", "maren.holt@example.org"};
constexpr Person person_b{"Tomas Lind", "tomas.lind@example.org"};
constexpr Person person_c{"Ines Varga", "ines.varga@example.org"};

// Builds a change with every optional member empty; a rename sets its old path afterwards, as the
// staged device.rs entry does.
ChangedFile change(const char* path, ChangeArea area, ChangeKind kind, uint32_t added,
                   uint32_t deleted) {
  return ChangedFile{path, std::nullopt, added, deleted, area, kind, std::nullopt, std::nullopt};
}

// Returns the text after the last slash, or the whole path when there is none:
// "src/render/scene.rs" gives "scene.rs", and "Cargo.toml" stays as it is.
std::string file_name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Parses one file's patch and stores it under the key (path, staged), so untracked files share the
// not-staged side; a second diff for the same key replaces the first. The language is picked from
// the bare file name, and the old path is copied in after parsing so a rename's diff keeps its
// origin.
void add_diff(RepoSnapshot& s, const ChangedFile& file, const char* patch) {
  DiffModel model = parse_unified_diff(file.path, language_for_path(file_name_of(file.path)), patch);
  model.old_path = file.old_path;
  s.diffs.insert_or_assign(DiffKey{file.path, file.area == ChangeArea::Staged}, std::move(model));
}

// Copies literal commit fields into a CommitInfo; parents are given first parent first, and the
// history graph lays out their edges in that order.
CommitInfo commit(const char* id, const char* summary, const char* body, const Person& author,
                  int64_t time, const char* relative, std::vector<std::string> parents,
                  std::vector<RefLabel> refs) {
  CommitInfo c;
  c.id = id;
  c.summary = summary;
  c.body = body;
  c.author_name = author.name;
  c.author_email = author.email;
  c.relative_time = relative;
  c.parents = std::move(parents);
  c.refs = std::move(refs);
  c.time = time;
  return c;
}

// Takes the upstream before the target but builds BranchInfo with the target second, so the
// argument order and the field order differ.
BranchInfo branch(const char* name, std::optional<std::string> upstream, const char* target,
                  uint32_t ahead, uint32_t behind, bool is_head, bool is_remote) {
  return BranchInfo{name, target, std::move(upstream), ahead, behind, is_head, is_remote};
}

}  // namespace

RepoSnapshot sample_snapshot() {
  RepoSnapshot s;
  s.name = "renderer";
  s.head = "main";
  s.workdir = "/var/workspace/renderer";
  s.user_name = person_a.name;
  s.user_email = person_a.email;

  using enum ChangeArea;
  // The only rename: it is built as a staged change and then given the path it was renamed from.
  ChangedFile device = change("src/gpu/device.rs", Staged, ChangeKind::Renamed, 3, 3);
  device.old_path = "src/gpu/adapter.rs";
  s.staged = {
      change("src/render/scene.rs", Staged, ChangeKind::Modified, 24, 6),
      change("src/render/pipeline.rs", Staged, ChangeKind::Added, 58, 0),
      device,
  };
  s.unstaged = {
      change("src/app.rs", Unstaged, ChangeKind::Modified, 11, 4),
      change("Cargo.toml", Unstaged, ChangeKind::Modified, 2, 1),
      change("src/legacy/blit.rs", Unstaged, ChangeKind::Deleted, 0, 41),
  };
  s.untracked = {
      change("docs/rendering.md", Untracked, ChangeKind::Untracked, 92, 0),
      change("src/render/shaders/blur.wgsl", Untracked, ChangeKind::Untracked, 37, 0),
  };
  // Holds one patch per changed file, in the order staged, unstaged, untracked as listed above.
  // The loop below pairs patches with files by position, so both lists must keep the same order
  // and count.
  const char* patches[] = {sample_diffs::scene_rs,  sample_diffs::pipeline_rs,
                           sample_diffs::device_rs, sample_diffs::app_rs,
                           sample_diffs::cargo_toml, sample_diffs::blit_rs,
                           sample_diffs::rendering_md, sample_diffs::blur_wgsl};
  size_t next = 0;
  for (const auto* list : {&s.staged, &s.unstaged, &s.untracked}) {
    for (const auto& file : *list) add_diff(s, file, patches[next++]);
  }

  using enum RefKind;
  // Newest first. Row 0 merges rows 2 and 1, and rows 2 and 3 both have row 4 as parent, so the
  // two lines rejoin there.
  s.commits = {
      commit("a1b2c3d", "Merge branch 'feature/lumo-pipeline'",
             "Bring the new render pipeline onto main.\n\n"
             "The legacy blit path is replaced by a compute-driven blur\n"
             "and a reusable bind-group cache.",
             person_a, 1719750000, "2 hours ago", {"b2c3d4e", "9f8e7d6"},
             {{"HEAD", Head}, {"main", LocalBranch}}),
      commit("9f8e7d6", "Add compute blur pass",
             "Separable Gaussian blur written in WGSL,\n"
             "driven from a compute pipeline.",
             person_b, 1719739000, "5 hours ago", {"3a2b1c0"},
             {{"feature/lumo-pipeline", LocalBranch}}),
      commit("b2c3d4e", "Cache bind groups per material", "", person_a, 1719660000, "yesterday",
             {"7d6e5f4"}, {}),
      commit("3a2b1c0", "Sketch the pipeline builder", "", person_b, 1719655000, "yesterday",
             {"7d6e5f4"}, {{"origin/feature/lumo-pipeline", RemoteBranch}}),
      commit("7d6e5f4", "Release 0.4.0 \xE2\x80\x94 quill migration",
             "Cut scene encoding over to quill 0.9.", person_a, 1719570000, "2 days ago",
             {"5c4b3a2"}, {{"origin/main", RemoteBranch}, {"v0.4.0", Tag}}),
      commit("5c4b3a2", "Fix scene memory leak on resize",
             "The encoded scene was not reset between frames\n"
             "when the surface was reconfigured.",
             person_c, 1719480000, "3 days ago", {"2c3d4e5"}, {{"fix/scene-leak", LocalBranch}}),
      commit("2c3d4e5", "Hotfix: text shaping advance", "", person_c, 1719400000, "4 days ago",
             {"8a9b0c1"}, {{"v0.3.2", Tag}}),
      commit("8a9b0c1", "Initial renderer skeleton", "First commit. Window, surface, clear color.",
             person_a, 1719000000, "1 week ago", {}, {{"v0.3.0", Tag}}),
  };
  s.commits[0].changed_files = {change("src/render/pipeline.rs", Staged, ChangeKind::Added, 58, 0)};

  // The ahead and behind counts are fixed numbers, not computed from the commits.
  s.branches = {
      branch("main", "origin/main", "a1b2c3d", 2, 0, true, false),
      branch("feature/lumo-pipeline", "origin/feature/lumo-pipeline", "9f8e7d6", 4, 1, false,
             false),
      branch("fix/scene-leak", std::nullopt, "5c4b3a2", 1, 0, false, false),
      branch("origin/main", std::nullopt, "7d6e5f4", 0, 0, false, true),
      branch("origin/feature/lumo-pipeline", std::nullopt, "3a2b1c0", 0, 0, false, true),
  };
  // The v0.4.0 message reuses the summary of commits[4], the commit it targets, so reordering the
  // commits changes the message.
  s.tags = {
      TagInfo{"v0.4.0", "7d6e5f4", s.commits[4].summary},
      TagInfo{"v0.3.2", "2c3d4e5", "Hotfix: text shaping"},
      TagInfo{"v0.3.0", "8a9b0c1", std::nullopt},
  };
  s.stashes = {
      StashInfo{"WIP on main: experiment with msaa", "main", 0},
      StashInfo{"WIP on feature/lumo-pipeline: bind group cache", "feature/lumo-pipeline", 1},
  };
  s.remotes = {
      RemoteInfo{"origin", "git@code.example.org:lumo/renderer.git"},
      RemoteInfo{"upstream", "https://code.example.org/lumo-upstream/renderer.git"},
  };
  // Runs the layout again only for its width, once the commit list is final.
  s.graph_width = layout_graph(s.commits).width;
  return s;
}

}  // namespace git_client
