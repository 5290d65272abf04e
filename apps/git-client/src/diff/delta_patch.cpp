#include "diff/delta_patch.hpp"

namespace git_client {
namespace {

bool old_side_present(const git_diff_delta& delta) {
  return delta.status != GIT_DELTA_ADDED && delta.status != GIT_DELTA_UNTRACKED;
}

bool new_side_present(const git_diff_delta& delta) {
  return delta.status != GIT_DELTA_DELETED;
}

// A side read from a tree has size 0 until its blob is loaded, so its id says whether it is
// empty; a working-tree side not hashed yet has its size from the file system.
bool is_empty_file(const git_diff_file& file) {
  if (file.mode != GIT_FILEMODE_BLOB && file.mode != GIT_FILEMODE_BLOB_EXECUTABLE) return false;
  if ((file.flags & GIT_DIFF_FLAG_VALID_ID) == 0) return file.size == 0;
  static const git_oid empty_blob = [] {
    git_oid id;
    git_oid_fromstr(&id, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
    return id;
  }();
  return git_oid_equal(&file.id, &empty_blob) != 0;
}

bool has_content(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_DELETED:
    case GIT_DELTA_MODIFIED:
    case GIT_DELTA_RENAMED:
    case GIT_DELTA_COPIED:
    case GIT_DELTA_UNTRACKED:
      return true;
    default:
      return false;
  }
}

// The blob holding a non-empty side; null when the object database lacks it, which means
// that side is the working tree's, so the empty side is a blob and the library's own reading
// is safe.
BlobPtr blob_of(git_repository* repo, const git_diff_file& file) {
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, repo, &file.id) != 0) {
    git_error_clear();
    return nullptr;
  }
  return BlobPtr(raw);
}

}  // namespace

bool has_empty_file_side(const git_diff_delta& delta) {
  if (!has_content(delta.status)) return false;
  return (old_side_present(delta) && is_empty_file(delta.old_file)) ||
         (new_side_present(delta) && is_empty_file(delta.new_file));
}

int patch_of_delta(DeltaPatch& out, git_repository* repo, git_diff* diff, size_t index) {
  out = DeltaPatch{};
  const git_diff_delta* delta = git_diff_get_delta(diff, index);
  auto from_library = [&] {
    git_patch* raw = nullptr;
    const int rc = git_patch_from_diff(&raw, diff, index);
    out.patch.reset(raw);
    return rc;
  };
  if (delta == nullptr || !has_empty_file_side(*delta)) return from_library();

  const bool old_present = old_side_present(*delta);
  const bool new_present = new_side_present(*delta);
  const bool old_empty = old_present && is_empty_file(delta->old_file);
  const bool new_empty = new_present && is_empty_file(delta->new_file);
  if (old_present && !old_empty && !(out.old_blob = blob_of(repo, delta->old_file))) {
    return from_library();
  }
  if (new_present && !new_empty && !(out.new_blob = blob_of(repo, delta->new_file))) {
    return from_library();
  }
  auto content = [](bool present, const BlobPtr& blob) -> const char* {
    if (!present) return nullptr;
    return blob ? static_cast<const char*>(git_blob_rawcontent(blob.get())) : "";
  };
  auto size = [](const BlobPtr& blob) {
    return blob ? static_cast<size_t>(git_blob_rawsize(blob.get())) : size_t{0};
  };
  git_diff_options own;
  git_diff_options_init(&own, GIT_DIFF_OPTIONS_VERSION);
  // An untracked file's patch is printed only when its content is asked for.
  if (delta->status == GIT_DELTA_UNTRACKED) own.flags |= GIT_DIFF_SHOW_UNTRACKED_CONTENT;
  git_patch* raw = nullptr;
  const int rc = git_patch_from_buffers(
      &raw, content(old_present, out.old_blob), size(out.old_blob), delta->old_file.path,
      content(new_present, out.new_blob), size(out.new_blob), delta->new_file.path, &own);
  out.patch.reset(raw);
  if (rc != 0 || !out.patch) return rc;
  // Made from buffers, the patch knows neither the files' modes nor an untracked file's
  // status; its header shows the delta's own.
  auto* made = const_cast<git_diff_delta*>(git_patch_get_delta(out.patch.get()));
  made->status = delta->status;
  made->flags = delta->flags;
  made->old_file.mode = delta->old_file.mode;
  made->new_file.mode = delta->new_file.mode;
  return 0;
}

}  // namespace git_client
