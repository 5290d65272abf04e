/*
 * Turns the snapshot enumerations into their serialized, variant, badge and conflict texts, and
 * turns an area name back into its value. It also implements the lookups of RepoSnapshot and the
 * stash branch parser. The table functions index a static array by the enumeration's underlying
 * value, so each array's order must match its enumeration's declaration order. find_change and
 * find_commit scan their vectors linearly, while find_diff uses the ordered map.
 */
#include "repository/snapshot.hpp"

#include <algorithm>

namespace git_client {

const char* change_area_name(ChangeArea area) {
  switch (area) {
    case ChangeArea::Staged:
      return "staged";
    case ChangeArea::Unstaged:
      return "unstaged";
    case ChangeArea::Untracked:
      return "untracked";
  }
  // Reached only for a value outside the three enumerators, which then reads as "unstaged".
  return "unstaged";
}

// Inverse of change_area_name, matching exactly and with case: "staged" gives Staged, but "Staged"
// or "" gives nullopt.
std::optional<ChangeArea> change_area_from_name(std::string_view name) {
  if (name == "staged") return ChangeArea::Staged;
  if (name == "unstaged") return ChangeArea::Unstaged;
  if (name == "untracked") return ChangeArea::Untracked;
  return std::nullopt;
}

// The position in the array is the enumerator's value (Untracked = 4 gives "Untracked"), so a new
// variant needs its name at the same position.
const char* change_kind_name(ChangeKind kind) {
  static constexpr const char* names[] = {"Added",     "Modified",   "Deleted",    "Renamed",
                                          "Untracked", "Conflicted", "TypeChanged"};
  return names[static_cast<size_t>(kind)];
}

const char* conflict_kind_text(ConflictKind kind) {
  // ConflictKind::None maps to the empty string.
  static constexpr const char* texts[] = {"",
                                          "both modified",
                                          "both added",
                                          "both deleted",
                                          "added by us",
                                          "added by them",
                                          "deleted by us",
                                          "deleted by them"};
  return texts[static_cast<size_t>(kind)];
}

const char* change_kind_badge(ChangeKind kind) {
  // The seventh badge, "T", is for TypeChanged (value 6).
  static constexpr const char* badges[] = {"A", "M", "D", "R", "?", "!", "T"};
  return badges[static_cast<size_t>(kind)];
}

const char* ref_kind_name(RefKind kind) {
  static constexpr const char* names[] = {"Head", "LocalBranch", "RemoteBranch", "Tag"};
  return names[static_cast<size_t>(kind)];
}

const char* diff_line_kind_name(DiffLineKind kind) {
  // Indexed by DiffLineKind's underlying value, so these names follow that enumeration's order.
  static constexpr const char* names[] = {"Context", "Added", "Removed", "HunkHeader", "Meta"};
  return names[static_cast<size_t>(kind)];
}

const ChangedFile* RepoSnapshot::find_change(ChangeArea area, std::string_view path) const {
  // Any area other than Staged or Unstaged searches the untracked list.
  const auto& list = area == ChangeArea::Staged     ? staged
                     : area == ChangeArea::Unstaged ? unstaged
                                                    : untracked;
  for (const auto& f : list) {
    // Matches the display path, not path_bytes, and returns the first match; nullptr when none
    // matches.
    if (f.path == path) return &f;
  }
  return nullptr;
}

const CommitInfo* RepoSnapshot::find_commit(std::string_view id) const {
  for (const auto& c : commits) {
    // Only commits loaded into the snapshot are searched, and ids compare as whole strings, so an
    // abbreviated id finds nothing.
    if (c.id == id) return &c;
  }
  return nullptr;
}

const DiffModel* RepoSnapshot::find_diff(const DiffKey& key) const {
  auto it = diffs.find(key);
  return it == diffs.end() ? nullptr : &it->second;
}

size_t RepoSnapshot::files_to_commit() const {
  // The staged list is HEAD against the index, one entry per file a commit of it records (a
  // rename once); an unresolved conflict leaves nothing to record, as the index makes no tree.
  const bool conflicted = std::ranges::any_of(
      staged, [](const ChangedFile& file) { return file.kind == ChangeKind::Conflicted; });
  // For example, three staged entries give 3, but if one of them is Conflicted the result is 0.
  return conflicted ? 0 : staged.size();
}

// "WIP on main: 1a2b3c subject" gives "main"; without a ':' the whole rest is returned; a message
// not starting with "WIP on " gives "".
std::string stash_branch_from_message(std::string_view message) {
  constexpr std::string_view prefix = "WIP on ";
  if (!message.starts_with(prefix)) return {};
  message.remove_prefix(prefix.size());
  return std::string(message.substr(0, message.find(':')));
}

}  // namespace git_client
