#include "operations/hunk_operations.hpp"

#include <vector>

#include "common/repository_open.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// Chooses which parts of a one-file diff git_apply may use: the deltas of `path` and, among
// their hunks, only the one at position `wanted`.
struct HunkFilter {
  const std::string* path = nullptr;
  size_t wanted = 0;
  // Hunk counts of the deltas of `path` whose hunks git_apply never offers (whole-file
  // deletions), in diff order, with the position of the next one.
  std::vector<size_t> deletion_hunks;
  size_t next_deletion = 0;
  size_t seen = 0;
  bool found = false;

  void restart() {
    next_deletion = 0;
    seen = 0;
    found = false;
  }

  // Counts `count` hunks that arrive together; true when the wanted one is among them.
  bool offer(size_t count) {
    const bool hit = wanted >= seen && wanted - seen < count;
    seen += count;
    if (hit) found = true;
    return hit;
  }

  static int on_delta(const git_diff_delta* delta, void* payload) {
    auto* self = static_cast<HunkFilter*>(payload);
    if (*self->path != delta->new_file.path && *self->path != delta->old_file.path) return 1;
    // A binary change has no hunks to choose from; applying it would apply all of it.
    if ((delta->flags & GIT_DIFF_FLAG_BINARY) != 0) return 1;
    // git_apply removes a deleted file without asking about its single hunk, so the deletion
    // stands for that hunk: applied only when it is the one wanted.
    if (delta->status == GIT_DELTA_DELETED) {
      const size_t count = self->next_deletion < self->deletion_hunks.size()
                               ? self->deletion_hunks[self->next_deletion]
                               : 0;
      ++self->next_deletion;
      return self->offer(count) ? 0 : 1;
    }
    return 0;
  }

  static int on_hunk(const git_diff_hunk*, void* payload) {
    return static_cast<HunkFilter*>(payload)->offer(1) ? 0 : 1;
  }
};

Status collect_deletions(git_diff* diff, HunkFilter& filter) {
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    if (delta->status != GIT_DELTA_DELETED || *filter.path != delta->old_file.path) continue;
    git_patch* raw = nullptr;
    if (int rc = git_patch_from_diff(&raw, diff, i); rc < 0) return fail_git(rc);
    PatchPtr patch(raw);
    filter.deletion_hunks.push_back(git_patch_num_hunks(patch.get()));
  }
  return {};
}

git_diff_options one_file_diff_options(const std::string& path, char** spec, uint32_t flags) {
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  spec[0] = const_cast<char*>(path.c_str());
  options.pathspec = {spec, 1};
  options.context_lines = 3;
  // The path is a name, not a pattern: "*.c" must not reach other files.
  options.flags = flags | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  return options;
}

// Applies the chosen hunk of `diff` at `location`. A dry run first, so that a hunk that is not
// there, or that does not apply, leaves index and working tree exactly as they were.
Status apply_one_hunk(git_repository* repo, git_diff* diff, const std::string& path, size_t hunk,
                      git_apply_location_t location, const std::string& apply_context) {
  HunkFilter filter;
  filter.path = &path;
  filter.wanted = hunk;
  if (auto ok = collect_deletions(diff, filter); !ok)
    return fail(Error::wrap(apply_context, ok.error()));

  git_apply_options options;
  git_apply_options_init(&options, GIT_APPLY_OPTIONS_VERSION);
  options.delta_cb = &HunkFilter::on_delta;
  options.hunk_cb = &HunkFilter::on_hunk;
  options.payload = &filter;
  options.flags = GIT_APPLY_CHECK;
  if (int rc = git_apply(repo, diff, location, &options); rc < 0) {
    return fail_git(apply_context, rc);
  }
  if (!filter.found) {
    return fail("hunk " + std::to_string(hunk) + " not found for " + path);
  }

  filter.restart();
  options.flags = 0;
  if (int rc = git_apply(repo, diff, location, &options); rc < 0) {
    return fail_git(apply_context, rc);
  }
  return {};
}

Status stage_untracked_whole(git_repository* repo, git_index* index, const std::string& path) {
  if (auto ok = check_no_link_on_the_way(repo, path); !ok) {
    return fail(Error::wrap("git add " + path, ok.error()));
  }
  if (int rc = git_index_add_bypath(index, path.c_str()); rc < 0) {
    return fail_git("git add " + path, rc);
  }
  return {};
}

// HEAD's tree, or nothing when the branch has no commits yet; fails when HEAD cannot be read.
Result<TreePtr> head_tree(git_repository* repo) {
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return TreePtr();
  git_tree* raw = nullptr;
  if (int rc = git_commit_tree(&raw, head->get()); rc < 0) {
    return fail_told(Error::wrap("HEAD cannot be read", git_error(rc)), HEAD_UNREADABLE_SENTENCE);
  }
  return TreePtr(raw);
}

}  // namespace

Status stage_hunk(const std::string& repo_path, const std::string& path, size_t hunk,
                  bool unstage) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string apply_context = std::string("git apply ") + (unstage ? "(reverse)" : "") +
                                    " hunk " + std::to_string(hunk) + " of " + path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(apply_context, ok.error()));
  // Diff, apply and write all happen under index.lock; the apply reads the locked copy.
  auto locked = LockedIndex::acquire(repo->get());
  if (!locked) return fail(Error::wrap(apply_context, locked.error()));

  if (!unstage) {
    unsigned int status = 0;
    if (git_status_file(&status, repo->get(), path.c_str()) == 0) {
      if ((status & GIT_STATUS_WT_NEW) != 0 && (status & GIT_STATUS_INDEX_NEW) == 0) {
        if (auto ok = stage_untracked_whole(repo->get(), locked->index(), path); !ok) return ok;
        return locked->write_and_publish();
      }
    } else {
      git_error_clear();
    }
  }

  // A null index makes the diff load the repository's own, so a broken index is a diff failure.
  char* spec[1];
  git_diff* raw = nullptr;
  if (!unstage) {
    auto options = one_file_diff_options(
        path, spec, GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS);
    if (int rc = git_diff_index_to_workdir(&raw, repo->get(), nullptr, &options); rc < 0) {
      return fail_git("diff index..workdir for stage", rc);
    }
  } else {
    auto options = one_file_diff_options(path, spec, GIT_DIFF_REVERSE);
    auto tree = head_tree(repo->get());
    if (!tree) return fail(Error::wrap(apply_context, tree.error()));
    if (int rc = git_diff_tree_to_index(&raw, repo->get(), tree->get(), nullptr, &options);
        rc < 0) {
      return fail_git("diff HEAD..index for unstage", rc);
    }
  }
  DiffPtr diff(raw);
  if (auto ok = apply_one_hunk(repo->get(), diff.get(), path, hunk, GIT_APPLY_LOCATION_INDEX,
                               apply_context);
      !ok) {
    return ok;
  }
  return locked->write_and_publish();
}

Status discard_hunk(const std::string& repo_path, const std::string& path, size_t hunk) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string apply_context = "git discard hunk " + std::to_string(hunk) + " of " + path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(apply_context, ok.error()));
  // git_apply writes through a linked parent folder, to a file outside the working tree.
  if (auto ok = check_writable_tree_path(repo->get(), path, "discard"); !ok) return ok;

  char* spec[1];
  auto options = one_file_diff_options(path, spec, GIT_DIFF_REVERSE);
  git_diff* raw = nullptr;
  if (int rc = git_diff_index_to_workdir(&raw, repo->get(), nullptr, &options); rc < 0) {
    return fail_git("diff index..workdir for discard", rc);
  }
  DiffPtr diff(raw);
  return apply_one_hunk(repo->get(), diff.get(), path, hunk, GIT_APPLY_LOCATION_WORKDIR,
                        apply_context);
}

}  // namespace git_client
