#include "transport/remote_choice.hpp"

#include <algorithm>
#include <vector>

#include "common/git_handles.hpp"
#include "common/text.hpp"

namespace git_client {

Result<std::string> choose_remote(git_repository* repo,
                                  const std::optional<std::string>& requested) {
  GitStrArray listed;
  if (int rc = git_remote_list(listed.get(), repo); rc < 0) return fail_git(rc);
  std::vector<std::string> names;
  for (size_t i = 0; i < listed.size(); ++i) {
    // A name that is not UTF-8 could not be shown or requested; such remotes are left out.
    if (auto name = utf8_strict(listed[i])) names.push_back(std::move(*name));
  }
  auto has = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (requested) {
    if (has(*requested)) return *requested;
    return fail("no remote named " + *requested);
  }
  if (has("origin")) return std::string("origin");
  if (!names.empty()) return names.front();
  return fail("no remotes configured");
}

}  // namespace git_client
