/*
 * Turns a partly typed path into the folders it can continue into, and the longest text those
 * folders all share, by reading the directory named before the last slash. A leading tilde is
 * replaced by HOME only for reading the disk; the returned strings keep the text as typed.
 */
#include "views/chooser/folder_completion.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace git_client {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string typed_path_on_disk(std::string_view typed) {
  if (typed == "~" || typed.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME leaves the tilde as typed.
    if (home && *home) return std::string(home) + std::string(typed.substr(1));
  }
  return std::string(typed);
}

FolderCompletion complete_folder(std::string_view typed) {
  FolderCompletion result{{}, std::string(typed)};
  const auto slash = typed.rfind('/');
  // Example: "projects/al" splits into the folder "projects/" and the start "al". With no slash,
  // the current directory is read and the results carry no prefix.
  const std::string_view folder = slash == std::string_view::npos ? "" : typed.substr(0, slash + 1);
  const std::string_view start = typed.substr(folder.size());
  const bool hidden = start.starts_with('.');

  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(typed_path_on_disk(folder)),
                            fs::directory_options::skip_permission_denied, error);
  // Any listing error, such as a missing folder, ends the loop quietly and leaves the typed text
  // as the result.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(start) || (name.starts_with('.') && !hidden)) continue;
    std::error_code type_error;
    if (!it->is_directory(type_error)) continue;  // follows links to folders
    names.push_back(name);
    // The limit counts folders in the order the directory yields them, before sorting.
    if (names.size() == FOLDER_COMPLETION_LIMIT) break;
  }
  if (names.empty()) return result;
  std::sort(names.begin(), names.end());

  std::string common = names.front();
  for (const auto& name : names) {
    const auto [a, b] = std::mismatch(common.begin(), common.end(), name.begin(), name.end());
    common.erase(a, common.end());
  }
  // Example: "alpha" and "alpine" cut the common start to "alp". A lone match gets its "/" so that
  // Tab enters it.
  result.common = std::string(folder) + common + (names.size() == 1 ? "/" : "");
  for (const auto& name : names) result.folders.push_back(std::string(folder) + name + "/");
  return result;
}

}  // namespace git_client
