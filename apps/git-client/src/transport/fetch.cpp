/*
 * Fetches one remote through libgit2 using only the fetch refspecs configured for it. The
 * repository is opened, the remote chosen and looked up, and its refspecs copied before the
 * network call is entered. TransferDeadline receives libgit2's progress callbacks through the
 * payload pointer.
 */
#include "transport/fetch.hpp"

#include <vector>

#include "common/git_handles.hpp"
#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "transport/network_call.hpp"
#include "transport/remote_choice.hpp"

namespace git_client {

Result<std::string> fetch_remote(const std::string& path,
                                 const std::optional<std::string>& requested_remote) {
  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());
  auto name = choose_remote(repo->get(), requested_remote);
  if (!name) return fail(name.error());

  auto remote = lookup_remote(repo->get(), *name);
  if (!remote) return fail(remote.error());

  GitStrArray configured;
  if (int rc = git_remote_get_fetch_refspecs(configured.get(), remote->get()); rc < 0) {
    return fail_git(rc);
  }
  std::vector<std::string> refspecs;
  // Refspecs that are not valid UTF-8 are skipped rather than failing the fetch.
  for (size_t i = 0; i < configured.size(); ++i) {
    if (auto spec = utf8_strict(configured[i])) refspecs.push_back(std::move(*spec));
  }
  // refspec_ptrs points into refspecs, so refspecs must not grow after this, and both must outlive
  // git_remote_fetch.
  std::vector<char*> refspec_ptrs;
  for (auto& spec : refspecs) refspec_ptrs.push_back(spec.data());
  git_strarray refspec_array{refspec_ptrs.data(), refspec_ptrs.size()};

  TransferDeadline deadline;
  git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
  options.callbacks.transfer_progress = TransferDeadline::on_transfer;
  options.callbacks.sideband_progress = TransferDeadline::on_sideband;
  options.callbacks.payload = &deadline;
  const std::string context = "git fetch " + *name;
  auto entered = enter_network_call(repo->get(), context);
  if (!entered) return fail(entered.error());
  // Only failures from here on carry the "git fetch {name}" context; earlier ones are returned as
  // they are.
  if (int rc = git_remote_fetch(remote->get(), &refspec_array, &options, nullptr); rc < 0) {
    return fail_git(context, rc);
  }
  return *name;
}

}  // namespace git_client
