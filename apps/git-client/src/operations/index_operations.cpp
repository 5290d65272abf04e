/*
 * Whole-file staging, unstaging and discarding, each built the same way: open the repository,
 * reject a bad path, read what is needed from the working tree or HEAD, then make every index
 * change inside a callback given to change_index_locked, with a context string that also labels
 * its errors. Unstaging one path goes through reset_one_path, which diffs HEAD against the index
 * and writes HEAD's entry back by hand. add_everything sits in operations_detail and also backs
 * stage_all.
 */
#include "operations/index_operations.hpp"

#include <filesystem>
#include <system_error>

#include "common/repository_open.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// `git reset HEAD -- path` for exactly one path. libgit2's own path reset treats its paths as
// patterns ("*.c" would reset every C file), so the path is compared literally here.
Status reset_one_path(git_repository* repo, git_index* index, git_commit* head,
                      const std::string& path) {
  git_tree* tree_raw = nullptr;
  if (int rc = git_commit_tree(&tree_raw, head); rc < 0) return fail_git(rc);
  TreePtr tree(tree_raw);

  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  char* spec[] = {const_cast<char*>(path.c_str())};
  options.pathspec = {spec, 1};
  // Reversed, the diff runs from the index to HEAD; disabling pathspec matching turns the single
  // spec into a literal path, so a path like "*.c" names only a file called that.
  options.flags = GIT_DIFF_REVERSE | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  git_diff* diff_raw = nullptr;
  if (int rc = git_diff_tree_to_index(&diff_raw, repo, tree.get(), index, &options); rc < 0) {
    return fail_git(rc);
  }
  DiffPtr diff(diff_raw);

  // Each delta naming the path on either side is reset. A DELETED delta means the path is in the
  // index but not in HEAD, so it is removed; any other status writes HEAD's mode and blob id back.
  for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    if (path != delta->old_file.path && path != delta->new_file.path) continue;
    // Reversed diff: old side is the index, new side is HEAD.
    if (int rc = git_index_conflict_remove(index, delta->old_file.path); rc < 0) {
      // A not-found result is accepted only for an ADDED delta, where the index has no entry for
      // the path at all. Any other failure returns at once, leaving later deltas untouched.
      if (rc != GIT_ENOTFOUND || delta->status != GIT_DELTA_ADDED) return fail_git(rc);
      git_error_clear();
    }
    if (delta->status == GIT_DELTA_DELETED) {
      if (int rc = git_index_remove(index, delta->old_file.path, 0); rc < 0) {
        return fail_git(rc);
      }
    } else {
      // Zero-initialized, so the entry carries only HEAD's mode, id and path, with no stat data.
      git_index_entry entry{};
      entry.mode = delta->new_file.mode;
      entry.id = delta->new_file.id;
      entry.path = delta->new_file.path;
      if (int rc = git_index_add(index, &entry); rc < 0) return fail_git(rc);
    }
  }
  return {};
}

}  // namespace

Status operations_detail::add_everything(git_index* index) {
  char star[] = "*";
  char* spec[] = {star};
  // One pattern that matches every path in the tree.
  const git_strarray everything{spec, 1};
  if (int rc = git_index_add_all(index, &everything, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr);
      rc < 0) {
    return fail_git("git add --all", rc);
  }
  // update_all brings the entries already in the index in line with the working tree, which
  // includes removing entries whose files no longer exist.
  if (int rc = git_index_update_all(index, &everything, nullptr, nullptr); rc < 0) {
    return fail_git("git add --all", rc);
  }
  return {};
}

Status stage_file(const std::string& repo_path, const std::string& path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  // Both path checks run before the index lock is taken, so a rejected path never touches the
  // index.
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap("git add " + path, ok.error()));
  if (auto ok = check_no_link_on_the_way(repo->get(), path); !ok) {
    return fail(Error::wrap("git add " + path, ok.error()));
  }

  // Existence is read before locking. A file that is missing, or that workdir_file cannot resolve,
  // is staged as a deletion.
  const auto file = workdir_file(repo->get(), path);
  const bool on_disk = file && exists_on_disk(*file);
  return change_index_locked(repo->get(), "git add " + path, [&](git_index* index) -> Status {
    if (on_disk) {
      if (int rc = git_index_add_bypath(index, path.c_str()); rc < 0) {
        return fail_git("git add " + path, rc);
      }
    } else if (int rc = git_index_remove_bypath(index, path.c_str()); rc < 0) {
      return fail_git("git add (deletion) " + path, rc);
    }
    return {};
  });
}

Status unstage_file(const std::string& repo_path, const std::string& path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string context = "git reset HEAD -- " + path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(context, ok.error()));
  // This fails when HEAD cannot be read. It holds an empty handle when there is no commit yet,
  // which the callback tests with *head.
  auto head = read_head_commit(repo->get());
  if (!head) return fail(Error::wrap(context, head.error()));

  return change_index_locked(repo->get(), context, [&](git_index* index) -> Status {
    if (*head) {
      if (auto ok = reset_one_path(repo->get(), index, head->get(), path); !ok) {
        return fail(Error::wrap(context, ok.error()));
      }
      return {};
    }
    // Not being in the index is already the wanted outcome.
    if (git_index_remove_bypath(index, path.c_str()) < 0) git_error_clear();
    return {};
  });
}

Status stage_all(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  return change_index_locked(repo->get(), "git add --all",
                             [](git_index* index) { return add_everything(index); });
}

Status unstage_all(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  auto head = read_head_commit(repo->get());
  if (!head) return fail(Error::wrap("git reset HEAD", head.error()));

  return change_index_locked(repo->get(), "git reset HEAD", [&](git_index* index) -> Status {
    // With no commit, unstaging everything leaves the index empty.
    if (!*head) {
      if (int rc = git_index_clear(index); rc < 0) return fail_git("git reset HEAD", rc);
      return {};
    }
    git_tree* tree_raw = nullptr;
    if (int rc = git_commit_tree(&tree_raw, head->get()); rc < 0) {
      return fail_told(Error::wrap("git reset HEAD", git_error(rc)), HEAD_UNREADABLE_SENTENCE);
    }
    TreePtr tree(tree_raw);
    // Replaces the whole index with HEAD's tree; the working tree is not read or written.
    if (int rc = git_index_read_tree(index, tree.get()); rc < 0) {
      return fail_git("git reset HEAD", rc);
    }
    return {};
  });
}

Status discard_file(const std::string& repo_path, const std::string& path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  if (auto ok = check_tree_path(path); !ok) {
    return fail(Error::wrap("git restore " + path, ok.error()));
  }
  if (auto ok = refuse_submodule_discard(repo->get(), path); !ok) return ok;

  unsigned int status = 0;
  // When the status lookup fails, the error is cleared and the path falls through to the checkout
  // below, as if it were tracked.
  if (git_status_file(&status, repo->get(), path.c_str()) == 0) {
    // Only a file that is new in the working tree and not added to the index counts as untracked.
    // The index holds nothing to restore for it, so it is deleted from disk instead.
    if ((status & GIT_STATUS_WT_NEW) != 0 && (status & GIT_STATUS_INDEX_NEW) == 0) {
      const auto file = workdir_file(repo->get(), path);
      // A file that is already gone counts as discarded.
      if (!file || !exists_on_disk(*file)) return {};
      if (auto ok = check_writable_tree_path(repo->get(), path, "discard"); !ok) return ok;
      std::error_code ec;
      // Removes a symbolic link itself, never what it points to.
      std::filesystem::remove(*file, ec);
      if (ec) return fail(Error::wrap("remove untracked " + path, Error(ec.message())));
      return {};
    }
  } else {
    git_error_clear();
  }

  // libgit2's checkout writes through a linked parent folder: the file it rewrote would be one
  // outside the working tree.
  if (auto ok = check_writable_tree_path(repo->get(), path, "discard"); !ok) return ok;
  // Checkout refreshes the file's stat data in the index: under index.lock like every other
  // index change.
  return change_index_locked(repo->get(), "git restore " + path, [&](git_index*) -> Status {
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    char* spec[] = {const_cast<char*>(path.c_str())};
    options.paths = {spec, 1};
    // FORCE overwrites the file's local changes; disabling pathspec matching keeps the path
    // literal.
    options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
    CheckoutWatch checkout_watch(repo->get());
    checkout_watch.watch(options);
    // A null index makes checkout use the repository's own index; the index passed to the callback
    // goes unused.
    if (int rc = git_checkout_index(repo->get(), nullptr, &options); rc < 0) {
      return fail_git("git restore " + path, rc);
    }
    return {};
  });
}

}  // namespace git_client
