/*
 * Reads the trailing SHA-1 checksum of a git index file and loads the repository's index through
 * libgit2. index_checksum_skipped maps the file and checks its last 20 bytes.
 * restore_index_checksum hashes everything before those bytes and writes the digest in their
 * place. repository_index checks for the zero checksum before asking libgit2, then turns extension
 * names found in libgit2's error text into sentences.
 */
#include "common/repository_index.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/mapped_file.hpp"
#include "common/owned_fd.hpp"

namespace git_client {
namespace {

constexpr size_t CHECKSUM_SIZE = 20;  // SHA-1: the only object format this version reads
constexpr size_t HEADER_SIZE = 12;

}  // namespace

bool index_checksum_skipped(const std::string& path) {
  auto file = MappedFile::open(path);
  // A file too short to hold a header and a checksum counts as not skipped.
  if (!file || file->size() < HEADER_SIZE + CHECKSUM_SIZE) return false;
  const auto* end = file->data() + file->size();
  return std::all_of(end - CHECKSUM_SIZE, end, [](uint8_t byte) { return byte == 0; });
}

Status restore_index_checksum(const std::string& path) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  {
    // The mapping is dropped at the end of this block, before the file is opened for writing.
    auto file = MappedFile::open(path);
    if (!file || file->size() < HEADER_SIZE + CHECKSUM_SIZE) {
      return fail("the index cannot be read: it is too short");
    }
    unsigned int digest_size = 0;
    // Hashes every byte but the last 20; a 100-byte file, for example, has its first 80 bytes
    // hashed.
    if (EVP_Digest(file->data(), file->size() - CHECKSUM_SIZE, digest.data(), &digest_size,
                   EVP_sha1(), nullptr) != 1 ||
        digest_size != CHECKSUM_SIZE) {
      return fail("the index's checksum cannot be computed");
    }
  }
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid())
    return fail(Error::wrap("the index cannot be read", Error(std::strerror(errno))));
  const off_t size = ::lseek(fd.get(), 0, SEEK_END);
  // The end offset gives where the checksum begins, and a short pwrite fails the same way as an
  // error.
  if (size < static_cast<off_t>(CHECKSUM_SIZE) ||
      ::pwrite(fd.get(), digest.data(), CHECKSUM_SIZE, size - static_cast<off_t>(CHECKSUM_SIZE)) !=
          static_cast<ssize_t>(CHECKSUM_SIZE)) {
    return fail(Error::wrap("the index cannot be read", Error(std::strerror(errno))));
  }
  return {};
}

Result<IndexPtr> repository_index(git_repository* repo) {
  const std::string index_file = std::string(git_repository_path(repo)) + "index";
  // Looked at first: libgit2 1.5 keeps what it parsed when it refuses the checksum.
  if (index_checksum_skipped(index_file)) {
    return fail_told(Error("the index cannot be read: its checksum was skipped (index.skipHash)"),
                     SKIPPED_CHECKSUM_SENTENCE);
  }
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo); rc != 0) {
    Error error = Error::wrap("the index cannot be read", git_error(rc));
    const std::string why = error.cause_message();
    // Split and sparse indexes are told apart only by the extension that libgit2's message names.
    if (why.find("extension: 'link'") != std::string::npos) {
      return fail_told(std::move(error), SPLIT_INDEX_SENTENCE);
    }
    if (why.find("extension: 'sdir'") != std::string::npos) {
      return fail_told(std::move(error), SPARSE_INDEX_SENTENCE);
    }
    return fail(std::move(error));
  }
  return IndexPtr(raw_index);
}

}  // namespace git_client
