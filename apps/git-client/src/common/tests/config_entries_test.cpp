/*
 * Runs git commands in a temporary repository to write configuration. It then checks the readers
 * in config_entries against what was written and, for upstreams, against git's own answer.
 */
#include <gtest/gtest.h>

#include "common/config_entries.hpp"
#include "common/repository_open.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

TEST(ConfigEntries, RemotesAndPrefixedEntriesAreReadWithoutPatterns) {
  testing::TempRepo repo;
  repo.git({"remote", "add", "origin", "https://example.com/a"});
  // A remote with only a pushurl still counts, and a name holding a dot stays whole.
  repo.git({"config", "remote.Backup.pushurl", "https://example.com/b"});
  repo.git({"config", "remote.b.c.url", "https://example.com/c"});
  // With only a fetch refspec and no URL, nourl is left out of the names below.
  repo.git({"config", "remote.nourl.fetch", "+refs/heads/*:refs/remotes/nourl/*"});
  repo.git({"config", "branch.Topic.remote", "origin"});
  repo.git({"config", "--add", "branch.Topic.merge", "refs/heads/one"});
  repo.git({"config", "--add", "branch.Topic.merge", "refs/heads/two"});
  auto opened = open_repository(repo.str());
  ASSERT_TRUE(opened);

  // As libgit2's own list names them: a url or a pushurl makes a remote.
  auto names = configured_remote_names(opened->get());
  ASSERT_TRUE(names) << names.error().full();
  // Names come sorted by byte, so "Backup" precedes "b.c".
  EXPECT_EQ(*names, (std::vector<std::string>{"Backup", "b.c", "origin"}));

  // Their URLs as a lookup gives them, url.<base>.insteadOf applied (the longest prefix wins).
  repo.git({"config", "url.https://mirror.example.org/.insteadOf", "https://example.com/"});
  repo.git({"config", "url.git@short:.insteadOf", "https://example.com/c"});
  // The two insteadOf settings were written after the repository was opened, and this read still
  // shows them.
  auto remotes = configured_remotes(opened->get());
  ASSERT_TRUE(remotes) << remotes.error().full();
  EXPECT_EQ(*remotes, (std::vector<ConfiguredRemote>{{"Backup", ""},
                                                     {"b.c", "git@short:"},
                                                     {"origin", "https://mirror.example.org/a"}}));

  git_config* raw = nullptr;
  ASSERT_EQ(git_repository_config_snapshot(&raw, opened->get()), 0);
  ConfigPtr config(raw);
  auto entries = config_entries_starting(config.get(), "branch.Topic.");
  ASSERT_TRUE(entries);
  // Entries keep the order they were written in, and the repeated merge key yields one entry per
  // value.
  EXPECT_EQ(*entries, (std::vector<ConfigEntryText>{{"branch.Topic.remote", "origin"},
                                                    {"branch.Topic.merge", "refs/heads/one"},
                                                    {"branch.Topic.merge", "refs/heads/two"}}));
}

// Upstreams as git resolves `BRANCH@{upstream}`, through the remote's fetch refspecs.
TEST(ConfigEntries, UpstreamsFollowTheRemotesRefspecs) {
  testing::TempRepo repo;
  repo.commit_file("f.txt", "f\n", "start");
  repo.git({"remote", "add", "origin", "https://example.com/a"});
  repo.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/up/*"});
  repo.git({"update-ref", "refs/remotes/up/trunk", "HEAD"});
  repo.git({"branch", "tracked"});
  repo.git({"config", "branch.tracked.remote", "origin"});
  repo.git({"config", "branch.tracked.merge", "refs/heads/trunk"});
  repo.git({"branch", "local"});
  repo.git({"config", "branch.local.remote", "."});
  repo.git({"config", "branch.local.merge", "refs/heads/main"});
  auto opened = open_repository(repo.str());
  ASSERT_TRUE(opened);
  for (const char* branch : {"tracked", "local"}) {
    // tracked's merge ref refs/heads/trunk is mapped through the fetch refspec to
    // refs/remotes/up/trunk, which update-ref created so that git can resolve it. local's remote
    // "." keeps refs/heads/main as it is.
    auto upstream = configured_upstream(opened->get(), std::string("refs/heads/") + branch);
    ASSERT_TRUE(upstream && *upstream) << branch;
    // git's output ends in a line feed, so one is added to the name before comparing.
    EXPECT_EQ(**upstream + "\n",
              repo.git({"rev-parse", "--symbolic-full-name", std::string(branch) + "@{upstream}"}));
  }
  // main has no branch settings, so the call succeeds with an empty answer.
  auto none = configured_upstream(opened->get(), "refs/heads/main");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace git_client
