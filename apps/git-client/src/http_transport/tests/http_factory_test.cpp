/*
 * Checks how `make_http_transport` turns Git configuration into a transport: it refuses
 * sslVerify=false, builds one credential scope per URL, and reads and checks the CA bundle named
 * by http.sslCAInfo. Most cases go through `factory_error`, which writes the configuration text to
 * files, builds a transport for a fixed URL, and returns the error message or an empty string.
 * `parse_ca_bundle` is also called directly to check the order of certificates.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "http_transport/ca_bundle.hpp"
#include "http_transport/http_transport_factory.hpp"
#include "http_transport/tests/config_files.hpp"
#include "testing/https_peer.hpp"

namespace git_client::http {
namespace {

namespace fs = std::filesystem;
using test::ConfigFiles;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const testing::TestCa& shared_ca() {
  // Both objects are function-local statics, so the CA is made once per process and shared by
  // every test; the directory lives as long as the CA files inside it.
  static testing::TempDir dir;
  static testing::TestCa ca = testing::make_test_ca(dir.path(), "Factory Test CA");
  return ca;
}

std::string factory_error(const std::string& config_text,
                          HttpRemoteUrls urls = {"https://example.com/r.git", std::nullopt}) {
  ConfigFiles config(config_text);
  auto transport = make_http_transport(config.get(), urls);
  // An empty string means the factory accepted the configuration, so "" in the expectations means
  // success.
  return transport ? std::string() : transport.error().message;
}

std::string ca_config(const fs::path& path) {
  return "[http]\n\tsslCAInfo = " + path.string() + "\n";
}

TEST(HttpFactory, SslVerifyFalseIsRefused) {
  // Every spelling of false must be refused.
  for (const char* value : {"false", "no", "off", "0"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(factory_error(std::string("[http]\n\tsslVerify = ") + value + "\n"),
              "disabling Git HTTPS certificate verification is not supported");
  }
}

TEST(HttpFactory, SslVerifyTrueOrUnreadableKeepsVerification) {
  EXPECT_EQ(factory_error("[http]\n\tsslVerify = true\n"), "");
  // A value that does not parse as a boolean keeps verification on instead of failing.
  EXPECT_EQ(factory_error("[http]\n\tsslVerify = maybe\n"), "");
  EXPECT_EQ(factory_error(""), "");
}

TEST(HttpFactory, BuildsOneScopePerHttpUrl) {
  ConfigFiles config("[credential]\n\thelper = store\n");
  auto transport =
      make_http_transport(config.get(), {"https://example.com/r.git", "http://example.com/p.git"});
  ASSERT_TRUE(transport) << transport.error().message;
  // The second URL yields the scope at index 1, with protocol "http" and the configured helper
  // list.
  ASSERT_EQ((*transport)->scopes().size(), 2u);
  EXPECT_EQ((*transport)->scopes()[1].protocol, "http");
  EXPECT_EQ((*transport)->scopes()[1].helpers, std::vector<std::string>{"store"});
}

TEST(HttpFactory, CaBundleProblems) {
  testing::TempDir dir;
  const auto& ca = shared_ca();
  auto key_only = dir.path() / "key-only.pem";
  fs::copy_file(ca.key, key_only);
  auto text_only = dir.path() / "text.pem";
  std::ofstream(text_only) << "no certificates here\n";
  auto broken = dir.path() / "broken.pem";
  // The PEM markers are intact but the body holds characters that are not base64.
  std::ofstream(broken) << "-----BEGIN CERTIFICATE-----\nAAAA####\n-----END CERTIFICATE-----\n";
  auto truncated = dir.path() / "truncated.pem";
  std::string cert = read_all(ca.certificate);
  // Half of the certificate text cuts the PEM block off partway through.
  std::ofstream(truncated) << cert.substr(0, cert.size() / 2);
  auto unreadable_dir = dir.path() / "folder";
  fs::create_directories(unreadable_dir);
  auto fifo = dir.path() / "fifo";
  // The FIFO must be refused as not a regular file, with the same message as a directory, not as
  // an open or parse error.
  mkfifo(fifo.c_str(), 0600);

  struct Case {
    std::string name;
    std::string config;
    std::string message;
  };
  const Case cases[] = {
      {"missing file", ca_config(dir.path() / "missing.pem"), "could not open Git HTTPS CA bundle"},
      {"directory", ca_config(unreadable_dir), "Git HTTPS CA bundle must be a regular file"},
      {"fifo", ca_config(fifo), "Git HTTPS CA bundle must be a regular file"},
      {"private key only", ca_config(key_only), "Git HTTPS CA bundle contains no certificates"},
      {"plain text", ca_config(text_only), "Git HTTPS CA bundle contains no certificates"},
      {"bad base64", ca_config(broken), "invalid Git HTTPS CA bundle"},
      {"truncated certificate", ca_config(truncated), "invalid Git HTTPS CA bundle"},
      {"empty value", "[http]\n\tsslCAInfo =\n", "could not open Git HTTPS CA bundle"},
      {"good bundle", ca_config(ca.certificate), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(factory_error(c.config), c.message);
  }
}

TEST(HttpFactory, CaBundleOfExactly4MiBIsReadOneByteMoreIsNot) {
  testing::TempDir dir;
  std::string cert = read_all(shared_ca().certificate);
  // Text outside PEM blocks is ignored, so padding in front keeps the bundle valid.
  auto padded = [&](size_t total) {
    // Filler of '#' bytes with a newline last, so the certificate starts on its own line. For a
    // 1200-byte certificate and a total of 4194304, that is 4193104 filler bytes, and the file is
    // exactly `total` bytes. This needs `total` to be larger than the certificate.
    std::string text(total - cert.size(), '#');
    text[text.size() - 1] = '\n';
    return text + cert;
  };
  auto exact = dir.path() / "exact.pem";
  std::ofstream(exact, std::ios::binary) << padded(4194304);
  ASSERT_EQ(fs::file_size(exact), 4194304u);
  auto over = dir.path() / "over.pem";
  std::ofstream(over, std::ios::binary) << padded(4194305);
  EXPECT_EQ(factory_error(ca_config(exact)), "");
  // 4194304 bytes is exactly 4 MiB: that size is accepted and one byte more is refused.
  EXPECT_EQ(factory_error(ca_config(over)), "Git HTTPS CA bundle exceeds 4 MiB");
}

TEST(HttpFactory, CaBundlePathMayStartWithHome) {
  const auto& home = testing::isolated_home();
  fs::copy_file(shared_ca().certificate, home / "bundle.pem", fs::copy_options::overwrite_existing);
  // "~/" is expanded against the isolated home directory, where the bundle was just copied.
  EXPECT_EQ(factory_error("[http]\n\tsslCAInfo = ~/bundle.pem\n"), "");
}

TEST(HttpFactory, BundleCertificatesComeBackInFileOrder) {
  testing::TempDir dir;
  auto second = testing::make_test_ca(dir.path(), "Second");
  std::string both = read_all(shared_ca().certificate) + "\n" + read_all(second.certificate);
  auto certificates = parse_ca_bundle(both);
  ASSERT_TRUE(certificates) << certificates.error().message;
  ASSERT_EQ(certificates->size(), 2u);
  char name[256];
  // X509_NAME_oneline formats the subject as "/CN=...", so index 1 naming the second CA shows that
  // file order is kept.
  X509_NAME_oneline(X509_get_subject_name((*certificates)[1].get()), name, sizeof name);
  EXPECT_EQ(std::string(name), "/CN=Second");
}

}  // namespace
}  // namespace git_client::http
