#include "transport/push.hpp"

#include <exception>
#include <vector>

#include "common/git_handles.hpp"
#include "common/guarded.hpp"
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
  std::string status;       // the server's reason for the refusal ("pre-receive hook declined")
  std::string server_text;  // the tail of what the server's hooks printed (sideband)
  TransferDeadline deadline;
};

int on_push_transfer(unsigned int current, unsigned int total, size_t bytes,
                     void* payload) noexcept {
  publish_push_progress(current, total, bytes);
  return static_cast<PushReport*>(payload)->deadline.check();
}

int on_pack_progress(int, uint32_t, uint32_t, void* payload) noexcept {
  return static_cast<PushReport*>(payload)->deadline.check();
}

// Keeps the last lines the server printed: a hook's explanation comes at its end.
constexpr size_t SERVER_TEXT_KEPT = 4096;

int on_sideband(const char* text, int length, void* payload) noexcept {
  auto* report = static_cast<PushReport*>(payload);
  if (text == nullptr || length <= 0) return report->deadline.check();
  // Out of memory: the push goes on without the server's words.
  guarded(
      [&] {
        auto& kept = report->server_text;
        kept.append(text, static_cast<size_t>(length));
        if (kept.size() > SERVER_TEXT_KEPT) kept.erase(0, kept.size() - SERVER_TEXT_KEPT);
      },
      [](const char*) noexcept {});
  return report->deadline.check();
}

// The last `count` non-empty lines of what the server printed, joined by " / ". Progress
// lines end in "\r"; a line counts once it ends in "\n" or the text ends.
std::string last_server_lines(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  std::string line;
  auto finish = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n')
      finish();
    else if (c == '\r')
      line.clear();
    else
      line.push_back(c);
  }
  finish();
  std::string out;
  const size_t first = lines.size() > count ? lines.size() - count : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    if (!out.empty()) out += " / ";
    out += lines[i];
  }
  return out;
}

int on_push_update_reference(const char* refname, const char* status, void* payload) noexcept {
  if (status == nullptr) return 0;
  // Out of memory while describing the refusal: the push still fails with libgit2's text.
  guarded(
      [&] {
        auto* report = static_cast<PushReport*>(payload);
        std::string text = "remote rejected ";
        text += refname != nullptr ? refname : "";
        text += ": ";
        text += status;
        git_error_set_str(GIT_ERROR_NONE, text.c_str());
        report->status = status;
        report->rejection = Error(std::move(text));
      },
      [](const char*) noexcept {});
  return -1;
}

// A branch pushed without an upstream tracks the branch it was pushed to, as `git push -u` sets
// it, so that the header shows it ahead or behind and a pull knows where to pull from.
// Whether it had none before.
Result<bool> track_when_untracked(git_repository* repo, const std::string& name,
                                  const std::string& remote) {
  git_reference* raw_branch = nullptr;
  if (int rc = git_branch_lookup(&raw_branch, repo, name.c_str(), GIT_BRANCH_LOCAL); rc < 0) {
    return fail_git("branch " + name, rc);
  }
  ReferencePtr branch(raw_branch);
  git_reference* raw_upstream = nullptr;
  const int found = git_branch_upstream(&raw_upstream, branch.get());
  ReferencePtr upstream(raw_upstream);
  if (found != GIT_ENOTFOUND) {
    git_error_clear();
    return false;
  }
  git_error_clear();
  const std::string tracked = remote + "/" + name;
  if (int rc = git_branch_set_upstream(branch.get(), tracked.c_str()); rc < 0) {
    return fail_git("track " + tracked, rc);
  }
  return true;
}

}  // namespace

Result<std::string> push_branch(const std::string& path,
                                const std::optional<std::string>& requested_remote) {
  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());

  git_reference* raw_head = nullptr;
  if (int rc = git_repository_head(&raw_head, repo->get()); rc < 0) {
    Error error = Error::wrap("no HEAD to push", git_error(rc));
    if (rc == GIT_EUNBORNBRANCH) {
      return fail_told(error, "Nothing to push: this branch has no commits yet");
    }
    return fail(std::move(error));
  }
  ReferencePtr head(raw_head);
  if (!git_reference_is_branch(head.get())) {
    return fail_told(Error("not on a branch — cannot push"),
                     "Cannot push: HEAD is not on a branch; switch to a branch first");
  }
  const std::string name = git_reference_shorthand(head.get());

  auto remote_name = choose_remote(repo->get(), requested_remote);
  if (!remote_name) return fail(remote_name.error());
  auto remote = lookup_remote(repo->get(), *remote_name);
  if (!remote) return fail(remote.error());

  PushReport report;
  git_push_options options = GIT_PUSH_OPTIONS_INIT;
  options.callbacks.push_update_reference = on_push_update_reference;
  options.callbacks.push_transfer_progress = on_push_transfer;
  options.callbacks.pack_progress = on_pack_progress;
  options.callbacks.sideband_progress = on_sideband;
  options.callbacks.payload = &report;

  std::string refspec = "refs/heads/" + name + ":refs/heads/" + name;
  char* refspec_ptr = refspec.data();
  git_strarray refspecs{&refspec_ptr, 1};

  const std::string context = "git push " + *remote_name + " " + name;
  auto entered = enter_network_call(repo->get(), context);
  if (!entered) return fail(entered.error());
  if (int rc = git_remote_push(remote->get(), &refspecs, &options); rc < 0) {
    if (report.rejection) {
      const std::string said = last_server_lines(report.server_text, 3);
      return fail_told(
          Error::wrap(context, *report.rejection),
          "Push rejected by " + *remote_name + ": " + (said.empty() ? report.status : said));
    }
    Error error = Error::wrap(context, git_error(rc));
    if (rc == GIT_ENONFASTFORWARD) {
      return fail_told(
          error, "Push rejected: " + name + " has new commits on " + *remote_name + "; pull first");
    }
    return fail_told(error, "Push to " + *remote_name + " failed: " + error.cause_message());
  }
  auto tracking = track_when_untracked(repo->get(), name, *remote_name);
  if (!tracking) return fail(tracking.error());
  return "Pushed " + name + " to " + *remote_name +
         (*tracking ? ", now tracking " + *remote_name + "/" + name : std::string());
}

}  // namespace git_client
