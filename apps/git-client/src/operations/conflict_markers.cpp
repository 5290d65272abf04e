/*
 * Tells whether a working-tree file still holds conflict-marker lines, opening the repository,
 * checking the path and then reading the file through a memory map.
 */
#include "operations/conflict_markers.hpp"

#include <git2.h>
#include <sys/stat.h>

#include <charconv>
#include <cstring>

#include "common/mapped_file.hpp"
#include "common/repository_open.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

Result<bool> has_conflict_markers(const std::string& repo_path, const std::string& path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  if (auto ok = check_tree_path(path); !ok) return fail(ok.error());
  const auto file = workdir_file(repo->get(), path);
  // A path with no working-tree file answers false instead of failing.
  if (!file) return false;
  // Only a regular file is read: a FIFO would block, and a link's target is not the file.
  struct stat st {};
  if (::lstat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The marker length comes from the path's attributes, so a file with a longer
  // conflict-marker-size is matched at that length.
  const auto size = conflict_marker_size(repo->get(), path);
  if (!size) return fail(size.error());
  const auto mapped = MappedFile::open(*file);
  // A file that cannot be mapped answers false, as does text that merges as binary.
  if (!mapped) return false;
  const std::string_view text(reinterpret_cast<const char*>(mapped->data()), mapped->size());
  if (merges_as_binary(text)) return false;
  return has_conflict_marker_line(text, *size);
}

}  // namespace git_client
