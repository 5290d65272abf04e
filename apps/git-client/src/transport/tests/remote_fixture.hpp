#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "git_daemon.hpp"
#include "testing/temp_repo.hpp"

namespace git_client::testing {

// How the clone under test reaches its remote.
enum class RemoteAccess { Path, FileUrl, GitDaemon };
std::string access_name(RemoteAccess access);

// A bare repository "origin.git" whose main branch holds one commit (a.txt), an "author" clone
// that publishes new upstream commits, and a "local" clone (the repository under test) whose
// origin reaches the bare repository by path, file:// URL or git:// through a git daemon.
class RemoteFixture {
 public:
  explicit RemoteFixture(RemoteAccess access = RemoteAccess::Path);

  const std::filesystem::path& root() const { return root_.path(); }
  const std::filesystem::path& bare() const { return bare_; }
  const TempRepo& author() const { return *author_; }
  const TempRepo& local() const { return *local_; }
  std::string url() const { return url_; }
  // The git daemon serving the bare repository; only with RemoteAccess::GitDaemon.
  GitDaemon& daemon() const { return *daemon_; }

  // Commits a file on the author's main and pushes it upstream; returns the commit id.
  std::string publish(const std::string& rel, const std::string& content,
                      const std::string& message) const;
  std::string bare_git(const std::vector<std::string>& args) const;
  // The bare repository refuses every push with `reason` on standard error.
  void reject_pushes_in_pre_receive(const std::string& reason) const;

 private:
  TempDir root_;
  std::filesystem::path bare_;
  std::unique_ptr<GitDaemon> daemon_;
  std::unique_ptr<TempRepo> author_;
  std::unique_ptr<TempRepo> local_;
  std::string url_;
};

// "{objectname} {refname}" lines of `git for-each-ref` under `prefix`, HEAD symrefs left out.
std::string ref_listing(const std::filesystem::path& dir, const std::string& prefix);
// The listing of refs/heads/ in a remote, renamed as the remote-tracking refs of `remote`.
std::string expected_tracking_refs(const std::filesystem::path& bare, const std::string& remote);
std::string trimmed(std::string text);

}  // namespace git_client::testing
