/*
 * Keeps the list of recently opened repository roots in a JSON document. Reading, writing and
 * adding all apply one rule: a root must be non-empty, start with '/' and fit RECENT_PATH_LIMIT.
 * Only its first mention is kept, and at most RECENT_REPOSITORIES_LIMIT roots are kept. Adding
 * puts the new root in front and then cleans, which drops its older mention.
 */
#include "settings/recent_repositories.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace git_client {
namespace {

constexpr const char* RECENT_KEY = "recent_repositories";

bool acceptable(const std::string& root) {
  return !root.empty() && root.front() == '/' && root.size() <= RECENT_PATH_LIMIT;
}

std::vector<std::string> cleaned(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const auto& root : roots) {
    // The limit is checked before each item, so the scan stops once enough roots are kept, however
    // long the input is.
    if (out.size() == RECENT_REPOSITORIES_LIMIT) break;
    if (!acceptable(root) || std::find(out.begin(), out.end(), root) != out.end()) continue;
    out.push_back(root);
  }
  return out;
}

}  // namespace

std::vector<std::string> read_recent_repositories(const nlohmann::json& document) {
  if (!document.is_object()) return {};
  const auto it = document.find(RECENT_KEY);
  if (it == document.end() || !it->is_array()) return {};
  std::vector<std::string> roots;
  for (const auto& item : *it) {
    if (roots.size() == RECENT_REPOSITORIES_LIMIT) break;
    if (!item.is_string()) continue;
    const auto& root = item.get_ref<const std::string&>();
    if (!acceptable(root) || std::find(roots.begin(), roots.end(), root) != roots.end()) continue;
    roots.push_back(root);
  }
  return roots;
}

void write_recent_repositories(nlohmann::json& document, const std::vector<std::string>& roots) {
  // A non-object document is replaced; an object keeps its other keys.
  if (!document.is_object()) document = nlohmann::json::object();
  document[RECENT_KEY] = cleaned(roots);
}

std::vector<std::string> with_recent_repository(const std::vector<std::string>& roots,
                                                const std::string& root) {
  // Example: opening r5 on [r11, r10, ..., r2] gives [r5, r11, ..., r5, ..., r2], and cleaning
  // drops the later r5.
  std::vector<std::string> out{root};
  out.insert(out.end(), roots.begin(), roots.end());
  return cleaned(out);
}

std::vector<RecentRepository> recent_repositories_on_disk(const std::vector<std::string>& roots) {
  std::vector<RecentRepository> out;
  for (const auto& root : roots) {
    std::error_code error;
    // With the error_code overload a failed check returns false instead of throwing, so an
    // unreadable path is listed as missing.
    const bool present = std::filesystem::exists(std::filesystem::path(root) / ".git", error);
    out.push_back({root, !present});
  }
  return out;
}

}  // namespace git_client
