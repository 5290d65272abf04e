/*
 * Runs a lighttpd web server on loopback that serves Git repositories through git-http-backend
 * over HTTPS and plain HTTP, for client tests. The constructor creates a throwaway CA and a server
 * certificate signed by it, sets up the repos, cgi, www and upload directories and a user file,
 * and then tries up to five times to pick two free ports, write the config and start the server.
 * The config maps /git/, /auth/ and /digest/ to the backend with different authentication rules,
 * runs /cgi/ shell scripts and redirects /redirect/ to /git/ with a 302. The helpers put
 * repositories under repos, trust the CA in a client and return the logs.
 */
#include "testing/https_peer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace git_client::testing {
namespace {

namespace fs = std::filesystem;

// Throws if the write failed, so setup stops instead of starting the server with a truncated file.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The error text names argv[0] and argv[1], so callers must pass at least two arguments.
void run_checked(const std::vector<std::string>& argv) {
  auto result = run_process(argv);
  if (result.exit_status != 0) {
    throw std::runtime_error(argv[0] + " " + argv[1] + " failed: " + result.err);
  }
}

// Binding to port 0 makes the kernel choose a port, which is read back and then released. The port
// is only known to be free at that moment, which is why the constructor retries.
uint16_t free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Succeeds once something is listening on the loopback port.
bool port_accepts(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Creates a self-signed P-256 CA with no passphrase, valid for 3 days. Its critical CA and
// keyCertSign extensions let it act as an issuer for the server certificate.
TestCa make_test_ca(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  TestCa ca{dir / (name + ".crt"), dir / (name + ".key")};
  run_checked({"openssl",
               "req",
               "-x509",
               "-newkey",
               "ec",
               "-pkeyopt",
               "ec_paramgen_curve:P-256",
               "-nodes",
               "-keyout",
               ca.key.string(),
               "-out",
               ca.certificate.string(),
               "-days",
               "3",
               "-subj",
               "/CN=" + name,
               "-addext",
               "basicConstraints=critical,CA:TRUE",
               "-addext",
               "keyUsage=critical,keyCertSign,cRLSign"});
  return ca;
}

HttpsPeer::HttpsPeer(HttpsPeerOptions options) : options_(std::move(options)) {
  isolated_home();
  const fs::path root = dir_.path();
  ca_ = make_test_ca(root / "ca", "Git Client Test CA");

  // The server certificate names 127.0.0.1 and localhost and chains to the CA.
  write_text(root / "server.ext",
             "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
             "extendedKeyUsage=serverAuth\n");
  // The server key and signing request are created first, then signed by the CA, with server.ext
  // adding the names and serverAuth usage.
  run_checked({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
               "-keyout", (root / "server.key").string(), "-out", (root / "server.csr").string(),
               "-subj", "/CN=127.0.0.1"});
  run_checked({"openssl", "x509", "-req", "-in", (root / "server.csr").string(), "-CA",
               ca_.certificate.string(), "-CAkey", ca_.key.string(), "-CAcreateserial", "-out",
               (root / "server.crt").string(), "-days", "3", "-extfile",
               (root / "server.ext").string()});

  fs::create_directories(root / "repos");
  fs::create_directories(root / "cgi");
  fs::create_directories(root / "www");
  fs::create_directories(root / "upload");
  // One "user:password" line for lighttpd's plain auth backend.
  write_text(root / "users", options_.user + ":" + options_.password + "\n");

  for (int attempt = 0; attempt < 5; ++attempt) {
    https_port_ = free_port();
    http_port_ = free_port();
    // Two separate free_port calls can return the same port, which lighttpd cannot bind twice, so
    // that attempt is skipped.
    if (https_port_ == http_port_) continue;
    write_config();
    if (start()) return;
  }
  // All five attempts failed; the logs are attached to help diagnose why.
  throw std::runtime_error("lighttpd did not start: " + log());
}

HttpsPeer::~HttpsPeer() {
  stop();
}

void HttpsPeer::write_config() const {
  const fs::path root = dir_.path();
  const std::string backend = "/usr/lib/git-core/git-http-backend";
  std::ostringstream c;
  // /git/ is anonymous except for receive-pack. The POST to git-receive-pack and the
  // service=git-receive-pack discovery both need basic auth, so fetches are anonymous and pushes
  // authenticated. /auth/ always uses basic auth, and /digest/ uses digest auth.
  c << "server.modules = (\"mod_alias\", \"mod_auth\", \"mod_authn_file\", \"mod_cgi\",\n"
       "                  \"mod_setenv\", \"mod_redirect\", \"mod_openssl\")\n"
    << "server.document-root = \"" << (root / "www").string() << "\"\n"
    << "server.bind = \"127.0.0.1\"\n"
    << "server.port = " << https_port_ << "\n"
    << "server.errorlog = \"" << (root / "error.log").string() << "\"\n"
    << "server.upload-dirs = (\"" << (root / "upload").string()
    << "\")\n"
    // Large pushes fail over HTTP/2 with this server; bodies are streamed, not buffered whole.
    << "server.feature-flags += (\"server.h2proto\" => \"disable\")\n"
    << "server.stream-response-body = 2\n"
    << "server.stream-request-body = 2\n"
    << "ssl.engine = \"enable\"\n"
    << "ssl.pemfile = \"" << (root / "server.crt").string() << "\"\n"
    << "ssl.privkey = \"" << (root / "server.key").string() << "\"\n"
    << "$SERVER[\"socket\"] == \"127.0.0.1:" << http_port_ << "\" { ssl.engine = \"disable\" }\n"
    << "auth.backend = \"plain\"\n"
    << "auth.backend.plain.userfile = \"" << (root / "users").string() << "\"\n"
    << "alias.url = (\"/git/\" => \"" << backend << "/\",\n"
    << "             \"/auth/\" => \"" << backend << "/\",\n"
    << "             \"/digest/\" => \"" << backend << "/\",\n"
    << "             \"/cgi/\" => \"" << (root / "cgi").string() << "/\")\n"
    << "url.redirect = (\"^/redirect/(.*)$\" => \"/git/$1\")\n"
    << "url.redirect-code = 302\n"
    << "$HTTP[\"url\"] =~ \"^/(git|auth|digest)/\" {\n"
    << "  cgi.assign = (\"\" => \"\")\n"
    << "  setenv.add-environment = (\"GIT_PROJECT_ROOT\" => \"" << (root / "repos").string()
    << "\", \"GIT_HTTP_EXPORT_ALL\" => \"1\")\n"
    << "}\n"
    << "$HTTP[\"url\"] =~ \"^/cgi/\" { cgi.assign = (\".sh\" => \"/bin/sh\") }\n"
    << "$HTTP[\"url\"] =~ \"^/git/.*/git-receive-pack$\" {\n"
    << "  auth.require = (\"\" => (\"method\" => \"basic\", \"realm\" => \"git\", \"require\" => "
       "\"valid-user\"))\n"
    << "}\n"
    << "$HTTP[\"querystring\"] =~ \"service=git-receive-pack\" {\n"
    << "  $HTTP[\"url\"] =~ \"^/git/\" {\n"
    << "    auth.require = (\"\" => (\"method\" => \"basic\", \"realm\" => \"git\", \"require\" => "
       "\"valid-user\"))\n"
    << "  }\n"
    << "}\n"
    << "$HTTP[\"url\"] =~ \"^/auth/\" {\n"
    << "  auth.require = (\"\" => (\"method\" => \"basic\", \"realm\" => \"git\", \"require\" => "
       "\"valid-user\"))\n"
    << "}\n"
    << "$HTTP[\"url\"] =~ \"^/digest/\" {\n"
    << "  auth.require = (\"\" => (\"method\" => \"digest\", \"realm\" => \"git\", \"require\" => "
       "\"valid-user\"))\n"
    << "}\n";
  write_text(root / "lighttpd.conf", c.str());
}

bool HttpsPeer::start() {
  const fs::path root = dir_.path();
  BackgroundOptions options;
  // stdout and stderr are appended to one file, so log() also keeps the output of earlier failed
  // attempts.
  options.out_file = options.err_file = (root / "stdout.log").string();
  options.append = true;
  server_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"/usr/sbin/lighttpd", "-D", "-f", (root / "lighttpd.conf").string()},
      options);
  // A pid of 0 or less means the process was not spawned.
  if (server_->pid() <= 0) return false;
  // Waits up to 500 × 10 ms = 5 s for both ports to accept, and gives up at once if lighttpd has
  // exited.
  for (int i = 0; i < 500; ++i) {
    if (port_accepts(https_port_) && port_accepts(http_port_)) return true;
    if (!server_->running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The server is stopped before the next attempt, so a slow instance cannot hold the ports.
  stop();
  return false;
}

void HttpsPeer::stop() {
  // Sends SIGTERM and allows up to 30 seconds for the server to exit.
  if (server_) server_->stop(SIGTERM, std::chrono::seconds(30));
  server_.reset();
}

std::string HttpsPeer::https_url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + "/" + path;
}

std::string HttpsPeer::http_url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + "/" + path;
}

fs::path HttpsPeer::repository_path(const std::string& name) const {
  return dir_.path() / "repos" / name;
}

fs::path HttpsPeer::create_bare_repository(const std::string& name) const {
  fs::path repo = repository_path(name);
  // GIT_PROJECT_ROOT is the repos directory, so a repository named "x.git" is served at
  // /git/x.git.
  git(dir_.path(), {"init", "-q", "--bare", "-b", "main", repo.string()});
  return repo;
}

fs::path HttpsPeer::create_seeded_repository(const std::string& name, const TempRepo& seed) const {
  fs::path repo = create_bare_repository(name);
  // Commits a README in the seed repository and pushes its main to the new bare repository.
  seed.commit_file("README", "hello\n", "first");
  seed.git({"push", "-q", repo.string(), "main"});
  return repo;
}

void HttpsPeer::trust(const TempRepo& client) const {
  // The client checks the server certificate against the test CA only through this repository's
  // http.sslCAInfo.
  client.git({"config", "http.sslCAInfo", ca_.certificate.string()});
}

void HttpsPeer::add_cgi_script(const std::string& name, const std::string& body) const {
  // Served at /cgi/<name>.sh and run by /bin/sh.
  write_text(dir_.path() / "cgi" / (name + ".sh"), body);
}

std::string HttpsPeer::log() const {
  // The error log comes first, followed by the server's stdout and stderr.
  return read_text(dir_.path() / "error.log") + read_text(dir_.path() / "stdout.log");
}

}  // namespace git_client::testing
