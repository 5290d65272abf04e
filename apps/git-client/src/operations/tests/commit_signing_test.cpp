/*
 * Exercises commit signing end to end. SshSigningRepo builds a temporary repository set to sign
 * with a freshly made ed25519 key and checks results with git verify-commit. TestAgent runs a
 * private ssh-agent, so a key can sign without its private file on disk. A table of broken
 * settings checks that commit refuses rather than writing an unsigned commit. Every test builds
 * its own repository, so settings changed in one case never reach another, and the refusal cases
 * compare capture_state before and after to show a refused commit leaves the repository as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "operations/commit.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempDir;
using testing::TempRepo;

// A repository that signs its commits with a fresh SSH key, and lets git verify them.
struct SshSigningRepo {
  // Members are initialized in declaration order, so keys must stay above private_key, whose
  // initializer reads keys.path().
  TempDir keys;
  TempRepo repo;
  std::string private_key = (keys.path() / "signing").string();

  SshSigningRepo() {
    auto made = testing::run_process(
        {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", private_key});
    EXPECT_EQ(made.exit_status, 0) << made.err;
    std::string public_key = testing::read_file(private_key + ".pub");
    std::ofstream(keys.path() / "allowed") << "test@example.com " << public_key;
    repo.git({"config", "gpg.format", "ssh"});
    repo.git({"config", "user.signingkey", private_key});
    repo.git({"config", "gpg.ssh.allowedSignersFile", (keys.path() / "allowed").string()});
    repo.git({"config", "commit.gpgSign", "true"});
  }

  // git verify-commit exits 0 only for a commit whose signature checks against the allowed
  // signers, so an unsigned commit yields false.
  bool verified(const std::string& rev = "HEAD") const {
    return testing::git_result(repo.path(), {"verify-commit", rev}).exit_status == 0;
  }
};

TEST(CommitSigning, SshSignedCommitsAreVerifiedByGit) {
  SshSigningRepo s;
  s.repo.write("a.txt", "a\n");
  s.repo.git({"add", "a.txt"});
  auto first = commit(s.repo.str(), "signed root");
  ASSERT_TRUE(first) << first.error().full();
  EXPECT_TRUE(s.verified());

  s.repo.write("a.txt", "b\n");
  auto staged_all = stage_all_and_commit(s.repo.str(), "signed, everything staged");
  ASSERT_TRUE(staged_all) << staged_all.error().full();
  EXPECT_TRUE(s.verified());

  CommitOptions amend;
  amend.amend = true;
  auto amended = commit(s.repo.str(), "signed and amended", amend);
  ASSERT_TRUE(amended) << amended.error().full();
  EXPECT_TRUE(s.verified());
  // The amend replaced the message, and the cat-file check below shows the new object itself
  // carries an SSH signature header, not only that verification passed.
  EXPECT_EQ(s.repo.git({"log", "-1", "--format=%B"}), "signed and amended\n\n");
  EXPECT_NE(s.repo.git({"cat-file", "commit", "HEAD"}).find("gpgsig -----BEGIN SSH SIGNATURE"),
            std::string::npos);
}

TEST(CommitSigning, UnsignedCommitsWithoutTheSetting) {
  SshSigningRepo s;
  // The key settings stay in place and only the switch is off, so the commit must be written
  // without signing.
  s.repo.git({"config", "commit.gpgSign", "false"});
  s.repo.commit_file("a.txt", "a\n", "first");
  ASSERT_TRUE(commit(s.repo.str(), "plain"));
  EXPECT_FALSE(s.verified());
  EXPECT_EQ(s.repo.git({"cat-file", "commit", "HEAD"}).find("gpgsig"), std::string::npos);
}

// An ssh-agent of this test's own on a private socket, holding the signing key; stopped (by its
// process id) when the test ends.
class TestAgent {
 public:
  explicit TestAgent(const std::filesystem::path& folder)
      : socket_((folder / "agent.sock").string()) {
    // -s prints Bourne-shell assignments, and -a binds the agent to the given socket path inside
    // the test folder.
    auto started = testing::run_process({"ssh-agent", "-s", "-a", socket_});
    const auto at = started.out.find("SSH_AGENT_PID=");
    if (started.exit_status == 0 && at != std::string::npos) {
      // The 14 skips the length of "SSH_AGENT_PID=". For output "SSH_AGENT_PID=4242; export ...",
      // the text up to the next semicolon gives "4242". A failed start leaves pid_ empty, which
      // running() reports and the destructor uses to skip the kill.
      pid_ = started.out.substr(at + 14, started.out.find(';', at) - at - 14);
    }
  }
  ~TestAgent() {
    // ssh-agent -k finds the agent to stop through SSH_AGENT_PID, which is set in that run's
    // environment.
    if (!pid_.empty())
      testing::run_process({"ssh-agent", "-k"}, {{}, {}, {{"SSH_AGENT_PID", pid_}}});
  }
  bool running() const { return !pid_.empty(); }
  const std::string& socket() const { return socket_; }
  // ssh-add reaches this agent through SSH_AUTH_SOCK, set for that one run only.
  bool add(const std::string& private_key) const {
    return testing::run_process({"ssh-add", "-q", private_key},
                                {{}, {}, {{"SSH_AUTH_SOCK", socket_}}})
               .exit_status == 0;
  }

 private:
  std::string socket_;
  std::string pid_;
};

TEST(CommitSigning, APublicKeyWhosePrivateHalfIsInTheAgentSigns) {
  SshSigningRepo s;
  TestAgent agent(s.keys.path());
  ASSERT_TRUE(agent.running());
  ASSERT_TRUE(agent.add(s.private_key));
  // Set for the whole test so the signing run started by commit finds the agent.
  testing::ScopedEnv auth("SSH_AUTH_SOCK", agent.socket());
  // Moving the private file away leaves only the .pub file, so a signature can come only from the
  // agent.
  std::filesystem::rename(s.private_key, s.private_key + ".elsewhere");

  // A path to the public key, and the public key written into the setting itself.
  std::string public_key = testing::read_file(s.private_key + ".pub");
  while (!public_key.empty() && public_key.back() == '\n') public_key.pop_back();
  for (const std::string& key : {s.private_key + ".pub", "key::" + public_key}) {
    SCOPED_TRACE(key);
    s.repo.git({"config", "user.signingkey", key});
    auto made = commit(s.repo.str(), "signed through the agent");
    ASSERT_TRUE(made) << made.error().full();
    EXPECT_TRUE(s.verified());
  }
}

// config holds argument lists, each passed to git config; sentence_part is a piece the refusal
// sentence must contain.
struct Refusal {
  std::vector<std::vector<std::string>> config;
  std::string sentence_part;
};

TEST(CommitSigning, ASigningThatCannotBeDoneRefusesTheCommit) {
  const std::vector<Refusal> cases = {
      {{{"gpg.format", "pgp-ish"}}, "gpg.format has the unknown value \"pgp-ish\""},
      {{{"--unset", "user.signingkey"}}, "user.signingkey names no key"},
      {{{"user.signingkey", "/nonexistent/key"}},
       "commit.gpgSign is set, but ssh-keygen could not sign"},
      {{{"gpg.ssh.program", "/nonexistent/ssh-keygen"}},
       "commit.gpgSign is set, but /nonexistent/ssh-keygen could not sign"},
      {{{"gpg.format", "openpgp"}, {"gpg.program", "/nonexistent/gpg"}},
       "commit.gpgSign is set, but /nonexistent/gpg could not sign"},
      // A program that exits 0 without a signature made is no signature either.
      {{{"gpg.format", "openpgp"}, {"gpg.program", "true"}}, "commit.gpgSign is set, but true"},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.sentence_part);
    SshSigningRepo s;
    s.repo.commit_file("a.txt", "a\n", "first");
    // Each list is appended after "config", so {"--unset", "user.signingkey"} runs git config
    // --unset user.signingkey.
    for (const auto& setting : refusal.config) {
      std::vector<std::string> args{"config"};
      args.insert(args.end(), setting.begin(), setting.end());
      s.repo.git(args);
    }
    s.repo.write("b.txt", "b\n");
    s.repo.git({"add", "b.txt"});
    // Captured after b.txt is staged, so the comparison shows the refused commit changed nothing
    // that capture_state records.
    const auto before = capture_state(s.repo);
    auto made = commit(s.repo.str(), "should be signed");
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().sentence().starts_with("Cannot commit: "));
    EXPECT_NE(made.error().sentence().find(refusal.sentence_part), std::string::npos)
        << made.error().sentence();
    EXPECT_EQ(capture_state(s.repo), before);
  }
}

}  // namespace
}  // namespace git_client
