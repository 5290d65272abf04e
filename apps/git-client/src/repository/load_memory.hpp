#pragma once

#include <git2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/git_handles.hpp"
#include "repository/history.hpp"
#include "repository/reference_listing.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// What lstat says of a working-tree file; `exists` is false when there is no file.
struct FileStamp {
  bool exists = false;
  int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0, size = 0;
  uint64_t inode = 0, device = 0;
  uint32_t mode = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of_file(const std::string& file);

// What one file's patch text was made from: both sides' blob ids and modes, and for the working
// tree side the file's stamp.
struct PatchStamp {
  git_oid from_id{};
  git_oid to_id{};
  uint32_t from_mode = 0;
  uint32_t to_mode = 0;
  FileStamp file;
  bool operator==(const PatchStamp& other) const;
};

// A text that changes whenever a configuration file a repository handle reads changes: the
// repository's own files and the global, XDG, system and program-data files.
std::string configuration_key(const std::string& common_dir, const std::string& git_dir);

// The repository handle a load read with, for the next refresh of the same path: its object
// cache still holds the trees that load read. Handed out once. A handle caches some settings for
// its life, so it is kept only while the configuration files read as they did before the load
// that used it began.
class KeptRepository {
 public:
  void keep(std::string path, std::string config_key, RepositoryPtr repo);
  // The handle kept for `path` when the configuration files still read `config_key`, ready for
  // a new load (index, references and attribute files are read afresh); null otherwise.
  RepositoryPtr take(const std::string& path, const std::string& config_key);

 private:
  std::mutex mutex_;
  std::string path_;
  std::string config_key_;
  RepositoryPtr repo_;
};

// Ahead/behind per (branch target, upstream target), full ids.
using AheadBehindCounts =
    std::map<std::pair<std::string, std::string>, std::pair<uint32_t, uint32_t>>;
// Each tag as read, by name, with the id its reference named.
using TagsRead = std::map<std::string, std::pair<git_oid, TagInfo>>;

// What a load saw, kept for the next load of the same repository.
struct LoadMemoryState {
  std::string git_dir;  // the repository it speaks of
  std::string common_dir;
  mutable KeptRepository kept;
  // Wall-clock second at which the load began: a file changed in the same second or the one
  // before may have changed again without its stamp showing it.
  int64_t started_s = 0;
  // The history window and what it was walked from (HEAD's and every branch tip's target, the
  // shallow and graft files); empty key when the window cannot be kept.
  std::string history_key;
  std::vector<CommitInfo> window;
  AheadBehindCounts ahead_behind;
  TagsRead tags;
  // The commit each tag reference's target labels.
  LabelledCommits labelled_commits;
  // The reference listing and the files it was read from (see ReferenceFiles); null when it
  // cannot be kept.
  std::shared_ptr<const ReferenceListing> references;
  std::string reference_files;
  // What attribute and configuration files said, which can change any patch text; empty when
  // the patches cannot be kept.
  std::string attributes_key;
  std::map<DiffKey, PatchStamp> patch_stamps;
  // Shared with the loads that keep them, so a kept patch is copied once, into its snapshot.
  std::map<DiffKey, std::shared_ptr<const DiffModel>> models;
};

// Whether the working-tree file behind `stamp` was last changed early enough before a load
// begun at `started_s` that a later change must show in its stamp.
bool settled_before(const FileStamp& stamp, int64_t started_s);

// The names and stamps of the files a reference listing is read from: every entry under the
// common folder's refs/ (and the repository folder's own, for a linked work tree) and
// packed-refs. Equal keys with every file settled before a load began mean that load's listing
// still holds.
struct ReferenceFiles {
  std::string key;
  FileStamp newest;  // the stamp with the latest modification time
};
// None when a folder cannot be read or holds a symbolic link (its target is not stamped).
std::optional<ReferenceFiles> reference_files(git_repository* repo);

// Whether `path` names a ".gitattributes" file.
bool is_attributes_file(std::string_view path);

// A text that changes whenever a file that decides the attributes or diff settings changed:
// the repository's configuration and info/attributes, every ".gitattributes" the index holds
// (with its blob id), and those of `worktree_attribute_files` (".gitattributes" files that
// differ from the index in the working tree, by their stamps).
std::string attributes_key(git_repository* repo, git_index* index,
                           const std::vector<std::string>& worktree_attribute_files);

// A text that changes whenever the history window can: HEAD's target, every branch and other
// non-tag reference with its target (from `labels`, keyed by full id), and the shallow and
// graft files.
std::string history_key(git_repository* repo,
                        const std::unordered_map<std::string, std::vector<RefLabel>>& labels);

}  // namespace git_client
