#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace git_client {

// A whole file mapped read-only into memory, unmapped when the owner goes away. Files that git
// replaces by renaming a new file over them stay readable as they were when mapped.
class MappedFile {
 public:
  // Nullopt when the file cannot be opened or mapped; an empty file maps to no bytes.
  static std::optional<MappedFile> open(const std::string& path);

  MappedFile() = default;  // maps nothing

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void release();
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace git_client
