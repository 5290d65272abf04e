/*
 * Drives `HttpTransport` directly against a real git http-backend on the HTTPS test peer, without
 * libgit2's fetch logic. Each test makes a transport that trusts the peer's CA and calls `action`
 * for a listing or a POST service. It then reads the reply with `drain` or writes pkt-lines to the
 * stream. The tests cover the advertisement and pack bytes, which URLs the first action accepts,
 * the operation deadline under an injected clock, and the 256 MiB upload buffer.
 */
#include "http_transport/http_transport.hpp"

#include <gtest/gtest.h>

#include <string>

#include "http_transport/http_stream.hpp"
#include "http_transport/http_transport_factory.hpp"
#include "http_transport/tests/config_files.hpp"
#include "http_transport/tests/http_e2e_support.hpp"
#include "testing/https_peer.hpp"

namespace git_client::http {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using test::ConfigFiles;

// The whole body of a stream, read in small pieces.
TransportResult<std::string> drain(SmartStream& stream) {
  std::string out;
  char buffer[4096];
  for (;;) {
    auto got = stream.read(buffer, sizeof buffer);
    if (!got) return std::unexpected(got.error());
    // A zero-length read counts as the end of the body; any error is passed on unchanged.
    if (*got == 0) return out;
    out.append(buffer, *got);
  }
}

class HttpTransportDirect : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_program_http_transport();
    server_repo_ = peer_.create_seeded_repository("repo.git", seed_);
    url_ = peer_.https_url("git/repo.git");
  }

  std::unique_ptr<HttpTransport> transport(const std::string& url, HttpClock clock = nullptr) {
    // Trusts the peer's CA through http.sslCAInfo, as a configured client would.
    ConfigFiles config("[http]\n\tsslCAInfo = " + peer_.ca().certificate.string() + "\n");
    auto made = make_http_transport(config.get(), {url, std::nullopt}, std::move(clock));
    EXPECT_TRUE(made) << made.error().message;
    return std::move(*made);
  }

  testing::HttpsPeer peer_;
  std::filesystem::path server_repo_;
  testing::TempRepo seed_;
  std::string url_;
};

TEST_F(HttpTransportDirect, AdvertisementMatchesTheGitCli) {
  auto t = transport(url_);
  auto stream = t->action(url_, SmartService::UploadPackLs);
  ASSERT_TRUE(stream) << stream.error().message;
  auto body = drain(**stream);
  ASSERT_TRUE(body) << body.error().message;
  // "001e" is the pkt-line length in hex: 30 is 4 for the length field plus the 26 bytes of "#
  // service=git-upload-pack\n". The "0000" that follows is the flush that ends the service header.
  EXPECT_TRUE(body->starts_with("001e# service=git-upload-pack\n0000")) << body->substr(0, 40);
  std::string head = testing::git(server_repo_, {"rev-parse", "main"});
  // Removes the newline that git rev-parse prints after the id.
  head.pop_back();
  EXPECT_NE(body->find(head + " refs/heads/main"), std::string::npos);
}

TEST_F(HttpTransportDirect, UploadPackPostReturnsAPackGitCanIndex) {
  auto t = transport(url_);
  auto listing = t->action(url_, SmartService::UploadPackLs);
  ASSERT_TRUE(listing) << listing.error().message;
  ASSERT_TRUE(drain(**listing));
  // Releases the listing stream before the POST is opened.
  listing->reset();

  std::string head = testing::git(server_repo_, {"rev-parse", "main"});
  head.pop_back();
  auto post = t->action(url_, SmartService::UploadPack);
  ASSERT_TRUE(post) << post.error().message;
  std::string want = "want " + head + "\n";
  char length[5];
  // A pkt-line length counts its own four hex digits. For a 40-character id, `want` is 46 bytes,
  // so the length is 50 and prints as "0032"; the 5-byte buffer holds four digits plus the
  // terminator.
  snprintf(length, sizeof length, "%04zx", want.size() + 4);
  ASSERT_TRUE((*post)->write_all(std::string(length) + want + "0000"));
  // 9 is 4 for the length field plus the 5 bytes of "done\n".
  ASSERT_TRUE((*post)->write_all("0009done\n"));
  auto body = drain(**post);
  ASSERT_TRUE(body) << body.error().message;
  ASSERT_TRUE(body->starts_with("0008NAK\n"));
  // The NAK pkt-line takes 8 bytes, so the pack data begins at offset 8.
  EXPECT_EQ(body->substr(8, 4), "PACK");
  testing::TempRepo receiver;
  testing::ProcessOptions options;
  options.cwd = receiver.str();
  options.stdin_text = body->substr(8);
  auto indexed = testing::run_process({"git", "index-pack", "--stdin", "--fix-thin"}, options);
  EXPECT_EQ(indexed.exit_status, 0) << indexed.err;
  EXPECT_EQ(receiver.git({"cat-file", "-t", head}), "commit\n");

  // The stream has sent its request: no more writing.
  auto late = (*post)->write_all("0000");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "Git HTTP request already sent");
}

TEST_F(HttpTransportDirect, ListingStreamRefusesWrites) {
  auto t = transport(url_);
  auto stream = t->action(url_, SmartService::UploadPackLs);
  ASSERT_TRUE(stream) << stream.error().message;
  auto written = (*stream)->write_all("0000");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "Git HTTP request already sent");
  char none[1];
  // A zero-byte read returns 0, not an error.
  EXPECT_EQ(*(*stream)->read(none, 0), 0u);
}

TEST_F(HttpTransportDirect, FirstActionAddressChecks) {
  struct Case {
    std::string scope_url;
    std::string action_url;
    std::string message;
  };
  const std::string base = peer_.https_url("git/repo.git");
  // The last case differs from the scope URL only by a trailing slash, and that is enough to miss
  // the scope.
  const Case cases[] = {
      {base, "https://exa mple/", "invalid Git HTTP URL"},
      {base, base + "?x=1",
       "Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password"},
      {base, base + "#frag",
       "Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password"},
      {base, "ftp://h/r.git",
       "Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password"},
      {base, "https://u:p@h/r.git",
       "Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password"},
      {base, base + "/", "Git HTTP remote has no matching credential scope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action_url);
    auto t = transport(c.scope_url);
    auto stream = t->action(c.action_url, SmartService::UploadPackLs);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message, c.message);
    // Every one of these refusals carries code -1.
    EXPECT_EQ(stream.error().code, -1);
  }
}

TEST_F(HttpTransportDirect, RemoteChangeDuringAnOperationIsRefused) {
  auto t = transport(url_);
  // A POST action starts the operation and fixes its remote, so a listing for another repository
  // on the same server is refused.
  ASSERT_TRUE(t->action(url_, SmartService::UploadPack));
  auto other = t->action(peer_.https_url("git/other.git"), SmartService::UploadPackLs);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "Git HTTP remote changed during an operation");
}

TEST_F(HttpTransportDirect, OperationDeadlineEndsTheNextRequestBeforeSending) {
  auto now = steady_clock::now();
  auto fake_now = std::make_shared<steady_clock::time_point>(now);
  auto t = transport(url_, [fake_now] { return *fake_now; });
  auto listing = t->action(url_, SmartService::UploadPackLs);
  ASSERT_TRUE(listing) << listing.error().message;
  *fake_now = now + 180s;
  auto late = t->action(url_, SmartService::UploadPackLs);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "Git HTTP operation timed out");
  auto post = t->action(url_, SmartService::UploadPack);
  // The POST action still succeeds because it sends nothing yet; the deadline is enforced when the
  // read sends the request.
  ASSERT_TRUE(post);
  ASSERT_TRUE((*post)->write_all("0000"));
  char buffer[16];
  auto read = (*post)->read(buffer, sizeof buffer);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "Git HTTP operation timed out");
}

TEST_F(HttpTransportDirect, FailedPostKeepsItsUploadBuffer) {
  auto fake_now = std::make_shared<steady_clock::time_point>(steady_clock::now());
  auto t = transport(url_, [fake_now] { return *fake_now; });
  auto post = t->action(url_, SmartService::UploadPack);
  ASSERT_TRUE(post);
  auto* stream = static_cast<HttpStream*>(post->get());
  ASSERT_TRUE(stream->write_all("0000"));
  *fake_now += 200s;
  char buffer[16];
  ASSERT_FALSE(stream->read(buffer, sizeof buffer));
  // The 4 bytes of "0000" stay buffered after the failed send.
  EXPECT_EQ(stream->buffered_upload(), 4u);
  // Not sent, so still collecting.
  EXPECT_TRUE(stream->write_all("x"));
}

TEST_F(HttpTransportDirect, UploadBufferHoldsExactly256MiB) {
  auto t = transport(url_);
  auto post = t->action(url_, SmartService::ReceivePack);
  ASSERT_TRUE(post);
  const std::string chunk(1 << 20, 'p');
  // 256 writes of 1 MiB fill exactly 256 MiB. One more byte is refused, while an empty write still
  // succeeds because it adds nothing.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE((*post)->write_all(chunk));
  auto over = (*post)->write_all("x");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "Git HTTP upload exceeds 256 MiB");
  EXPECT_TRUE((*post)->write_all(""));
}

TEST_F(HttpTransportDirect, CloseDoesNothing) {
  auto t = transport(url_);
  // Repeated close calls succeed, and the transport still serves actions afterwards.
  EXPECT_TRUE(t->close());
  EXPECT_TRUE(t->close());
  EXPECT_TRUE(t->action(url_, SmartService::UploadPackLs));
}

}  // namespace
}  // namespace git_client::http
