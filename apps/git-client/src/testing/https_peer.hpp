#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client::testing {

// A certificate authority made with the openssl CLI (P-256 key, self-signed certificate).
struct TestCa {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM
};
TestCa make_test_ca(const std::filesystem::path& dir, const std::string& name);

struct HttpsPeerOptions {
  // The one account of the Basic-auth user file.
  std::string user = "pusher";
  std::string password = "Push-Secret-4711";
};

// lighttpd on 127.0.0.1 serving Git's smart HTTP (git http-backend) over TLS with a certificate
// for 127.0.0.1 signed by its own CA, plus a plain-HTTP port with the same routes:
//   /git/{repo}     fetch anonymous, push with Basic auth
//   /auth/{repo}    everything with Basic auth
//   /digest/{repo}  everything behind a Digest-only challenge
//   /redirect/{x}   302 to /git/{x}
//   /cgi/{name}.sh  shell scripts added with add_cgi_script (PATH_INFO after the name)
class HttpsPeer {
 public:
  explicit HttpsPeer(HttpsPeerOptions options = {});
  HttpsPeer(const HttpsPeer&) = delete;
  HttpsPeer& operator=(const HttpsPeer&) = delete;
  ~HttpsPeer();

  const TestCa& ca() const { return ca_; }
  const HttpsPeerOptions& options() const { return options_; }
  uint16_t https_port() const { return https_port_; }
  uint16_t http_port() const { return http_port_; }
  // "https://127.0.0.1:{port}/{path}"
  std::string https_url(const std::string& path) const;
  std::string http_url(const std::string& path) const;

  // A bare repository served under every route as {name}.
  std::filesystem::path create_bare_repository(const std::string& name) const;
  // The same, holding the commit `seed` makes on its main: README with "hello\n".
  std::filesystem::path create_seeded_repository(const std::string& name,
                                                 const TempRepo& seed) const;
  // Makes `client` trust the peer's certificate authority.
  void trust(const TempRepo& client) const;
  std::filesystem::path repository_path(const std::string& name) const;
  // A CGI script run by /bin/sh for /cgi/{name}.sh; it writes CGI headers and body to stdout.
  void add_cgi_script(const std::string& name, const std::string& body) const;
  // What lighttpd wrote to its error log.
  std::string log() const;

 private:
  void write_config() const;
  bool start();
  void stop();

  HttpsPeerOptions options_;
  TempDir dir_;
  TestCa ca_;
  uint16_t https_port_ = 0;
  uint16_t http_port_ = 0;
  std::unique_ptr<BackgroundProcess> server_;
};

}  // namespace git_client::testing
