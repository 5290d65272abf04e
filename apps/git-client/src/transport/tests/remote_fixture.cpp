#include "remote_fixture.hpp"

#include <fstream>
#include <sstream>

namespace git_client::testing {

namespace fs = std::filesystem;

std::string access_name(RemoteAccess access) {
  switch (access) {
    case RemoteAccess::Path:
      return "Path";
    case RemoteAccess::FileUrl:
      return "FileUrl";
    case RemoteAccess::GitDaemon:
      return "GitDaemon";
  }
  // Reached only for a value outside the enumeration.
  return "Unknown";
}

// Strips only trailing newlines and spaces; leading and inner ones stay, and an empty string stays
// empty.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

RemoteFixture::RemoteFixture(RemoteAccess access) : bare_(root_.path() / "origin.git") {
  isolated_home();
  git(root(), {"init", "-q", "--bare", "-b", "main", bare_.string()});
  git(root(), {"clone", "-q", bare_.string(), "author"});
  author_ = std::make_unique<TempRepo>(root() / "author");
  author_->git({"config", "user.name", "Author"});
  author_->git({"config", "user.email", "author@example.com"});
  // The clone of an empty repository has no commit yet; this names its branch main explicitly.
  author_->git({"checkout", "-q", "-b", "main"});
  author_->commit_file("a.txt", "one\n", "first");
  author_->git({"push", "-q", "-u", "origin", "main"});

  switch (access) {
    case RemoteAccess::Path:
      url_ = bare_.string();
      break;
    case RemoteAccess::FileUrl:
      url_ = "file://" + bare_.string();
      break;
    case RemoteAccess::GitDaemon:
      // The daemon serves the whole root, so the bare repository is reached as origin.git relative
      // to it.
      daemon_ = std::make_unique<GitDaemon>(root());
      url_ = daemon_->url("origin.git");
      break;
  }
  // local is cloned by path before set-url, so the clone itself does not go through the transport
  // under test; only later operations use url_.
  git(root(), {"clone", "-q", bare_.string(), "local"});
  local_ = std::make_unique<TempRepo>(root() / "local");
  local_->git({"config", "user.name", "Local"});
  local_->git({"config", "user.email", "local@example.com"});
  local_->git({"remote", "set-url", "origin", url_});
}

std::string RemoteFixture::publish(const std::string& rel, const std::string& content,
                                   const std::string& message) const {
  std::string id = author_->commit_file(rel, content, message);
  // Pushes only main, so the new commit reaches the bare repository when the author is on main.
  author_->git({"push", "-q", "origin", "main"});
  return id;
}

std::string RemoteFixture::bare_git(const std::vector<std::string>& args) const {
  return git(bare_, args);
}

void RemoteFixture::reject_pushes_in_pre_receive(const std::string& reason) const {
  fs::path hook = bare_ / "hooks" / "pre-receive";
  fs::create_directories(hook.parent_path());
  std::ofstream out(hook);
  // The hook writes the reason to standard error and exits with status 1, which makes receive-pack
  // refuse the pushed refs.
  out << "#!/bin/sh\necho '" << reason << "' >&2\nexit 1\n";
  out.close();
  // The owner execute bit is what lets git run the hook.
  fs::permissions(hook, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string ref_listing(const fs::path& dir, const std::string& prefix) {
  std::istringstream all(
      git(dir, {"for-each-ref", "--format=%(objectname) %(refname) %(symref)", prefix}));
  std::string out, line;
  while (std::getline(all, line)) {
    line = trimmed(line);
    // A symbolic ref has a third field, so its line holds two spaces; a plain ref's empty
    // %(symref) is removed by trimmed, leaving one. "abc refs/remotes/origin/HEAD
    // refs/remotes/origin/main" is skipped, "abc refs/heads/main" kept.
    if (line.empty() || line.find(' ') != line.rfind(' ')) continue;  // symbolic: has a target
    out += line + "\n";
  }
  return out;
}

std::string expected_tracking_refs(const fs::path& bare, const std::string& remote) {
  std::istringstream heads(ref_listing(bare, "refs/heads/"));
  std::string out, line;
  while (std::getline(heads, line)) {
    auto space = line.find(' ');
    // Keeps the object id and renames the ref: "abc refs/heads/feature" becomes "abc
    // refs/remotes/origin/feature".
    out += line.substr(0, space) + " refs/remotes/" + remote + "/" +
           line.substr(space + 1 + std::string("refs/heads/").size()) + "\n";
  }
  return out;
}

}  // namespace git_client::testing
