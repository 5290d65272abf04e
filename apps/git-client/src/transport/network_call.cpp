#include "transport/network_call.hpp"

#include "transport/transport_registration.hpp"

namespace git_client {

Result<RemotePtr> lookup_remote(git_repository* repo, const std::string& name) {
  git_remote* raw = nullptr;
  if (int rc = git_remote_lookup(&raw, repo, name.c_str()); rc < 0) return fail_git(rc);
  return RemotePtr(raw);
}

Result<TransportContextGuard> enter_network_call(git_repository* repo, const std::string& context) {
  git_config* raw_config = nullptr;
  if (int rc = git_repository_config(&raw_config, repo); rc < 0) return fail_git(rc);
  ConfigPtr config(raw_config);
  if (auto registered = register_transports(); !registered) {
    return fail(Error::wrap(context, git_error_with_class(registered.error(), 0, -1)));
  }
  return TransportContext::enter(std::move(config));
}

}  // namespace git_client
