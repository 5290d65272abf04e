#include "common/repository_index.hpp"

#include <fcntl.h>
#include <git2/sys/repository.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/file_copy.hpp"
#include "common/mapped_file.hpp"
#include "common/owned_fd.hpp"

namespace git_client {
namespace {

constexpr size_t CHECKSUM_SIZE = 20;  // SHA-1: the only object format this version reads
constexpr size_t HEADER_SIZE = 12;

}  // namespace

bool index_checksum_skipped(const std::string& path) {
  auto file = MappedFile::open(path);
  if (!file || file->size() < HEADER_SIZE + CHECKSUM_SIZE) return false;
  const auto* end = file->data() + file->size();
  return std::all_of(end - CHECKSUM_SIZE, end, [](uint8_t byte) { return byte == 0; });
}

Status restore_index_checksum(const std::string& path) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  {
    auto file = MappedFile::open(path);
    if (!file || file->size() < HEADER_SIZE + CHECKSUM_SIZE) {
      return fail("the index cannot be read: it is too short");
    }
    unsigned int digest_size = 0;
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
  if (!index_checksum_skipped(index_file)) {
    git_index* raw_index = nullptr;
    if (int rc = git_repository_index(&raw_index, repo); rc != 0) {
      return fail(Error::wrap("the index cannot be read", git_error(rc)));
    }
    return IndexPtr(raw_index);
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string copy =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/git-client-index-XXXXXX";
  OwnedFd fd(::mkstemp(copy.data()));
  if (!fd.valid())
    return fail(Error::wrap("the index cannot be read", Error(std::strerror(errno))));
  // Removed once read: the copy is only ever read at open.
  struct Unlink {
    std::string path;
    ~Unlink() { ::unlink(path.c_str()); }
  } remove_copy{copy};
  fd.reset();
  if (!copy_file(index_file, copy)) {
    return fail(Error::wrap("the index cannot be read", Error(std::strerror(errno))));
  }
  if (auto restored = restore_index_checksum(copy); !restored) return fail(restored.error());
  git_index* raw = nullptr;
  if (int open_rc = git_index_open(&raw, copy.c_str()); open_rc < 0) {
    return fail(Error::wrap("the index cannot be read", git_error(open_rc)));
  }
  IndexPtr index(raw);
  if (int set_rc = git_repository_set_index(repo, index.get()); set_rc < 0) {
    return fail(Error::wrap("the index cannot be read", git_error(set_rc)));
  }
  if (int caps_rc = git_index_set_caps(index.get(), GIT_INDEX_CAPABILITY_FROM_OWNER); caps_rc < 0) {
    return fail(Error::wrap("the index cannot be read", git_error(caps_rc)));
  }
  return index;
}

}  // namespace git_client
