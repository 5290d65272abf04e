/*
 * Gives transfers without a clock of their own an operation deadline that is checked from
 * libgit2's progress callbacks, and prepares a repository for network work. A TransferDeadline
 * starts its clock when it is constructed, so it should be built right before the transfer begins.
 * Its static callbacks cast the payload back and call check. enter_network_call reads the
 * repository configuration, registers the transports, and then hands that configuration to
 * TransportContext::enter.
 */
#include "transport/network_call.hpp"

#include "smart_transport/transfer_limits.hpp"
#include "transport/transfer_callbacks.hpp"
#include "transport/transport_registration.hpp"

namespace git_client {

TransferDeadline::TransferDeadline() : limit_(transfer_limits().operation) {
  // The clock starts here, at construction, and not when libgit2 first calls back.
  deadline_ = std::chrono::steady_clock::now() + limit_;
}

int TransferDeadline::check() const noexcept {
  // Cancellation is checked first, so a cancelled transfer returns stop_if_cancelled's code and
  // not the timeout's -1.
  if (int stop = stop_if_cancelled(); stop != 0) return stop;
  if (std::chrono::steady_clock::now() < deadline_) return 0;
  // Building the message can throw while the function is noexcept, so a failure falls back to
  // fixed text. duration_cast truncates: a 90000 ms limit reads "90 s", and a 1500 ms limit reads
  // "1 s".
  try {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
    const std::string text = "the transfer took longer than " + std::to_string(seconds) + " s";
    git_error_set_str(GIT_ERROR_NET, text.c_str());
  } catch (...) {
    git_error_set_str(GIT_ERROR_NET, "the transfer took too long");
  }
  return -1;
}

int TransferDeadline::on_transfer(const git_indexer_progress* stats, void* payload) noexcept {
  // Progress is published before the check, so the last counts are shown even on the call that
  // times out.
  publish_fetch_progress(stats);
  return static_cast<const TransferDeadline*>(payload)->check();
}

int TransferDeadline::on_sideband(const char*, int, void* payload) noexcept {
  return static_cast<const TransferDeadline*>(payload)->check();
}

Result<RemotePtr> lookup_remote(git_repository* repo, const std::string& name) {
  git_remote* raw = nullptr;
  if (int rc = git_remote_lookup(&raw, repo, name.c_str()); rc < 0) return fail_git(rc);
  return RemotePtr(raw);
}

Result<TransportContextGuard> enter_network_call(git_repository* repo, const std::string& context) {
  git_config* raw_config = nullptr;
  if (int rc = git_repository_config(&raw_config, repo); rc < 0) return fail_git(rc);
  ConfigPtr config(raw_config);
  // On a failed registration the configuration handle is released when this function returns, and
  // no context is entered.
  if (auto registered = register_transports(); !registered) {
    return fail(Error::wrap(context, git_error_with_class(registered.error(), 0, -1)));
  }
  return TransportContext::enter(std::move(config));
}

}  // namespace git_client
