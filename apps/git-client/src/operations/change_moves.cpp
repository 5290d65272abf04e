/*
 * Each move of a listed change is passed to the per-path index operations, first for one name and
 * then, for a rename, for the other; the first failure is returned and the other name is left
 * untouched.
 */
#include "operations/change_moves.hpp"

#include "operations/index_operations.hpp"

namespace git_client {

Status stage_change(const std::string& repo_path, const std::string& path,
                    const std::optional<std::string>& old_path) {
  // Returns the new name's status alone when it failed or when there is no old name.
  if (auto ok = stage_file(repo_path, path); !ok || !old_path) return ok;
  return stage_file(repo_path, *old_path);
}

Status unstage_change(const std::string& repo_path, const std::string& path,
                      const std::optional<std::string>& old_path) {
  if (auto ok = unstage_file(repo_path, path); !ok || !old_path) return ok;
  return unstage_file(repo_path, *old_path);
}

Status discard_change(const std::string& repo_path, const std::string& path,
                      const std::optional<std::string>& old_path) {
  // The old name first: should that fail, the new file still holds the content.
  if (old_path) {
    if (auto ok = discard_file(repo_path, *old_path); !ok) return ok;
  }
  return discard_file(repo_path, path);
}

}  // namespace git_client
