/*
 * Loads CA certificates from a PEM bundle: load_ca_bundle opens the path, insists on a regular
 * file, reads at most one byte more than kCaBundleMaxBytes and passes the bytes to
 * parse_ca_bundle. That function walks the PEM blocks through an in-memory BIO, keeps only
 * certificate blocks, decodes each as DER, and fails on any malformed block or when no certificate
 * is found. Small RAII holders release the descriptor, the BIO and each block's buffers on every
 * return path.
 */
#include "http_transport/ca_bundle.hpp"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "http_transport/transport_errors.hpp"

namespace git_client::http {
namespace {

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

struct PemBlock {
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  PemBlock() = default;
  PemBlock(const PemBlock&) = delete;
  PemBlock& operator=(const PemBlock&) = delete;
  ~PemBlock() {
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
};

}  // namespace

TransportResult<std::vector<X509Ptr>> parse_ca_bundle(std::string_view pem) {
  // BIO_new_mem_buf takes an int length, so larger input is refused before the cast.
  if (pem.size() > static_cast<size_t>(INT32_MAX)) return own_error("invalid Git HTTPS CA bundle");
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return own_error("invalid Git HTTPS CA bundle");
  std::vector<X509Ptr> certificates;
  for (;;) {
    // Clearing first leaves only this read's errors in the queue, so the check below sees why this
    // read stopped.
    ERR_clear_error();
    PemBlock block;
    if (PEM_read_bio(bio.get(), &block.name, &block.header, &block.data, &block.length) != 1) {
      unsigned long error = ERR_peek_last_error();
      ERR_clear_error();
      // "No start line" is how the reader says that no further block follows.
      if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE) break;
      return own_error("invalid Git HTTPS CA bundle");
    }
    if (std::strcmp(block.name, PEM_STRING_X509) != 0 &&
        std::strcmp(block.name, PEM_STRING_X509_OLD) != 0) {
      // Other block types, such as keys, are skipped without failing.
      continue;
    }
    const unsigned char* cursor = block.data;
    X509Ptr cert(d2i_X509(nullptr, &cursor, block.length));
    // d2i_X509 moves the cursor past the bytes it used; any bytes left over in the block count as
    // malformed.
    if (!cert || cursor != block.data + block.length) {
      ERR_clear_error();
      return own_error("invalid Git HTTPS CA bundle");
    }
    certificates.push_back(std::move(cert));
  }
  if (certificates.empty()) return own_error("Git HTTPS CA bundle contains no certificates");
  return certificates;
}

TransportResult<std::vector<X509Ptr>> load_ca_bundle(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check below then
  // rejects.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return own_error("could not open Git HTTPS CA bundle");
  FileCloser closer{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0) return own_error("could not inspect Git HTTPS CA bundle");
  if (!S_ISREG(info.st_mode)) return own_error("Git HTTPS CA bundle must be a regular file");

  std::string bytes;
  // Reading up to one byte past the limit detects an oversized file without relying on st_size.
  bytes.resize(kCaBundleMaxBytes + 1);
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return own_error("could not read Git HTTPS CA bundle");
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  if (filled > kCaBundleMaxBytes) return own_error("Git HTTPS CA bundle exceeds 4 MiB");
  return parse_ca_bundle(bytes);
}

}  // namespace git_client::http
