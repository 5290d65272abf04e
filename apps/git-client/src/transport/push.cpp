#include "transport/push.hpp"

#include <exception>

#include "common/git_handles.hpp"
#include "common/repository_open.hpp"
#include "transport/network_call.hpp"
#include "transport/remote_choice.hpp"
#include "transport/transfer_callbacks.hpp"

namespace git_client {
namespace {

// Filled by the push-update-reference callback: libgit2 only learns that the callback failed,
// so the refusal itself travels beside the push.
struct PushReport {
  std::optional<Error> rejection;
};

int on_push_update_reference(const char* refname, const char* status, void* payload) noexcept {
  if (status == nullptr) return 0;
  try {
    auto* report = static_cast<PushReport*>(payload);
    std::string text = "remote rejected ";
    text += refname != nullptr ? refname : "";
    text += ": ";
    text += status;
    git_error_set_str(GIT_ERROR_NONE, text.c_str());
    report->rejection = Error(std::move(text));
  } catch (...) {
    // Out of memory while describing the refusal: the push still fails with libgit2's text.
  }
  return -1;
}

}  // namespace

Status push_branch(const std::string& path, const std::optional<std::string>& requested_remote) {
  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());

  git_reference* raw_head = nullptr;
  if (int rc = git_repository_head(&raw_head, repo->get()); rc < 0) {
    return fail_git("no HEAD to push", rc);
  }
  ReferencePtr head(raw_head);
  if (!git_reference_is_branch(head.get())) return fail("not on a branch — cannot push");
  const std::string name = git_reference_shorthand(head.get());

  auto remote_name = choose_remote(repo->get(), requested_remote);
  if (!remote_name) return fail(remote_name.error());
  auto remote = lookup_remote(repo->get(), *remote_name);
  if (!remote) return fail(remote.error());

  PushReport report;
  git_push_options options = GIT_PUSH_OPTIONS_INIT;
  watch_transfer(options.callbacks);
  options.callbacks.push_update_reference = on_push_update_reference;
  options.callbacks.payload = &report;

  std::string refspec = "refs/heads/" + name + ":refs/heads/" + name;
  char* refspec_ptr = refspec.data();
  git_strarray refspecs{&refspec_ptr, 1};

  const std::string context = "git push " + *remote_name + " " + name;
  auto entered = enter_network_call(repo->get(), context);
  if (!entered) return fail(entered.error());
  if (int rc = git_remote_push(remote->get(), &refspecs, &options); rc < 0) {
    if (report.rejection) return fail(Error::wrap(context, *report.rejection));
    return fail_git(context, rc);
  }
  return {};
}

}  // namespace git_client
