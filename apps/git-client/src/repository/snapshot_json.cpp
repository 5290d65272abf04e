/*
 * Builds ordered JSON objects from snapshots, diff models and graph layouts, with keys inserted in
 * the order written here, which is the order the output keeps. Small helpers do the shared work:
 * optional_json turns an empty optional into null, and list_json maps a vector through a converter
 * into an array. changed_file_json and commit_json are the converters for the nested lists.
 * to_json of a snapshot calls to_json of a diff model for each stored diff. Enumerations are
 * written through the name functions of snapshot_types, so their texts come from one place.
 */
#include "repository/snapshot_json.hpp"

#include <nlohmann/json.hpp>

namespace git_client {
namespace {

using Json = nlohmann::ordered_json;

// An empty optional becomes an explicit null rather than a missing member, so every object of a
// kind carries the same keys; a present value goes through nlohmann's own conversion of T.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// `old_path` is null unless the file was renamed; area and kind are written as text, e.g. Unstaged
// and Modified give "unstaged" and "Modified".
Json changed_file_json(const ChangedFile& f) {
  return Json{{"path", f.path},
              {"old_path", optional_json(f.old_path)},
              {"additions", f.additions},
              {"deletions", f.deletions},
              {"area", change_area_name(f.area)},
              {"kind", change_kind_name(f.kind)}};
}

// Converts each element in vector order; an empty vector gives an empty array, never null.
template <class T, class F>
Json list_json(const std::vector<T>& items, F&& convert) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(convert(item));
  return out;
}

// `parents` goes through nlohmann's vector conversion as a plain array of id strings; a shallow
// boundary commit has an empty array there and `shallow_boundary` true.
Json commit_json(const CommitInfo& c) {
  return Json{{"id", c.id},
              {"summary", c.summary},
              {"body", c.body},
              {"author_name", c.author_name},
              {"author_email", c.author_email},
              {"relative_time", c.relative_time},
              {"parents", c.parents},
              {"shallow_boundary", c.shallow_boundary},
              {"refs", list_json(c.refs,
                                 [](const RefLabel& r) {
                                   // A reference kind is written by its variant name, e.g.
                                   // RefKind::RemoteBranch gives "RemoteBranch".
                                   return Json{{"name", r.name}, {"kind", ref_kind_name(r.kind)}};
                                 })},
              {"changed_files", list_json(c.changed_files, changed_file_json)},
              {"time", c.time},
              {"lane", c.lane}};
}

}  // namespace

// Lines and hunks are written as two parallel arrays in the model's own order, each element an
// object of its fields; a line's missing old or new number becomes null.
Json to_json(const DiffModel& m) {
  Json lines = Json::array();
  for (const auto& l : m.lines) {
    lines.push_back(Json{{"text", l.text},
                         {"old_line", optional_json(l.old_line)},
                         {"new_line", optional_json(l.new_line)},
                         {"hunk", l.hunk},
                         {"kind", diff_line_kind_name(l.kind)}});
  }
  Json hunks = Json::array();
  for (const auto& h : m.hunks) {
    hunks.push_back(Json{{"heading", h.heading},
                         {"line_start", h.line_start},
                         {"line_end", h.line_end},
                         {"old_start", h.old_start},
                         {"new_start", h.new_start}});
  }
  // `too_large_bytes` is null when the model has no size limit to report.
  return Json{{"path", m.path},
              {"language", m.language},
              {"lines", lines},
              {"hunks", hunks},
              {"old_path", optional_json(m.old_path)},
              {"is_new", m.is_new},
              {"is_deleted", m.is_deleted},
              {"is_binary", m.is_binary},
              {"too_large_bytes", optional_json(m.too_large_bytes)}};
}

// The diff map is flattened into an array. std::map iterates in DiffKey order, path first and then
// `staged` with false before true, so {"a.c", false} comes before {"a.c", true}, which comes
// before {"b.c", false}.
Json to_json(const RepoSnapshot& s) {
  Json diffs = Json::array();
  for (const auto& [key, model] : s.diffs) {
    diffs.push_back(Json{{"path", key.path}, {"staged", key.staged}, {"model", to_json(model)}});
  }
  // Change lists, commits and the other collections keep the order they have in the snapshot; no
  // sorting happens here.
  return Json{
      {"name", s.name},
      {"head", s.head},
      {"workdir", s.workdir},
      {"staged", list_json(s.staged, changed_file_json)},
      {"unstaged", list_json(s.unstaged, changed_file_json)},
      {"untracked", list_json(s.untracked, changed_file_json)},
      {"commits", list_json(s.commits, commit_json)},
      {"branches", list_json(s.branches,
                             [](const BranchInfo& b) {
                               // `upstream` is null for a branch that has none.
                               return Json{{"name", b.name},
                                           {"target", b.target},
                                           {"upstream", optional_json(b.upstream)},
                                           {"ahead", b.ahead},
                                           {"behind", b.behind},
                                           {"is_head", b.is_head},
                                           {"is_remote", b.is_remote}};
                             })},
      {"tags", list_json(s.tags,
                         [](const TagInfo& t) {
                           // `message` is null when the tag carries none.
                           return Json{{"name", t.name},
                                       {"target", t.target},
                                       {"message", optional_json(t.message)}};
                         })},
      {"stashes",
       list_json(s.stashes,
                 [](const StashInfo& st) {
                   return Json{{"message", st.message}, {"branch", st.branch}, {"index", st.index}};
                 })},
      {"remotes", list_json(s.remotes,
                            [](const RemoteInfo& r) {
                              // The url is written exactly as the snapshot holds it.
                              return Json{{"name", r.name}, {"url", r.url}};
                            })},
      {"user_name", s.user_name},
      {"user_email", s.user_email},
      {"graph_width", s.graph_width},
      {"diffs", diffs}};
}

// Each edge joins a row and lane to its parent's row and lane, written in the layout's edge order.
Json to_json(const GraphLayout& layout) {
  Json edges = Json::array();
  for (const auto& e : layout.edges) {
    edges.push_back(Json{{"row", e.row},
                         {"lane", e.lane},
                         {"parent_row", e.parent_row},
                         {"parent_lane", e.parent_lane}});
  }
  return Json{{"lane_of_row", layout.lane_of_row}, {"edges", edges}, {"width", layout.width}};
}

}  // namespace git_client
