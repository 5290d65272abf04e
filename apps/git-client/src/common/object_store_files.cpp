#include "common/object_store_files.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

#include "common/owned_dir.hpp"

namespace git_client {
namespace {

const char* kind_name(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  return "no regular file";
}

// Checks the entries of one folder; a folder that is not there holds nothing.
Status check_folder(const std::string& folder, bool folders_allowed) {
  DirPtr dir(::opendir(folder.c_str()));
  if (!dir) return {};
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_REG) continue;
    if (entry->d_type == DT_DIR && folders_allowed) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // A link is followed, as the reader follows it; one that leads nowhere is only missing.
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && folders_allowed)) continue;
    Error error(path + " is " + kind_name(st.st_mode) + " in the object store");
    error.tell("The object store holds " + path + ", which is " + kind_name(st.st_mode) +
               " where a file should be; git cannot read it either. Remove it, or fetch the "
               "object again");
    return fail(std::move(error));
  }
  return {};
}

// The object folders `objects_dir`/info/alternates names, relative ones read from
// `objects_dir`.
std::vector<std::string> alternates_of(const std::string& objects_dir) {
  std::vector<std::string> found;
  std::ifstream in(objects_dir + "/info/alternates");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    found.push_back(line[0] == '/' ? line : objects_dir + "/" + line);
  }
  return found;
}

Status check_objects(const std::string& objects_dir, int alternates_depth) {
  std::string base = objects_dir;
  if (!base.empty() && base.back() == '/') base.pop_back();
  std::array<char, 3> hex{};
  for (int i = 0; i < 256; ++i) {
    std::snprintf(hex.data(), hex.size(), "%02x", i);
    if (auto ok = check_folder(base + "/" + hex.data(), false); !ok) return ok;
  }
  // Packs may hold folders of their own (pack/tmp_*); only the files matter.
  if (auto ok = check_folder(base + "/pack", true); !ok) return ok;
  // Borrowed objects are read the same way; git follows alternates five levels deep.
  if (alternates_depth >= 5) return {};
  for (const std::string& alternate : alternates_of(base)) {
    if (auto ok = check_objects(alternate, alternates_depth + 1); !ok) return ok;
  }
  return {};
}

}  // namespace

Status check_object_store_files(const std::string& objects_dir) {
  return check_objects(objects_dir, 0);
}

}  // namespace git_client
