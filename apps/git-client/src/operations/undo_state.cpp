/*
 * Snapshots and restores the repository parts an UndoScope names: HEAD, chosen references together
 * with the bytes of annotated tag objects, index entries, work-tree files, the stash reflog, files
 * in the git folder, and local configuration sections. Capturing records content as blob ids,
 * written to the object store when `store` is true and only hashed otherwise. restore_undo_state
 * writes the snapshot back in a fixed order: references, HEAD, stash, configuration, git-folder
 * files, index, then work-tree files. first_difference names the first thing that differs between
 * two snapshots. to_json and undo_state_from_json carry a snapshot through JSON, hex-encoding any
 * bytes that are not UTF-8.
 */
#include "operations/undo_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "common/config_entries.hpp"
#include "common/owned_dir.hpp"
#include "common/owned_fd.hpp"
#include "common/repository_index.hpp"
#include "common/text.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// Git's file modes in octal. The gitlink mode marks a submodule commit, whose id belongs to
// another repository, which is why objects() skips it.
constexpr std::uint32_t MODE_FILE = 0100644;
constexpr std::uint32_t MODE_EXECUTABLE = 0100755;
constexpr std::uint32_t MODE_LINK = 0120000;
constexpr std::uint32_t MODE_GITLINK = 0160000;
// Prefix that marks a stored reference value as symbolic rather than an object id.
constexpr const char* SYMBOLIC = "ref: ";
constexpr const char* UNDO_LOG_MESSAGE = "git-client: undo";

// Names and texts may hold any bytes; JSON holds UTF-8 only, so other bytes go as hex.
nlohmann::json bytes_json(const std::string& bytes) {
  // Bytes that are valid UTF-8 go out as a plain string. Any other bytes become {"hex": ...}, two
  // digits per byte, high nibble first; for example the bytes 0xff 0x41 give "ff41".
  if (is_valid_utf8(bytes)) return bytes;
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += DIGITS[c >> 4];
    hex += DIGITS[c & 15];
  }
  return {{"hex", hex}};
}

// Inverse of bytes_json: a string is taken as it stands, and otherwise each pair of hex digits
// becomes one byte, so "ff41" gives 0xff then 'A'.
std::string bytes_from(const nlohmann::json& json) {
  if (json.is_string()) return json.get<std::string>();
  const std::string hex = json.at("hex").get<std::string>();
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

Result<git_oid> parse_id(const std::string& hex) {
  git_oid id;
  if (int rc = git_oid_fromstr(&id, hex.c_str()); rc < 0) return fail_git("object id " + hex, rc);
  return id;
}

// Where `name` points: an id, "ref: <target>" for a symbolic reference, empty when absent.
Result<std::string> reference_value(git_repository* repo, const std::string& name) {
  git_reference* raw = nullptr;
  const int rc = git_reference_lookup(&raw, repo, name.c_str());
  if (rc == GIT_ENOTFOUND) {
    git_error_clear();
    return std::string();
  }
  if (rc < 0) return fail_git("reference " + name, rc);
  ReferencePtr ref(raw);
  if (git_reference_type(ref.get()) == GIT_REFERENCE_SYMBOLIC) {
    return SYMBOLIC + std::string(git_reference_symbolic_target(ref.get()));
  }
  return oid_hex(*git_reference_target(ref.get()));
}

// The blob holding a tag object's own bytes: a deleted annotated tag is nowhere else.
Result<std::string> tag_body(git_repository* repo, const std::string& id, bool store) {
  auto oid = parse_id(id);
  if (!oid) return fail(oid.error());
  OdbPtr odb;
  {
    git_odb* raw = nullptr;
    if (int rc = git_repository_odb(&raw, repo); rc < 0) return fail_git("object store", rc);
    odb.reset(raw);
  }
  git_odb_object* raw_object = nullptr;
  if (int rc = git_odb_read(&raw_object, odb.get(), &*oid); rc < 0) {
    git_error_clear();
    return std::string();
  }
  std::unique_ptr<git_odb_object, decltype(&git_odb_object_free)> object(raw_object,
                                                                         git_odb_object_free);
  if (git_odb_object_type(object.get()) != GIT_OBJECT_TAG) return std::string();
  git_oid blob;
  const int rc = store ? git_blob_create_from_buffer(&blob, repo, git_odb_object_data(object.get()),
                                                     git_odb_object_size(object.get()))
                       : git_odb_hash(&blob, git_odb_object_data(object.get()),
                                      git_odb_object_size(object.get()), GIT_OBJECT_BLOB);
  if (rc < 0) return fail_git("tag object " + id, rc);
  return oid_hex(blob);
}

// With `store` false the id is only computed and nothing is written. restore_files relies on this
// to compare the disk with the snapshot without adding objects.
Result<std::string> blob_of_bytes(git_repository* repo, std::string_view bytes, bool store) {
  git_oid id;
  const int rc = store ? git_blob_create_from_buffer(&id, repo, bytes.data(), bytes.size())
                       : git_odb_hash(&id, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
  if (rc < 0) return fail_git(rc);
  return oid_hex(id);
}

Result<std::string> blob_of_file(git_repository* repo, const std::string& file, bool store) {
  git_oid id;
  // From disk, not from the work tree: the bytes as they are, without clean filters.
  const int rc = store ? git_blob_create_from_disk(&id, repo, file.c_str())
                       : git_odb_hashfile(&id, file.c_str(), GIT_OBJECT_BLOB);
  if (rc < 0) return fail_git("read " + file, rc);
  return oid_hex(id);
}

// git_repository_path ends with a slash, so `name` is appended directly.
std::string git_dir_file(git_repository* repo, const std::string& name) {
  return std::string(git_repository_path(repo)) + name;
}

// The files at and under `path` (relative), added to `files`; nothing when nothing is there.
// A nested repository's folder is left out, as git leaves it out.
Status capture_tree_path(git_repository* repo, const std::string& path, bool store,
                         std::vector<UndoState::File>& files) {
  // When either helper refuses the path, or lstat finds nothing, the path counts as absent:
  // nothing is added and the call still succeeds.
  if (!check_no_link_on_the_way(repo, path)) return {};
  const auto file = workdir_file(repo, path);
  if (!file) return {};
  struct stat st;
  if (::lstat(file->c_str(), &st) != 0) return {};
  // lstat rather than stat, so a link is recorded as a link, with its target text as the blob.
  // st_size is the target length, and readlink writes no terminator, so the string is cut to the n
  // bytes actually read.
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(file->c_str(), target.data(), target.size());
    if (n < 0) return fail("read link " + path + ": " + std::strerror(errno));
    target.resize(static_cast<size_t>(n));
    auto id = blob_of_bytes(repo, target, store);
    if (!id) return fail(Error::wrap("link " + path, id.error()));
    files.push_back({path, MODE_LINK, *id});
  } else if (S_ISREG(st.st_mode)) {
    auto id = blob_of_file(repo, *file, store);
    if (!id) return fail(id.error());
    // Only the owner's execute bit decides between 100755 and 100644. Sockets, pipes and other
    // file types are not recorded.
    files.push_back({path, (st.st_mode & S_IXUSR) ? MODE_EXECUTABLE : MODE_FILE, *id});
  } else if (S_ISDIR(st.st_mode)) {
    DirPtr dir(::opendir(file->c_str()));
    if (!dir) return fail("read folder " + path + ": " + std::strerror(errno));
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == ".git") continue;
      names.push_back(name);
    }
    // Sorting makes two captures of the same tree list files in the same order, whatever order
    // readdir returns them in.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      if (auto ok = capture_tree_path(repo, path + "/" + name, store, files); !ok) return ok;
    }
  }
  return {};
}

// Matches the path itself or anything below it as a folder. With scope "src", both "src" and
// "src/a.c" match, but "srcx/a.c" does not.
bool in_paths(const std::string& path, const std::vector<std::string>& scope) {
  return std::any_of(scope.begin(), scope.end(), [&](const std::string& p) {
    return path == p || (path.size() > p.size() && path.starts_with(p) && path[p.size()] == '/');
  });
}

// Keeps only the intent-to-add and skip-worktree bits of the extended flags, so restore_index sets
// only those bits again.
UndoState::IndexEntry entry_state(const git_index_entry& e) {
  return {e.path, git_index_entry_stage(&e), e.mode, oid_hex(e.id),
          static_cast<std::uint16_t>(
              e.flags_extended & (GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE))};
}

Status capture_index(git_repository* repo, const UndoScope& scope,
                     std::vector<UndoState::IndexEntry>& entries) {
  auto index = repository_index(repo);
  if (!index) return fail(Error::wrap("read the index", index.error()));
  // A force of 1 rereads the index file from disk, so the snapshot reflects the file as it is now
  // rather than a cached copy.
  if (int rc = git_index_read(index->get(), 1); rc < 0) return fail_git("read the index", rc);
  const size_t count = git_index_entrycount(index->get());
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* e = git_index_get_byindex(index->get(), i);
    if (scope.whole_index || in_paths(e->path, scope.index_paths))
      entries.push_back(entry_state(*e));
  }
  return {};
}

// The reflog lists entries newest first, so entry 0 is stash@{0}. That order is kept, and
// restore_stash depends on it.
Status capture_stash(git_repository* repo, std::vector<UndoState::StashEntry>& entries) {
  git_reflog* raw = nullptr;
  if (int rc = git_reflog_read(&raw, repo, "refs/stash"); rc < 0) return fail_git("stash log", rc);
  ReflogPtr reflog(raw);
  const size_t count = git_reflog_entrycount(reflog.get());
  for (size_t i = 0; i < count; ++i) {
    const git_reflog_entry* e = git_reflog_entry_byindex(reflog.get(), i);
    const git_signature* who = git_reflog_entry_committer(e);
    const char* message = git_reflog_entry_message(e);
    entries.push_back({oid_hex(*git_reflog_entry_id_new(e)), message ? message : "",
                       who->name ? who->name : "", who->email ? who->email : "", who->when.time,
                       who->when.offset});
  }
  return {};
}

// Only the repository's own configuration level is opened, so capture and restore never read or
// write global or system settings.
Result<ConfigPtr> local_config(git_repository* repo) {
  git_config* raw = nullptr;
  if (int rc = git_repository_config(&raw, repo); rc < 0) return fail_git("configuration", rc);
  ConfigPtr all(raw);
  git_config* local = nullptr;
  if (int rc = git_config_open_level(&local, all.get(), GIT_CONFIG_LEVEL_LOCAL); rc < 0) {
    return fail_git("local configuration", rc);
  }
  return ConfigPtr(local);
}

Result<std::vector<UndoState::ConfigEntry>> section_entries(git_config* config,
                                                            const std::string& section) {
  // The trailing dot keeps section "branch.main" from also catching "branch.mainline.remote".
  auto found = config_entries_starting(config, section + ".");
  if (!found) return fail(Error::wrap("settings of " + section, found.error()));
  std::vector<UndoState::ConfigEntry> entries;
  for (auto& entry : *found) entries.push_back({std::move(entry.name), std::move(entry.value)});
  return entries;
}

// --- restoring ---

Status set_reference(git_repository* repo, const std::string& name, const std::string& value) {
  git_reference* raw = nullptr;
  if (value.empty()) {
    const int rc = git_reference_lookup(&raw, repo, name.c_str());
    if (rc == GIT_ENOTFOUND) {
      git_error_clear();
      return {};
    }
    if (rc < 0) return fail_git("reference " + name, rc);
    ReferencePtr ref(raw);
    if (int drc = git_reference_delete(ref.get()); drc < 0) return fail_git("delete " + name, drc);
    return {};
  }
  if (value.starts_with(SYMBOLIC)) {
    const std::string target = value.substr(std::strlen(SYMBOLIC));
    if (int rc = git_reference_symbolic_create(&raw, repo, name.c_str(), target.c_str(), 1,
                                               UNDO_LOG_MESSAGE);
        rc < 0) {
      return fail_git("point " + name + " at " + target, rc);
    }
    ReferencePtr done(raw);
    return {};
  }
  auto id = parse_id(value);
  if (!id) return fail(id.error());
  if (int rc = git_reference_create(&raw, repo, name.c_str(), &*id, 1, UNDO_LOG_MESSAGE); rc < 0) {
    return fail_git("set " + name, rc);
  }
  ReferencePtr done(raw);
  return {};
}

Result<std::string> blob_bytes(git_repository* repo, const std::string& id) {
  auto oid = parse_id(id);
  if (!oid) return fail(oid.error());
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, repo, &*oid); rc < 0) return fail_git("saved content", rc);
  std::unique_ptr<git_blob, decltype(&git_blob_free)> blob(raw, git_blob_free);
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<size_t>(git_blob_rawsize(blob.get())));
}

// Recreates a tag object from its saved bytes when the object store lost it; same bytes, same id.
Status ensure_tag_object(git_repository* repo, const UndoState::Ref& ref) {
  // There is nothing to recreate when no tag body was saved or the reference is symbolic.
  if (ref.tag_body.empty() || ref.value.starts_with(SYMBOLIC)) return {};
  auto id = parse_id(ref.value);
  if (!id) return fail(id.error());
  OdbPtr odb;
  git_odb* raw = nullptr;
  if (int rc = git_repository_odb(&raw, repo); rc < 0) return fail_git("object store", rc);
  odb.reset(raw);
  // If the tag object is still in the store, nothing is written.
  if (git_odb_exists(odb.get(), &*id)) return {};
  auto bytes = blob_bytes(repo, ref.tag_body);
  if (!bytes) return fail(bytes.error());
  git_oid written;
  if (int rc = git_odb_write(&written, odb.get(), bytes->data(), bytes->size(), GIT_OBJECT_TAG);
      rc < 0) {
    return fail_git("restore tag object", rc);
  }
  return {};
}

Status restore_stash(git_repository* repo, const std::vector<UndoState::StashEntry>& entries) {
  // An empty saved list means the stash did not exist, so refs/stash is deleted.
  if (entries.empty()) return set_reference(repo, "refs/stash", "");
  // The reference is pointed at the newest entry first, so a stash log exists to read. Every entry
  // in it is then dropped before the saved ones are appended.
  if (auto ok = set_reference(repo, "refs/stash", entries.front().id); !ok) return ok;
  git_reflog* raw = nullptr;
  if (int rc = git_reflog_read(&raw, repo, "refs/stash"); rc < 0) return fail_git("stash log", rc);
  ReflogPtr reflog(raw);
  while (git_reflog_entrycount(reflog.get()) > 0) {
    // Always dropping entry 0 empties the log whatever its length. rewrite_previous is 0, so the
    // remaining entries are left unchanged while they are dropped.
    if (int rc = git_reflog_drop(reflog.get(), 0, 0); rc < 0) return fail_git("stash log", rc);
  }
  // Appended oldest first: the newest entry ends at index 0, stash@{0}.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto id = parse_id(it->id);
    if (!id) return fail(id.error());
    git_signature* sig = nullptr;
    if (int rc = git_signature_new(&sig, it->name.c_str(), it->email.c_str(), it->time, it->offset);
        rc < 0) {
      return fail_git("stash entry", rc);
    }
    SignaturePtr who(sig);
    if (int rc = git_reflog_append(reflog.get(), &*id, who.get(), it->message.c_str()); rc < 0) {
      return fail_git("stash log", rc);
    }
  }
  // The log is written once, after all entries are in place, rather than after each append.
  if (int rc = git_reflog_write(reflog.get()); rc < 0) return fail_git("write stash log", rc);
  return {};
}

Status restore_config(git_repository* repo, const UndoState& state) {
  auto config = local_config(repo);
  if (!config) return fail(config.error());
  for (const auto& section : state.scope.config_sections) {
    auto present = section_entries(config->get(), section);
    if (!present) return fail(present.error());
    // The set lists a multi-valued name only once, and deleting it with the pattern ".*" removes
    // all of its values together.
    std::set<std::string> names;
    for (const auto& entry : *present) names.insert(entry.name);
    // Every name currently in the scoped sections is cleared before any saved value is added.
    // Settings added since the capture therefore disappear, and saved ones are not duplicated.
    for (const auto& name : names) {
      if (int rc = git_config_delete_multivar(config->get(), name.c_str(), ".*"); rc < 0) {
        return fail_git("settings of " + section, rc);
      }
    }
  }
  for (const auto& entry : state.config) {
    // Nothing is left to match, so each value is added after those before it.
    if (int rc =
            git_config_set_multivar(config->get(), entry.name.c_str(), "^$", entry.value.c_str());
        rc < 0) {
      return fail_git("setting " + entry.name, rc);
    }
  }
  return {};
}

// Creates the folders leading to `path` inside the work tree; a link on the way is refused.
Status make_parent_folders(git_repository* repo, const std::string& path) {
  // For "a/b/c.txt" this creates "a" and then "a/b". EEXIST is accepted, so folders that are
  // already there cause no failure.
  if (auto ok = check_no_link_on_the_way(repo, path); !ok) return ok;
  const auto root = workdir_file(repo, "");
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = *root + path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail("create folder " + path.substr(0, slash) + ": " + std::strerror(errno));
    }
  }
  return {};
}

// Removes the folders that held `path` while they are empty, up to the work tree's root.
void remove_empty_parents(git_repository* repo, std::string path) {
  const auto root = workdir_file(repo, "");
  for (size_t slash = path.rfind('/'); slash != std::string::npos; slash = path.rfind('/')) {
    path.resize(slash);
    if (::rmdir((*root + path).c_str()) != 0) return;
  }
}

Status restore_files(git_repository* repo, const UndoState& state) {
  if (state.scope.tree_paths.empty()) return {};
  // A bare repository has no work tree, so there is nothing to write.
  if (git_repository_workdir(repo) == nullptr) return {};
  // The current files under the scoped paths are hashed without storing them, to be compared with
  // the saved ids.
  std::vector<UndoState::File> now;
  for (const auto& path : state.scope.tree_paths) {
    if (auto ok = capture_tree_path(repo, path, false, now); !ok) return ok;
  }
  std::map<std::string, const UndoState::File*> wanted;
  for (const auto& file : state.files) {
    if (file.mode != 0) wanted[file.path] = &file;
  }
  // Removing stray files before writing saved ones matters. If "a" is now a file and the snapshot
  // holds "a/b", unlinking "a" lets make_parent_folders create the folder "a".
  for (const auto& file : now) {
    if (wanted.contains(file.path)) continue;
    if (auto ok = check_writable_tree_path(repo, file.path, "remove"); !ok) return ok;
    const auto on_disk = workdir_file(repo, file.path);
    if (::unlink(on_disk->c_str()) != 0 && errno != ENOENT) {
      return fail("remove " + file.path + ": " + std::strerror(errno));
    }
    remove_empty_parents(repo, file.path);
  }
  std::map<std::string, const UndoState::File*> present;
  for (const auto& file : now) present[file.path] = &file;
  for (const auto& [path, file] : wanted) {
    const auto it = present.find(path);
    // A file whose path, mode and id already match is left untouched, so its timestamps do not
    // change.
    if (it != present.end() && *it->second == *file) continue;
    if (auto ok = make_parent_folders(repo, path); !ok) return ok;
    auto bytes = blob_bytes(repo, file->id);
    if (!bytes) return fail(Error::wrap("restore " + path, bytes.error()));
    if (auto ok = replace_file(*workdir_file(repo, path), *bytes, file->mode); !ok) return ok;
  }
  return {};
}

Status restore_index(git_repository* repo, const UndoState& state) {
  const UndoScope& scope = state.scope;
  if (!scope.whole_index && scope.index_paths.empty()) return {};
  // The lambda receives the index from change_index_locked and edits it in place.
  return change_index_locked(repo, "restore the index", [&](git_index* index) -> Status {
    // For a whole-index scope every entry is cleared. Otherwise only entries within the scoped
    // paths are removed, at every stage.
    if (scope.whole_index) {
      if (int rc = git_index_clear(index); rc < 0) return fail_git(rc);
    } else {
      // Back to front, so that removing an entry leaves the positions still to visit alone.
      for (size_t i = git_index_entrycount(index); i-- > 0;) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!in_paths(e->path, scope.index_paths)) continue;
        const std::string path = e->path;
        if (int rc = git_index_remove(index, path.c_str(), git_index_entry_stage(e)); rc < 0) {
          return fail_git(rc);
        }
      }
    }
    for (const auto& saved : state.index) {
      git_index_entry entry{};
      entry.path = saved.path.c_str();
      entry.mode = saved.mode;
      auto id = parse_id(saved.id);
      if (!id) return fail(id.error());
      entry.id = *id;
      // The stage goes into the high bits of flags, so a conflict entry at stage 2 comes back at
      // stage 2 rather than as a normal entry.
      entry.flags = static_cast<std::uint16_t>(saved.stage << GIT_INDEX_ENTRY_STAGESHIFT);
      entry.flags_extended = saved.extended_flags;
      if (int rc = git_index_add(index, &entry); rc < 0) return fail_git("entry " + saved.path, rc);
    }
    return {};
  });
}

Status restore_state_files(git_repository* repo, const UndoState& state) {
  for (const auto& file : state.state_files) {
    const std::string path = git_dir_file(repo, file.name);
    // A file in a folder of its own (sequencer/todo): git takes the folder's presence for a
    // range in progress, so it goes with its last file and comes back with the first.
    const size_t slash = file.name.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : git_dir_file(repo, file.name.substr(0, slash));
    // An empty id means the file did not exist at capture, so it is removed now, and a file that
    // is already gone counts as success.
    if (file.id.empty()) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fail("remove " + file.name + ": " + std::strerror(errno));
      }
      // The result is ignored: rmdir fails while other files remain in the folder, and the folder
      // then stays.
      if (!folder.empty()) ::rmdir(folder.c_str());
      continue;
    }
    if (!folder.empty() && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail("create " + folder + ": " + std::strerror(errno));
    }
    auto bytes = blob_bytes(repo, file.id);
    if (!bytes) return fail(Error::wrap("restore " + file.name, bytes.error()));
    // Git-folder files are always written back with mode 100644.
    if (auto ok = replace_file(path, *bytes, MODE_FILE); !ok) return ok;
  }
  return {};
}

// "refs/heads/main" gives "branch main", since 11 is the length of "refs/heads/". Any other
// reference is returned unchanged.
std::string reference_label(const std::string& name) {
  if (name.starts_with("refs/heads/")) return "branch " + name.substr(11);
  if (name.starts_with("refs/tags/")) return "tag " + name.substr(10);
  return name;
}

// Both lists are keyed into sorted maps and walked side by side. The result is the smallest key
// present on only one side, or the first key whose items differ. For example, keys now {a, c}
// against expected {a, b} return "b". If a key repeats in one list, the later item is the one
// compared.
template <class Item, class Key>
std::optional<std::string> first_changed(const std::vector<Item>& now,
                                         const std::vector<Item>& expected, Key key) {
  std::map<std::string, const Item*> a;
  std::map<std::string, const Item*> b;
  for (const auto& item : now) a[key(item)] = &item;
  for (const auto& item : expected) b[key(item)] = &item;
  auto ia = a.begin();
  auto ib = b.begin();
  while (ia != a.end() || ib != b.end()) {
    if (ia == a.end()) return ib->first;
    if (ib == b.end()) return ia->first;
    if (ia->first != ib->first) return std::min(ia->first, ib->first);
    if (!(*ia->second == *ib->second)) return ia->first;
    ++ia;
    ++ib;
  }
  return std::nullopt;
}

}  // namespace

// Lists every object id the snapshot names, sorted and without repeats. Empty and symbolic values
// are skipped, and so are gitlink index entries.
std::vector<std::string> UndoState::objects() const {
  std::vector<std::string> ids;
  auto add = [&](const std::string& value) {
    if (!value.empty() && !value.starts_with(SYMBOLIC)) ids.push_back(value);
  };
  add(head);
  for (const auto& ref : refs) {
    add(ref.value);
    add(ref.tag_body);
  }
  for (const auto& entry : index) {
    if (entry.mode != MODE_GITLINK) add(entry.id);
  }
  for (const auto& file : files) add(file.id);
  for (const auto& entry : stash) add(entry.id);
  for (const auto& file : state_files) add(file.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Each part is captured only when the scope asks for it. The first failure returns at once, so a
// partial state is never returned.
Result<UndoState> capture_undo_state(git_repository* repo, const UndoScope& scope, bool store) {
  UndoState state;
  state.scope = scope;
  if (scope.head) {
    auto head = reference_value(repo, "HEAD");
    if (!head) return fail(head.error());
    state.head = *head;
  }
  for (const auto& name : scope.refs) {
    auto value = reference_value(repo, name);
    if (!value) return fail(value.error());
    UndoState::Ref ref{name, *value, {}};
    // Only references that point straight at an id can point at a tag object, so only those get a
    // tag body.
    if (!value->empty() && !value->starts_with(SYMBOLIC)) {
      auto body = tag_body(repo, *value, store);
      if (!body) return fail(body.error());
      ref.tag_body = *body;
    }
    state.refs.push_back(std::move(ref));
  }
  if (scope.whole_index || !scope.index_paths.empty()) {
    if (auto ok = capture_index(repo, scope, state.index); !ok) return fail(ok.error());
  }
  for (const auto& path : scope.tree_paths) {
    if (auto ok = capture_tree_path(repo, path, store, state.files); !ok) return fail(ok.error());
  }
  if (scope.stash) {
    if (auto ok = capture_stash(repo, state.stash); !ok) return fail(ok.error());
  }
  for (const auto& name : scope.state_files) {
    const std::string path = git_dir_file(repo, name);
    UndoState::StateFile file{name, {}};
    // A state file absent from disk gets an empty id, which restore_state_files turns into a
    // removal.
    if (exists_on_disk(path)) {
      auto id = blob_of_file(repo, path, store);
      if (!id) return fail(id.error());
      file.id = *id;
    }
    state.state_files.push_back(std::move(file));
  }
  if (!scope.config_sections.empty()) {
    auto config = local_config(repo);
    if (!config) return fail(config.error());
    for (const auto& section : scope.config_sections) {
      auto entries = section_entries(config->get(), section);
      if (!entries) return fail(entries.error());
      state.config.insert(state.config.end(), entries->begin(), entries->end());
    }
  }
  return state;
}

Status restore_undo_state(git_repository* repo, const UndoState& state) {
  for (const auto& ref : state.refs) {
    // The tag object is recreated before the reference is set, so the id the reference is set to
    // names an object in the store.
    if (auto ok = ensure_tag_object(repo, ref); !ok) return ok;
    if (auto ok = set_reference(repo, ref.name, ref.value); !ok) return ok;
  }
  // An empty saved HEAD is skipped, so restoring never deletes HEAD.
  if (state.scope.head && !state.head.empty()) {
    if (auto ok = set_reference(repo, "HEAD", state.head); !ok) return ok;
  }
  if (state.scope.stash) {
    if (auto ok = restore_stash(repo, state.stash); !ok) return ok;
  }
  if (!state.scope.config_sections.empty()) {
    if (auto ok = restore_config(repo, state); !ok) return ok;
  }
  if (auto ok = restore_state_files(repo, state); !ok) return ok;
  if (auto ok = restore_index(repo, state); !ok) return ok;
  return restore_files(repo, state);
}

// Checks run in a fixed order: files, index, references, HEAD, stash, git-folder files, then
// configuration. Only the first difference found is reported, as a readable label.
std::optional<std::string> first_difference(const UndoState& now, const UndoState& expected) {
  if (auto path = first_changed(now.files, expected.files,
                                [](const UndoState::File& f) { return f.path; })) {
    return *path;
  }
  if (auto path = first_changed(now.index, expected.index, [](const UndoState::IndexEntry& e) {
        // The key joins path and stage, so the conflict stages of one path are compared
        // separately. The NUL separator cannot occur in a path, and the label drops everything
        // from it onward.
        return e.path + '\0' + std::to_string(e.stage);
      })) {
    return "the staged " + path->substr(0, path->find('\0'));
  }
  if (auto name =
          first_changed(now.refs, expected.refs, [](const UndoState::Ref& r) { return r.name; })) {
    return reference_label(*name);
  }
  if (now.head != expected.head) return "HEAD";
  if (now.stash != expected.stash) return "the stash list";
  if (auto name = first_changed(now.state_files, expected.state_files,
                                [](const UndoState::StateFile& f) { return f.name; })) {
    return *name;
  }
  // Only the first scoped section is named, whichever section differs. "branch.main" becomes "the
  // settings of branch main".
  if (now.config != expected.config) {
    const std::string section = expected.scope.config_sections.empty()
                                    ? std::string()
                                    : expected.scope.config_sections.front();
    return "the settings of " +
           (section.starts_with("branch.") ? "branch " + section.substr(7) : section);
  }
  return std::nullopt;
}

// Paths, names, messages and configuration values go through bytes_json. Ids, HEAD, tag bodies and
// git-folder file names are written as plain strings.
nlohmann::json to_json(const UndoState& state) {
  using nlohmann::json;
  const UndoScope& scope = state.scope;
  auto list = [](const std::vector<std::string>& items) {
    json out = json::array();
    for (const auto& item : items) out.push_back(bytes_json(item));
    return out;
  };
  json out;
  out["scope"] = {{"head", scope.head},
                  {"refs", list(scope.refs)},
                  {"whole_index", scope.whole_index},
                  {"index_paths", list(scope.index_paths)},
                  {"tree_paths", list(scope.tree_paths)},
                  {"stash", scope.stash},
                  {"state_files", list(scope.state_files)},
                  {"config_sections", list(scope.config_sections)}};
  out["head"] = state.head;
  out["refs"] = json::array();
  for (const auto& r : state.refs) {
    out["refs"].push_back(
        {{"name", bytes_json(r.name)}, {"value", bytes_json(r.value)}, {"tag_body", r.tag_body}});
  }
  out["index"] = json::array();
  for (const auto& e : state.index) {
    out["index"].push_back({{"path", bytes_json(e.path)},
                            {"stage", e.stage},
                            {"mode", e.mode},
                            {"id", e.id},
                            {"flags", e.extended_flags}});
  }
  out["files"] = json::array();
  for (const auto& f : state.files) {
    out["files"].push_back({{"path", bytes_json(f.path)}, {"mode", f.mode}, {"id", f.id}});
  }
  out["stash"] = json::array();
  for (const auto& s : state.stash) {
    out["stash"].push_back({{"id", s.id},
                            {"message", bytes_json(s.message)},
                            {"name", bytes_json(s.name)},
                            {"email", bytes_json(s.email)},
                            {"time", s.time},
                            {"offset", s.offset}});
  }
  out["state_files"] = json::array();
  for (const auto& f : state.state_files) {
    out["state_files"].push_back({{"name", f.name}, {"id", f.id}});
  }
  out["config"] = json::array();
  for (const auto& c : state.config) {
    out["config"].push_back({{"name", bytes_json(c.name)}, {"value", bytes_json(c.value)}});
  }
  return out;
}

// Any missing key or wrong type throws a json exception, which becomes a failure, so a partly read
// state is never returned.
Result<UndoState> undo_state_from_json(const nlohmann::json& json) {
  try {
    UndoState state;
    auto list = [](const nlohmann::json& items) {
      std::vector<std::string> out;
      for (const auto& item : items) out.push_back(bytes_from(item));
      return out;
    };
    const auto& scope = json.at("scope");
    state.scope.head = scope.at("head").get<bool>();
    state.scope.refs = list(scope.at("refs"));
    state.scope.whole_index = scope.at("whole_index").get<bool>();
    state.scope.index_paths = list(scope.at("index_paths"));
    state.scope.tree_paths = list(scope.at("tree_paths"));
    state.scope.stash = scope.at("stash").get<bool>();
    state.scope.state_files = list(scope.at("state_files"));
    state.scope.config_sections = list(scope.at("config_sections"));
    state.head = json.at("head").get<std::string>();
    for (const auto& r : json.at("refs")) {
      state.refs.push_back({bytes_from(r.at("name")), bytes_from(r.at("value")),
                            r.at("tag_body").get<std::string>()});
    }
    for (const auto& e : json.at("index")) {
      state.index.push_back({bytes_from(e.at("path")), e.at("stage").get<int>(),
                             e.at("mode").get<std::uint32_t>(), e.at("id").get<std::string>(),
                             e.at("flags").get<std::uint16_t>()});
    }
    for (const auto& f : json.at("files")) {
      state.files.push_back({bytes_from(f.at("path")), f.at("mode").get<std::uint32_t>(),
                             f.at("id").get<std::string>()});
    }
    for (const auto& s : json.at("stash")) {
      state.stash.push_back({s.at("id").get<std::string>(), bytes_from(s.at("message")),
                             bytes_from(s.at("name")), bytes_from(s.at("email")),
                             s.at("time").get<std::int64_t>(), s.at("offset").get<int>()});
    }
    for (const auto& f : json.at("state_files")) {
      state.state_files.push_back({f.at("name").get<std::string>(), f.at("id").get<std::string>()});
    }
    for (const auto& c : json.at("config")) {
      state.config.push_back({bytes_from(c.at("name")), bytes_from(c.at("value"))});
    }
    return state;
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("saved state: ") + e.what());
  }
}

}  // namespace git_client
