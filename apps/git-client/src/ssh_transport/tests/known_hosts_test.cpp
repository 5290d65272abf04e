#include "ssh_transport/known_hosts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testing/ssh_peer.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnknown =
    "unknown SSH host key; verify and add it to ~/.ssh/known_hosts first";
constexpr const char* kUnreadable =
    "cannot read ~/.ssh/known_hosts; trust the server explicitly first";
constexpr const char* kRevoked = "SSH host key is explicitly revoked";
constexpr const char* kMalformedRevoked = "malformed revoked SSH host key";

class KnownHostsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_dir_ = new testing::TempDir;
    server_ = new testing::SshKeyPair(testing::make_ed25519_key(keys_dir_->path(), "server"));
    other_ = new testing::SshKeyPair(testing::make_ed25519_key(keys_dir_->path(), "other"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete other_;
    delete keys_dir_;
  }

  ssh::KeyPtr key_of(const testing::SshKeyPair& pair) {
    auto key = known_hosts::parse_key_blob(pair.base64);
    EXPECT_TRUE(key) << key.error().text();
    return std::move(*key);
  }

  fs::path write(const std::string& text) {
    fs::path path = dir_.path() / "known_hosts";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  // The check's outcome for `server` on host:port with `file` as the known-hosts text.
  std::string decide(const std::string& file, const testing::SshKeyPair& server,
                     const std::string& host = "example.com", uint16_t port = 22) {
    auto key = key_of(server);
    auto status = check_host_key(host, port, key.get(), write(file));
    if (status) return "accepted";
    // Refusals of an untrusted server end in the advice; its own test checks it.
    std::string text = status.error().text();
    std::string advice = known_hosts::trust_advice(host, port, key.get());
    if (text.ends_with(advice)) text.resize(text.size() - advice.size());
    return text;
  }

  static testing::TempDir* keys_dir_;
  static testing::SshKeyPair* server_;
  static testing::SshKeyPair* other_;
  testing::TempDir dir_;
};

testing::TempDir* KnownHostsTest::keys_dir_ = nullptr;
testing::SshKeyPair* KnownHostsTest::server_ = nullptr;
testing::SshKeyPair* KnownHostsTest::other_ = nullptr;

TEST_F(KnownHostsTest, HostTextNamesThePortOnlyWhenNot22) {
  EXPECT_EQ(known_hosts::host_text("example.com", 22), "example.com");
  EXPECT_EQ(known_hosts::host_text("example.com", 2222), "[example.com]:2222");
  EXPECT_EQ(known_hosts::host_text("2001:db8::1", 2222), "[2001:db8::1]:2222");
}

TEST_F(KnownHostsTest, Decisions) {
  const std::string server = server_->line();
  const std::string other = other_->line();
  const std::string rsa = testing::shared_rsa_key().line();
  struct Row {
    std::string name;
    std::string file;
    std::string host;
    uint16_t port;
    std::string result;
  };
  const Row rows[] = {
      {"recorded", "example.com " + server + " comment\n", "example.com", 22, "accepted"},
      {"comments only", "# example.com " + server + "\n#\n", "example.com", 22, kUnknown},
      {"empty file", "", "example.com", 22, kUnknown},
      {"other host", "example.org " + server + "\n", "example.com", 22, kUnknown},
      {"port 2222 under the plain name", "example.com " + server + "\n", "example.com", 2222,
       kUnknown},
      {"port 2222 bracketed", "[example.com]:2222 " + server + "\n", "example.com", 2222,
       "accepted"},
      {"bracketed entry for port 22", "[example.com]:22 " + server + "\n", "example.com", 22,
       kUnknown},
      {"pattern list", "a.example,[example.com]:2222,b " + server + "\n", "example.com", 2222,
       "accepted"},
      {"two algorithms", "example.com " + rsa + "\nexample.com " + server + "\n", "example.com", 22,
       "accepted"},
      {"only another algorithm", "example.com " + rsa + "\n", "example.com", 22, kUnknown},
      {"changed key before the right one",
       "# first\nexample.com " + other + "\nexample.com " + server + "\n", "example.com", 22,
       "The server key changed at line 2"},
      {"changed key after the right one",
       "example.com " + server + "\n\nexample.com " + other + "\n", "example.com", 22,
       "The server key changed at line 3"},
      {"changed key of another host", "example.org " + other + "\nexample.com " + server + "\n",
       "example.com", 22, "accepted"},
      {"revoked for any host",
       "@revoked nowhere.example " + server + "\nexample.com " + server + "\n", "example.com", 22,
       kRevoked},
      {"revoked with tabs", "@revoked\t*\t" + server_->type + "  " + server_->base64 + "\n",
       "example.com", 22, kRevoked},
      {"revocation of another key", "@revoked * " + other + "\nexample.com " + server + "\n",
       "example.com", 22, "accepted"},
      {"malformed revocation", "@revoked example.org ssh-ed25519\nexample.com " + server + "\n",
       "example.com", 22, kMalformedRevoked},
      {"revocation marker is case-sensitive",
       "@REVOKED * " + server + "\nexample.com " + server + "\n", "example.com", 22, "accepted"},
      {"wildcard taken literally",
       "*.com " + server + "\n* " + server + "\nexample.* " + server + "\n", "example.com", 22,
       kUnknown},
      {"negation taken literally", "!example.org " + server + "\n", "example.com", 22, kUnknown},
      {"literal wildcard host", "exa*ple " + server + "\n", "exa*ple", 22, "accepted"},
      {"tab is no separator for trust",
       "example.com\t" + server_->type + "\t" + server_->base64 + "\n", "example.com", 22,
       kUnknown},
      {"carriage returns", "# c\r\nexample.com " + server + "\r\n", "example.com", 22, "accepted"},
      {"short lines skipped", "example.com\nexample.com ssh-ed25519\n\nexample.com " + server,
       "example.com", 22, "accepted"},
      {"bad key of another host ignored",
       "example.org ssh-ed25519 %%%\nexample.com " + server + "\n", "example.com", 22, "accepted"},
      {"bad base64 for the host", "example.com ssh-ed25519 AAAA%%%%\n", "example.com", 22,
       "SSH host key in known_hosts is not valid base64"},
      {"garbage blob for the host", "example.com ssh-ed25519 AAAAAAAA\n", "example.com", 22,
       "SSH host key in known_hosts is truncated"},
      {"unknown key type for the host", "example.com x AAAAA3gtbm9uZQ==\n", "example.com", 22,
       "SSH host key in known_hosts has an unsupported type"},
      {"bad revoked key", "@revoked * ssh-ed25519 !!!!\n", "example.com", 22,
       "SSH host key in known_hosts is not valid base64"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(decide(row.file, *server_, row.host, row.port), row.result) << row.name;
  }
}

TEST_F(KnownHostsTest, RsaServerKeyIsJudgedByItsOwnLines) {
  const auto& rsa = testing::shared_rsa_key();
  EXPECT_EQ(decide("example.com " + server_->line() + "\nexample.com " + rsa.line() + "\n", rsa),
            "accepted");
  EXPECT_EQ(decide("example.com " + server_->line() + "\n", rsa), kUnknown);
}

TEST_F(KnownHostsTest, HashedEntriesMadeByOpenSshMatchLikeLiteralOnes) {
  for (uint16_t port : {22, 2222}) {
    std::string host_text = known_hosts::host_text("example.com", port);
    fs::path path =
        write(host_text + " " + server_->line() + "\nexample.org " + other_->line() + "\n");
    auto hashed = testing::run_process({"ssh-keygen", "-q", "-H", "-f", path.string()});
    ASSERT_EQ(hashed.exit_status, 0) << hashed.err;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(text.str().starts_with("|1|")) << text.str();
    ASSERT_EQ(text.str().find("example"), std::string::npos);
    auto key = key_of(*server_);
    EXPECT_TRUE(check_host_key("example.com", port, key.get(), path)) << port;
    EXPECT_FALSE(check_host_key("example.net", port, key.get(), path)) << port;
    EXPECT_TRUE(known_hosts::patterns_match(text.str().substr(0, text.str().find(' ')), host_text));
  }
  EXPECT_FALSE(known_hosts::patterns_match("|1|", "example.com"));
  EXPECT_FALSE(known_hosts::patterns_match("|1|AAAA|", "example.com"));
  EXPECT_FALSE(known_hosts::patterns_match("|1|%%%|AAAA", "example.com"));
  EXPECT_FALSE(known_hosts::patterns_match("|2|abc|def", "example.com"));
}

TEST_F(KnownHostsTest, UnreadableFiles) {
  auto key = key_of(*server_);
  const std::string advice = known_hosts::trust_advice("example.com", 22, key.get());
  auto missing = check_host_key("example.com", 22, key.get(), dir_.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), kUnreadable + advice);
  auto folder = check_host_key("example.com", 22, key.get(), dir_.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), kUnreadable + advice);
  EXPECT_EQ(decide("example.com " + server_->line() + "\n# caf\xe9\n", *server_), kUnreadable);
}

TEST_F(KnownHostsTest, TrustAdviceShowsTheFingerprintAndTheCommand) {
  auto key = key_of(*server_);
  auto keygen = testing::run_process({"ssh-keygen", "-lf", server_->private_key.string() + ".pub"});
  ASSERT_EQ(keygen.exit_status, 0) << keygen.err;
  // "256 SHA256:… comment (ED25519)"
  size_t start = keygen.out.find(' ') + 1;
  const std::string printed = keygen.out.substr(start, keygen.out.find(' ', start) - start);
  EXPECT_EQ(known_hosts::fingerprint(key.get()), printed);
  struct Row {
    std::string host;
    uint16_t port;
    std::string command;
  };
  const Row rows[] = {
      {"example.com", 22, "ssh-keyscan example.com >> ~/.ssh/known_hosts"},
      {"example.com", 2222, "ssh-keyscan -p 2222 example.com >> ~/.ssh/known_hosts"},
      {"2001:db8::1", 22, "ssh-keyscan 2001:db8::1 >> ~/.ssh/known_hosts"},
      {"a b;$(x)'", 22, "ssh-keyscan 'a b;$(x)'\\''' >> ~/.ssh/known_hosts"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(known_hosts::trust_advice(row.host, row.port, key.get()),
              ". The server's ssh-ed25519 key is " + printed +
                  "; after checking it, trust it with: " + row.command)
        << row.host;
  }
}

TEST_F(KnownHostsTest, ArbitraryLinesFailCleanly) {
  std::string overlong(1 << 20, 'A');
  std::string binary("\0\x01\xff\xfe example.com ssh-ed25519 \0\0", 27);
  const std::string files[] = {
      overlong + "\n" + "example.com " + server_->line() + "\n",
      "example.com ssh-ed25519 " + overlong + "\n",
      "@revoked * ssh-ed25519 " + overlong + "\n",
      binary,
      "example.com  " + server_->line() + "\n",
      std::string(1000, ',') + " x y\n",
      "|1|" + std::string(5000, '|') + " x y\n",
      std::string(100000, '\n'),
      std::string(10000, ' '),
  };
  for (const auto& file : files) {
    // Any decision is fine; what matters is a clean answer.
    (void)decide(file, *server_);
  }
  EXPECT_EQ(decide(overlong + "\nexample.com " + server_->line() + "\n", *server_), "accepted");
}

TEST_F(KnownHostsTest, FileIsNeverWritten) {
  fs::path path = write("# nothing yet\n");
  auto before = fs::last_write_time(path);
  auto key = key_of(*server_);
  EXPECT_FALSE(check_host_key("example.com", 22, key.get(), path));
  EXPECT_EQ(fs::last_write_time(path), before);
  EXPECT_EQ(fs::file_size(path), std::string("# nothing yet\n").size());
}

}  // namespace
}  // namespace git_client
