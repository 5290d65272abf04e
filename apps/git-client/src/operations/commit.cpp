#include "operations/commit.hpp"

#include <vector>

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/index_operations.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// The sentence for a commit whose objects did not reach the object store.
std::string not_written_sentence(const Error& cause) {
  return "Commit failed: the commit could not be written to the object store (" +
         cause.cause_message() + "); nothing was changed";
}

// Reads the new commit and every tree of it back through a fresh handle, so that neither a
// cache nor a write libgit2 reported as done can stand in for what is on disk.
Status verify_written(const std::string& git_dir, const git_oid& id) {
  git_repository* raw = nullptr;
  if (int rc = git_repository_open(&raw, git_dir.c_str()); rc < 0) return fail_git(rc);
  RepositoryPtr fresh(raw);
  git_commit* commit_raw = nullptr;
  if (int rc = git_commit_lookup(&commit_raw, fresh.get(), &id); rc < 0) {
    return fail_git("read back the new commit", rc);
  }
  CommitPtr written(commit_raw);
  git_tree* tree_raw = nullptr;
  if (int rc = git_commit_tree(&tree_raw, written.get()); rc < 0) {
    return fail_git("read back the new commit's tree", rc);
  }
  TreePtr tree(tree_raw);
  auto visit = [](const char*, const git_tree_entry*, void*) noexcept { return 0; };
  // The walk loads every subtree and fails on the first one that cannot be read.
  if (int rc = git_tree_walk(tree.get(), GIT_TREEWALK_PRE, visit, nullptr); rc < 0) {
    return fail_git("read back the new commit's trees", rc);
  }
  return {};
}

// True when HEAD, read afresh from disk, resolves to `id`.
bool head_is(const std::string& git_dir, const git_oid& id) {
  git_repository* raw = nullptr;
  if (git_repository_open(&raw, git_dir.c_str()) < 0) return false;
  RepositoryPtr fresh(raw);
  git_oid head;
  if (git_reference_name_to_id(&head, fresh.get(), "HEAD") < 0) {
    git_error_clear();
    return false;
  }
  return git_oid_equal(&head, &id);
}

// Moves the branch HEAD names (or a detached HEAD) from `parent` to `id`, refusing when it no
// longer points at `parent`, with the reflog line git writes.
Status move_head(git_repository* repo, const git_commit* parent, const git_oid& id,
                 const std::string& log_message) {
  git_reference* head_raw = nullptr;
  if (int rc = git_reference_lookup(&head_raw, repo, "HEAD"); rc < 0) return fail_git(rc);
  ReferencePtr head(head_raw);
  const char* name = git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC
                         ? git_reference_symbolic_target(head.get())
                         : "HEAD";
  git_reference* moved_raw = nullptr;
  int rc = parent != nullptr
               ? git_reference_create_matching(&moved_raw, repo, name, &id, 1,
                                               git_commit_id(parent), log_message.c_str())
               : git_reference_create(&moved_raw, repo, name, &id, 0, log_message.c_str());
  if (rc < 0) return fail_git("update " + std::string(name), rc);
  ReferencePtr moved(moved_raw);
  return {};
}

// Commits the locked index and publishes it. The index file, HEAD and the branch change only
// once the commit is known to be on disk.
Result<std::string> commit_locked(git_repository* repo, LockedIndex& locked,
                                  const std::string& message) {
  git_signature* signature_raw = nullptr;
  if (int rc = git_signature_default(&signature_raw, repo); rc < 0) {
    return fail_told(
        Error::wrap("no committer identity \u2014 set user.name and user.email", git_error(rc)),
        "Cannot commit: no identity is configured; set user.name and user.email");
  }
  SignaturePtr signature(signature_raw);

  auto parent = read_head_commit(repo);
  if (!parent) return fail(Error::wrap("create commit", parent.error()));
  if (auto ok = refuse_unresolved_conflicts(locked.index()); !ok) return fail(ok.error());

  // A merge in progress concludes as a merge: HEAD first, then every MERGE_HEAD commit.
  auto merge_heads = merge_head_ids(repo);
  if (!merge_heads) return fail(merge_heads.error());
  std::vector<CommitPtr> merged;
  for (const git_oid& id : *merge_heads) {
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, repo, &id); rc < 0) return fail_git("read MERGE_HEAD", rc);
    merged.emplace_back(raw);
  }
  std::vector<const git_commit*> parents;
  if (*parent) parents.push_back(parent->get());
  for (const auto& p : merged) parents.push_back(p.get());

  // A cherry-pick keeps the picked commit's author, as `git commit` does.
  SignaturePtr picked_author;
  const git_signature* author = signature.get();
  if (git_repository_state(repo) == GIT_REPOSITORY_STATE_CHERRYPICK) {
    git_object* picked = nullptr;
    if (git_revparse_single(&picked, repo, "CHERRY_PICK_HEAD") == 0) {
      ObjectPtr picked_object(picked);
      git_signature* copy = nullptr;
      if (git_object_type(picked) == GIT_OBJECT_COMMIT &&
          git_signature_dup(&copy,
                            git_commit_author(reinterpret_cast<const git_commit*>(picked))) == 0) {
        picked_author.reset(copy);
        author = copy;
      }
    } else {
      git_error_clear();
    }
  }

  // Handed over as a C string, a NUL would silently cut the message short.
  if (auto ok = reject_nul(message, "message"); !ok) {
    return fail(Error::wrap("create commit", ok.error()));
  }

  git_oid tree_id;
  if (int rc = git_index_write_tree(&tree_id, locked.index()); rc < 0) {
    Error error = Error::wrap("write index tree", git_error(rc));
    return fail_told(error, not_written_sentence(error));
  }
  git_tree* tree_raw = nullptr;
  if (int rc = git_tree_lookup(&tree_raw, repo, &tree_id); rc < 0) {
    Error error = Error::wrap("write index tree", git_error(rc));
    return fail_told(error, not_written_sentence(error));
  }
  TreePtr tree(tree_raw);

  git_oid commit_id;
  if (int rc = git_commit_create(&commit_id, repo, nullptr, author, signature.get(), nullptr,
                                 message.c_str(), tree.get(), parents.size(), parents.data());
      rc < 0) {
    Error error = Error::wrap("create commit", git_error(rc));
    return fail_told(error, not_written_sentence(error));
  }
  const std::string git_dir = git_repository_path(repo);
  if (auto ok = verify_written(git_dir, commit_id); !ok) {
    Error error = Error::wrap("create commit", ok.error());
    return fail_told(error, not_written_sentence(error));
  }

  if (auto ok = locked.write(); !ok) {
    return fail_told(Error::wrap("create commit", ok.error()),
                     "Commit failed: the index could not be written (" +
                         ok.error().cause_message() + "); nothing was changed");
  }

  git_commit* made_raw = nullptr;
  if (int rc = git_commit_lookup(&made_raw, repo, &commit_id); rc < 0) return fail_git(rc);
  CommitPtr made(made_raw);
  const char* summary = git_commit_summary(made.get());
  const char* log_kind = !*parent                 ? "commit (initial): "
                         : !merge_heads->empty() ? "commit (merge): "
                                                 : "commit: ";
  const std::string log_message = std::string(log_kind) +
                                  (summary != nullptr ? summary : "");
  const std::string moved_sentence =
      "Commit failed: the branch could not be moved to the new commit; the index is as before, "
      "but the reflog may show the commit";
  if (auto ok = move_head(repo, parent->get(), commit_id, log_message); !ok) {
    return fail_told(Error::wrap("create commit", ok.error()), moved_sentence);
  }
  if (!head_is(git_dir, commit_id)) {
    return fail_told(Error("create commit: HEAD did not move to the new commit"), moved_sentence);
  }
  if (auto ok = locked.publish(); !ok) {
    return fail_told(Error::wrap("create commit", ok.error()),
                     "Committed " + short_id(commit_id) + ", but the index could not be updated");
  }
  if (auto ok = remove_operation_state(repo); !ok) {
    return fail(Error::wrap("commit " + short_id(commit_id) + " made", ok.error()));
  }
  return short_id(commit_id);
}

Result<std::string> commit_with(const std::string& repo_path, const std::string& message,
                                bool stage_everything) {
  if (is_blank(message)) {
    return fail_told(Error("empty commit message"), "Cannot commit: the message is empty");
  }
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  auto locked = LockedIndex::acquire(repo->get());
  if (!locked) return fail(Error::wrap("create commit", locked.error()));
  if (stage_everything) {
    if (auto ok = add_everything(locked->index()); !ok) {
      return fail_told(ok.error(), "Commit failed: the changes could not be staged (" +
                                       ok.error().cause_message() + "); nothing was changed");
    }
  }
  return commit_locked(repo->get(), *locked, message);
}

}  // namespace

Result<std::string> commit(const std::string& repo_path, const std::string& message) {
  return commit_with(repo_path, message, false);
}

Result<std::string> stage_all_and_commit(const std::string& repo_path, const std::string& message) {
  return commit_with(repo_path, message, true);
}

}  // namespace git_client
