#include "transport/remote_choice.hpp"

#include <algorithm>
#include <vector>

#include "common/config_entries.hpp"
#include "common/git_handles.hpp"
#include "common/text.hpp"

namespace git_client {

Result<std::string> choose_remote(git_repository* repo,
                                  const std::optional<std::string>& requested) {
  auto listed = configured_remote_names(repo);
  if (!listed) return fail(listed.error());
  std::vector<std::string> names;
  for (const auto& one : *listed) {
    // A name that is not UTF-8 could not be shown or requested; such remotes are left out.
    if (auto name = utf8_strict(one.c_str())) names.push_back(std::move(*name));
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
