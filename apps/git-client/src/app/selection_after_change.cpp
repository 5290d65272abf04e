/*
 * Keeps the change-list selection on a sensible file across a stage, unstage or discard.
 * acted_on_file is asked of the snapshot shown before the change and records the list holding the
 * file, its index and its path. selection_after_change is then asked of the snapshot loaded
 * afterwards, with that record.
 */
#include "app/selection_after_change.hpp"

#include <algorithm>
#include <array>

#include "workers/repository_state.hpp"

namespace git_client {
namespace {

std::optional<std::size_t> position_in(const RepoSnapshot& snapshot, ChangeArea area,
                                       const std::string& path) {
  const auto& list = files_in(snapshot, area);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].path_bytes() == path) return i;
  }
  return std::nullopt;
}

std::optional<ActedOnFile> found_in(const RepoSnapshot& shown, const std::string& path,
                                    std::initializer_list<ChangeArea> areas) {
  for (const ChangeArea area : areas) {
    if (const auto at = position_in(shown, area, path)) return ActedOnFile{area, *at, path};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ActedOnFile> acted_on_file(const RepoSnapshot& shown, const LocalChange& change) {
  using enum ChangeArea;
  if (const auto* c = std::get_if<change::StageFile>(&change)) {
    return found_in(shown, c->path, {Unstaged, Untracked, Staged});
  }
  if (const auto* c = std::get_if<change::UnstageFile>(&change)) {
    return found_in(shown, c->path, {Staged});
  }
  if (const auto* c = std::get_if<change::DiscardFile>(&change)) {
    return found_in(shown, c->path, {Unstaged, Untracked});
  }
  if (const auto* c = std::get_if<change::StageHunk>(&change)) {
    if (c->staged) return found_in(shown, c->path, {Staged});
    return found_in(shown, c->path, {Unstaged, Untracked});
  }
  if (const auto* c = std::get_if<change::DiscardHunk>(&change)) {
    return found_in(shown, c->path, {Unstaged});
  }
  return std::nullopt;
}

std::optional<SelectedChange> selection_after_change(const RepoSnapshot& now,
                                                     const ActedOnFile& acted) {
  if (const auto at = position_in(now, acted.area, acted.path)) {
    return SelectedChange{acted.area, *at};
  }
  const auto& list = files_in(now, acted.area);
  if (list.empty()) return std::nullopt;
  // Example: the file sat at index 4 of a list that now holds 3 files, so min(4, 2) selects index
  // 2, the last one.
  return SelectedChange{acted.area, std::min(acted.index, list.size() - 1)};
}

}  // namespace git_client
