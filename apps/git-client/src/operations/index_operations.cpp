#include "operations/index_operations.hpp"

#include <filesystem>
#include <system_error>

#include "common/repository_open.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

Result<IndexPtr> repository_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo); rc < 0) return fail_git(rc);
  return IndexPtr(raw);
}

Status write_index(git_index* index) {
  if (int rc = git_index_write(index); rc < 0) return fail_git(rc);
  return {};
}

// `git reset HEAD -- path` for exactly one path. libgit2's own path reset treats its paths as
// patterns ("*.c" would reset every C file), so the path is compared literally here.
Status reset_one_path(git_repository* repo, git_commit* head, const std::string& path) {
  auto index = repository_index(repo);
  if (!index) return fail(index.error());
  git_tree* tree_raw = nullptr;
  if (int rc = git_commit_tree(&tree_raw, head); rc < 0) return fail_git(rc);
  TreePtr tree(tree_raw);

  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  char* spec[] = {const_cast<char*>(path.c_str())};
  options.pathspec = {spec, 1};
  options.flags = GIT_DIFF_REVERSE | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  git_diff* diff_raw = nullptr;
  if (int rc = git_diff_tree_to_index(&diff_raw, repo, tree.get(), index->get(), &options);
      rc < 0) {
    return fail_git(rc);
  }
  DiffPtr diff(diff_raw);

  for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    if (path != delta->old_file.path && path != delta->new_file.path) continue;
    // Reversed diff: old side is the index, new side is HEAD.
    if (int rc = git_index_conflict_remove(index->get(), delta->old_file.path); rc < 0) {
      if (rc != GIT_ENOTFOUND || delta->status != GIT_DELTA_ADDED) return fail_git(rc);
      git_error_clear();
    }
    if (delta->status == GIT_DELTA_DELETED) {
      if (int rc = git_index_remove(index->get(), delta->old_file.path, 0); rc < 0) {
        return fail_git(rc);
      }
    } else {
      git_index_entry entry{};
      entry.mode = delta->new_file.mode;
      entry.id = delta->new_file.id;
      entry.path = delta->new_file.path;
      if (int rc = git_index_add(index->get(), &entry); rc < 0) return fail_git(rc);
    }
  }
  return write_index(index->get());
}

}  // namespace

Status stage_file(const std::string& repo_path, const std::string& path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  auto index = repository_index(repo->get());
  if (!index) return fail(index.error());
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap("git add " + path, ok.error()));
  if (auto ok = check_no_link_on_the_way(repo->get(), path); !ok) {
    return fail(Error::wrap("git add " + path, ok.error()));
  }

  const auto file = workdir_file(repo->get(), path);
  if (file && exists_on_disk(*file)) {
    if (int rc = git_index_add_bypath(index->get(), path.c_str()); rc < 0) {
      return fail_git("git add " + path, rc);
    }
  } else if (int rc = git_index_remove_bypath(index->get(), path.c_str()); rc < 0) {
    return fail_git("git add (deletion) " + path, rc);
  }
  return write_index(index->get());
}

Status unstage_file(const std::string& repo_path, const std::string& path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string context = "git reset HEAD -- " + path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(context, ok.error()));

  if (CommitPtr head = head_commit(repo->get())) {
    if (auto ok = reset_one_path(repo->get(), head.get(), path); !ok) {
      return fail(Error::wrap(context, ok.error()));
    }
    return {};
  }
  auto index = repository_index(repo->get());
  if (!index) return fail(index.error());
  // Not being in the index is already the wanted outcome.
  if (git_index_remove_bypath(index->get(), path.c_str()) < 0) git_error_clear();
  return write_index(index->get());
}

Status stage_all(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  auto index = repository_index(repo->get());
  if (!index) return fail(index.error());
  char star[] = "*";
  char* spec[] = {star};
  const git_strarray everything{spec, 1};
  if (int rc =
          git_index_add_all(index->get(), &everything, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr);
      rc < 0) {
    return fail_git(rc);
  }
  if (int rc = git_index_update_all(index->get(), &everything, nullptr, nullptr); rc < 0) {
    return fail_git(rc);
  }
  return write_index(index->get());
}

Status unstage_all(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  if (CommitPtr head = head_commit(repo->get())) {
    if (int rc = git_reset(repo->get(), reinterpret_cast<git_object*>(head.get()), GIT_RESET_MIXED,
                           nullptr);
        rc < 0) {
      return fail_git("git reset HEAD", rc);
    }
    return {};
  }
  auto index = repository_index(repo->get());
  if (!index) return fail(index.error());
  if (int rc = git_index_clear(index->get()); rc < 0) return fail_git(rc);
  return write_index(index->get());
}

Status discard_file(const std::string& repo_path, const std::string& path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  if (auto ok = check_tree_path(path); !ok) {
    return fail(Error::wrap("git restore " + path, ok.error()));
  }

  unsigned int status = 0;
  if (git_status_file(&status, repo->get(), path.c_str()) == 0) {
    if ((status & GIT_STATUS_WT_NEW) != 0 && (status & GIT_STATUS_INDEX_NEW) == 0) {
      const auto file = workdir_file(repo->get(), path);
      if (!file || !exists_on_disk(*file)) return {};
      if (auto ok = check_no_link_on_the_way(repo->get(), path); !ok) {
        return fail(Error::wrap("remove untracked " + path, ok.error()));
      }
      std::error_code ec;
      // Removes a symbolic link itself, never what it points to.
      std::filesystem::remove(*file, ec);
      if (ec) return fail(Error::wrap("remove untracked " + path, Error(ec.message())));
      return {};
    }
  } else {
    git_error_clear();
  }

  if (auto ok = ensure_index_unlocked(repo->get()); !ok) {
    return fail(Error::wrap("git restore " + path, ok.error()));
  }
  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  char* spec[] = {const_cast<char*>(path.c_str())};
  options.paths = {spec, 1};
  options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
  if (int rc = git_checkout_index(repo->get(), nullptr, &options); rc < 0) {
    return fail_git("git restore " + path, rc);
  }
  return {};
}

}  // namespace git_client
