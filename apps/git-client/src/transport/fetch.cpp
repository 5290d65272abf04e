#include "transport/fetch.hpp"

#include <vector>

#include "common/git_handles.hpp"
#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "transport/remote_choice.hpp"
#include "transport/smart/transport_context.hpp"
#include "transport/transport_registration.hpp"

namespace git_client {

Result<std::string> fetch_remote(const std::string& path,
                                 const std::optional<std::string>& requested_remote) {
  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());
  auto name = choose_remote(repo->get(), requested_remote);
  if (!name) return fail(name.error());

  git_remote* raw_remote = nullptr;
  if (int rc = git_remote_lookup(&raw_remote, repo->get(), name->c_str()); rc < 0) {
    return fail_git(rc);
  }
  RemotePtr remote(raw_remote);

  GitStrArray configured;
  if (int rc = git_remote_get_fetch_refspecs(configured.get(), remote.get()); rc < 0) {
    return fail_git(rc);
  }
  std::vector<std::string> refspecs;
  for (size_t i = 0; i < configured.size(); ++i) {
    if (auto spec = utf8_strict(configured[i])) refspecs.push_back(std::move(*spec));
  }
  std::vector<char*> refspec_ptrs;
  for (auto& spec : refspecs) refspec_ptrs.push_back(spec.data());
  git_strarray refspec_array{refspec_ptrs.data(), refspec_ptrs.size()};

  git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
  const std::string context = "git fetch " + *name;
  git_config* raw_config = nullptr;
  if (int rc = git_repository_config(&raw_config, repo->get()); rc < 0) return fail_git(rc);
  ConfigPtr config(raw_config);
  if (auto registered = register_transports(); !registered) {
    return fail(Error::wrap(context, git_error_with_class(registered.error(), 0, -1)));
  }
  const TransportContextGuard entered = TransportContext::enter(std::move(config));
  if (int rc = git_remote_fetch(remote.get(), &refspec_array, &options, nullptr); rc < 0) {
    return fail_git(context, rc);
  }
  return *name;
}

}  // namespace git_client
