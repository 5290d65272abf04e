#pragma once

#include <git2.h>

#include <string>

#include "common/git_handles.hpp"
#include "http_transport/http_transport_factory.hpp"
#include "testing/https_peer.hpp"
#include "testing/temp_repo.hpp"
#include "smart_transport/transport_context.hpp"

namespace git_client::http::test {

// Registers the HTTP transport for "http" and "https" in this test process, once, and keeps the
// network environment of the machine (CA variable, proxies) away from the tests.
inline void use_program_http_transport() {
  static const bool done = [] {
    testing::isolated_home();
    for (const char* name : {"GIT_SSL_CAINFO", "http_proxy", "https_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      unsetenv(name);
    }
    ensure_libgit2();
    git_transport_register("https", &http_transport_factory, nullptr);
    git_transport_register("http", &http_transport_factory, nullptr);
    return true;
  }();
  (void)done;
}

// The outcome of one libgit2 network call: empty message on success.
struct NetworkOutcome {
  int code = 0;
  int error_class = 0;
  std::string message;
  bool ok() const { return code == 0; }
};

inline NetworkOutcome last_outcome(int code) {
  NetworkOutcome outcome{code, 0, {}};
  if (code < 0) {
    const ::git_error* e = git_error_last();
    if (e != nullptr) {
      outcome.error_class = e->klass;
      outcome.message = e->message ? e->message : "";
    }
  }
  return outcome;
}

// Runs git_remote_fetch or git_remote_push for `remote` of `repo_dir` inside a transport context,
// as the remote worker does.
inline NetworkOutcome run_remote(const std::filesystem::path& repo_dir, const std::string& remote,
                                 const std::string& push_refspec = "") {
  use_program_http_transport();
  git_repository* raw_repo = nullptr;
  if (int rc = git_repository_open(&raw_repo, repo_dir.c_str()); rc < 0) return last_outcome(rc);
  RepositoryPtr repo(raw_repo);
  git_config* raw_config = nullptr;
  if (int rc = git_repository_config(&raw_config, repo.get()); rc < 0) return last_outcome(rc);
  auto guard = TransportContext::enter(ConfigPtr(raw_config));
  git_remote* raw_remote = nullptr;
  if (int rc = git_remote_lookup(&raw_remote, repo.get(), remote.c_str()); rc < 0) {
    return last_outcome(rc);
  }
  RemotePtr handle(raw_remote);
  git_error_clear();
  int rc = 0;
  if (push_refspec.empty()) {
    rc = git_remote_fetch(handle.get(), nullptr, nullptr, nullptr);
  } else {
    char* spec = const_cast<char*>(push_refspec.c_str());
    git_strarray refspecs{&spec, 1};
    rc = git_remote_push(handle.get(), &refspecs, nullptr);
  }
  return last_outcome(rc);
}

}  // namespace git_client::http::test
