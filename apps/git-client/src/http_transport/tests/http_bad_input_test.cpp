/*
 * Exercises the HTTP transport against misbehaving servers and credential helpers. Most tests
 * stand up CGI shell scripts on the test peer and fetch through libgit2 with `fetch_from`, then
 * compare the final libgit2 error message. A few tests build a transport with
 * `make_http_transport` and drive `action` and `read` directly, so they can inspect limits, stream
 * errors and timing. The timing tests pass an injected clock instead of waiting in real time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http_transport/http_transport_factory.hpp"
#include "http_transport/tests/config_files.hpp"
#include "http_transport/tests/http_e2e_support.hpp"

namespace git_client::http {
namespace {

namespace fs = std::filesystem;
using test::run_remote;

// Peak resident memory of this process so far, in KiB.
long peak_rss_kib() {
  // Linux only: the VmHWM line of /proc/self/status holds the process's peak resident set size in
  // kB.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // For a line such as "VmHWM:    1234 kB", substr(6) leaves "    1234 kB"; std::stol skips the
    // leading blanks and stops at the space before "kB", giving 1234.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  // -1 when no VmHWM line is found.
  return -1;
}

// Shell line that prints the advertisement content type and closes the header block with an empty
// CRLF line, so anything the script prints next becomes the body.
const char* kAdvertisementHeader =
    "printf 'Content-Type: application/x-git-upload-pack-advertisement\\r\\n\\r\\n'\n";

// Serves git http-backend for repo.git with the Content-Type line rewritten by `sed_expr`.
std::string rewriting_backend(const fs::path& project_root, const std::string& sed_expr) {
  // The sed address range 1,/^\r$/ applies `sed_expr` only to the CGI header lines, up to the
  // first blank CRLF line, so the body passes through unchanged. PATH_INFO is prefixed so that
  // every request resolves inside repo.git under `project_root`.
  return "export GIT_PROJECT_ROOT='" + project_root.string() +
         "' GIT_HTTP_EXPORT_ALL=1 PATH_INFO=\"/repo.git$PATH_INFO\"\n"
         "/usr/lib/git-core/git-http-backend | sed -e '1,/^\\r$/ " +
         sed_expr + "'\n";
}

class HttpBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_program_http_transport();
    server_repo_ = peer_.create_seeded_repository("repo.git", seed_);
    peer_.trust(client_);
  }

  test::NetworkOutcome fetch_from(const std::string& url) {
    // Each call adds a fresh remote named r1, r2, and so on, so one client can fetch several URLs
    // in a single test. The first call's remote is r1, which CharsetParameterIsAccepted relies on.
    client_.git({"remote", "add", "r" + std::to_string(++remotes_), url});
    return run_remote(client_.path(), "r" + std::to_string(remotes_));
  }

  testing::HttpsPeer peer_;
  fs::path server_repo_;
  testing::TempRepo seed_;
  testing::TempRepo client_;
  int remotes_ = 0;
};

TEST_F(HttpBadInput, EndlessBodyStopsAt2GiBWithBoundedMemory) {
  // cat /dev/zero never ends, so only the transport's size limit can stop this body.
  peer_.add_cgi_script("endless", std::string(kAdvertisementHeader) + "exec cat /dev/zero\n");
  const std::string url = peer_.http_url("cgi/endless.sh");
  test::ConfigFiles config("");
  auto transport = make_http_transport(config.get(), {url, std::nullopt});
  ASSERT_TRUE(transport) << transport.error().message;
  auto stream = (*transport)->action(url, SmartService::UploadPackLs);
  ASSERT_TRUE(stream) << stream.error().message;

  // The baseline is taken after the request is set up, so the growth measured covers only the
  // streaming loop.
  const long before = peak_rss_kib();
  std::vector<char> buffer(1 << 20);
  uint64_t total = 0;
  TransportError error;
  for (;;) {
    auto got = (*stream)->read(buffer.data(), buffer.size());
    if (!got) {
      error = got.error();
      break;
    }
    // A zero-length read would mean end of body, which an endless source must never produce before
    // the limit.
    ASSERT_GT(*got, 0u) << "body ended early";
    total += *got;
  }
  EXPECT_EQ(error.message, "Git HTTP response exceeds 2 GiB");
  // 2147483648 is 2 GiB. The total must fall within one 1 MiB buffer of that value and never go
  // past it, so the read that would cross the limit is the one that fails.
  EXPECT_GT(total, 2147483648ull - buffer.size());
  EXPECT_LE(total, 2147483648ull);
  const long growth = peak_rss_kib() - before;
  RecordProperty("peak_rss_growth_kib", std::to_string(growth));
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer holds freed memory in quarantine (256 MiB by default).
  constexpr long most_growth_kib = 512 * 1024;
#else
  // 64 * 1024 KiB is 64 MiB, far below the 2 GiB streamed, so the body must not be held in memory.
  constexpr long most_growth_kib = 64 * 1024;
#endif
  EXPECT_LT(growth, most_growth_kib) << "KiB of growth while streaming 2 GiB";
}

TEST_F(HttpBadInput, WrongOrMissingContentTypeIsRefused) {
  // Five servers each break the content type differently: text/plain, the result type in place of
  // the advertisement type, the right type in other letter case, a parameter after a blank, and no
  // Content-Type at all. Every one must get the same refusal.
  peer_.add_cgi_script("text", "printf 'Content-Type: text/plain\\r\\n\\r\\nhello\\n'\n");
  peer_.add_cgi_script("result",
                       "printf 'Content-Type: application/x-git-upload-pack-result\\r\\n\\r\\n'\n");
  peer_.add_cgi_script("upper",
                       "printf 'Content-Type: "
                       "Application/X-Git-Upload-Pack-Advertisement\\r\\n\\r\\n'\n");
  // Appends " ;charset=utf-8" before the CR; the blank before the semicolon is the only difference
  // from the form CharsetParameterIsAccepted expects to pass.
  peer_.add_cgi_script(
      "blank", rewriting_backend(server_repo_.parent_path(),
                                 "s|^\\(Content-Type: [^\\r]*\\)\\r$|\\1 ;charset=utf-8\\r|"));
  // Has no Content-Type header at all, even though the body is a flush packet.
  peer_.add_cgi_script("none", "printf 'X-Nothing: 1\\r\\n\\r\\n0000'\n");
  for (const char* name : {"text", "result", "upper", "blank", "none"}) {
    SCOPED_TRACE(name);
    auto outcome = fetch_from(peer_.https_url(std::string("cgi/") + name + ".sh"));
    EXPECT_EQ(outcome.message, "Git server did not return the expected smart HTTP content type");
  }
}

TEST_F(HttpBadInput, CharsetParameterIsAccepted) {
  // The same rewrite without the blank, so a charset parameter right after the media type must be
  // tolerated. The fetch then completes and r1/main matches the server.
  peer_.add_cgi_script(
      "charset", rewriting_backend(server_repo_.parent_path(),
                                   "s|^\\(Content-Type: [^\\r]*\\)\\r$|\\1;charset=utf-8\\r|"));
  auto outcome = fetch_from(peer_.https_url("cgi/charset.sh"));
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(client_.git({"rev-parse", "r1/main"}),
            testing::git(server_repo_, {"rev-parse", "main"}));
}

TEST_F(HttpBadInput, GarbageChallengesAreNotBasic) {
  // Each header mentions Basic only as a parameter name, inside quotes, inside a Digest parameter,
  // or as the prefix of a longer word. None of them may be read as a Basic challenge.
  peer_.add_cgi_script("garbage",
                       "printf 'Status: 401 Unauthorized\\r\\n'\n"
                       "printf 'WWW-Authenticate: Basic=x, Basic =y, \"Basic\" z\\r\\n'\n"
                       "printf 'WWW-Authenticate: Digest realm=\"a, Basic b\", ,,,\\r\\n'\n"
                       "printf 'WWW-Authenticate: Digest realm=\"unterminated, Basic\\r\\n'\n"
                       "printf 'WWW-Authenticate: \\r\\n'\n"
                       "printf 'WWW-Authenticate: Basicx\\r\\n'\n"
                       "printf 'Content-Type: text/plain\\r\\n\\r\\nno\\n'\n");
  // This helper would answer if asked; the expected message shows the fetch fails on the challenge
  // itself.
  client_.git({"config", "credential.helper", "!echo password=never; :"});
  auto outcome = fetch_from(peer_.https_url("cgi/garbage.sh"));
  EXPECT_EQ(outcome.message, "Git server did not offer supported HTTP Basic authentication");
}

TEST_F(HttpBadInput, A401OnALaterRequestAfterCredentialsEndsTheOperation) {
  // The listing is served once credentials come; every POST is refused.
  peer_.add_cgi_script(
      "later",
      "if [ -z \"$HTTP_AUTHORIZATION\" ] || [ \"$REQUEST_METHOD\" = POST ]; then\n"
      "  printf 'Status: 401 Unauthorized\\r\\nWWW-Authenticate: Basic realm=\"x\"\\r\\n"
      "Content-Type: text/plain\\r\\n\\r\\n'\n"
      "  exit 0\n"
      "fi\n" +
          rewriting_backend(server_repo_.parent_path(), "s|x|x|"));
  testing::TempDir scratch;
  auto counter = scratch.path() / "runs";
  client_.git(
      {"config", "credential.helper",
       "!f() { echo \"$1\" >> '" + counter.string() + "'; echo username=u; echo password=p; }; f"});
  auto outcome = fetch_from(peer_.https_url("cgi/later.sh"));
  EXPECT_EQ(outcome.message, "authentication failed: Git server rejected the supplied credentials");
  std::ifstream runs(counter);
  std::string all((std::istreambuf_iterator<char>(runs)), {});
  // Asked once; told once that the server refused the answer.
  EXPECT_EQ(all, "get\nerase\n");
  // The rejection came from the pack request, a stream error, not from the listing action.
  EXPECT_NE(outcome.code, GIT_EAUTH);
}

TEST_F(HttpBadInput, ServerErrorStatusIsReported) {
  peer_.add_cgi_script("gone",
                       "printf 'Status: 503 Busy\\r\\nContent-Type: text/plain\\r\\n\\r\\n'\n");
  // A 503 status with an otherwise valid CGI reply is reported by its number.
  EXPECT_EQ(fetch_from(peer_.https_url("cgi/gone.sh")).message,
            "Git HTTP server returned status 503");
  // An unknown repository under the normal git route gives 404, reported the same way.
  EXPECT_EQ(fetch_from(peer_.https_url("git/missing.git")).message,
            "Git HTTP server returned status 404");
}

TEST_F(HttpBadInput, HelperOutputProblems) {
  struct Case {
    const char* helper;
    const char* message;
  };
  const Case cases[] = {
      {"!head -c 4000000 /dev/urandom; :", "Git credential helper failed or timed out"},
      {"!printf 'username=\\377\\376\\npassword=x\\n'; :",
       "Git credential helper returned invalid text"},
      {"!printf 'username=a\\nb\\n'; :",
       "authentication failed: configure a Git credential helper"},
  };
  // All three cases fetch the authenticated route with one helper reconfigured each time. The
  // expected messages separate a helper that floods its output, one that returns bytes that are
  // not valid text, and one whose lines give no usable answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper);
    client_.git({"config", "credential.helper", c.helper});
    EXPECT_EQ(fetch_from(peer_.https_url("auth/repo.git")).message, c.message);
  }
}

TEST_F(HttpBadInput, BodyCutShortIsAReadFailure) {
  // Content-Length promises 100000 bytes but only 13 follow, so the early close must surface as a
  // read error, not as a clean end of body.
  peer_.add_cgi_script("short", std::string("printf 'Content-Length: 100000\\r\\n'\n") +
                                    kAdvertisementHeader + "printf 'only a little'\n");
  const std::string url = peer_.http_url("cgi/short.sh");
  test::ConfigFiles config("");
  auto transport = make_http_transport(config.get(), {url, std::nullopt});
  ASSERT_TRUE(transport) << transport.error().message;
  auto stream = (*transport)->action(url, SmartService::UploadPackLs);
  ASSERT_TRUE(stream) << stream.error().message;
  char buffer[4096];
  TransportResult<size_t> got;
  // Reads until an error or a zero-length read; the assertion below then demands that it ended in
  // an error.
  do {
    got = (*stream)->read(buffer, sizeof buffer);
  } while (got && *got > 0);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "Git HTTP response read failed");
}

TEST_F(HttpBadInput, SlowServerEndsWithARequestTimeout) {
  using namespace std::chrono_literals;
  // The script sleeps 10 real seconds before sending any headers.
  peer_.add_cgi_script("slow", std::string("sleep 10\n") + kAdvertisementHeader);
  const std::string url = peer_.http_url("cgi/slow.sh");
  test::ConfigFiles config("");
  auto fake_now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  auto transport =
      make_http_transport(config.get(), {url, std::nullopt}, [fake_now] { return *fake_now; });
  ASSERT_TRUE(transport) << transport.error().message;
  // The first action starts the 180-second operation; a POST stream sends nothing yet.
  ASSERT_TRUE((*transport)->action(url, SmartService::UploadPack));
  *fake_now += 179s;  // one second left: the request may take no longer
  // The listing request gets at most the one remaining second, and the script's sleep outlasts it,
  // so the error is a request timeout rather than an operation timeout.
  auto stream = (*transport)->action(url, SmartService::UploadPackLs);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().message, "Git HTTP request timed out");
}

TEST_F(HttpBadInput, ConnectionRefusedIsARequestFailure) {
  // Nothing is expected to listen on port 1, so the connection attempt itself fails.
  EXPECT_EQ(fetch_from("https://127.0.0.1:1/repo.git").message, "Git HTTP request failed");
}

}  // namespace
}  // namespace git_client::http
