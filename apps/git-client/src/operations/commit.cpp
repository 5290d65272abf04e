#include "operations/commit.hpp"

#include <vector>

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

Result<std::string> commit(const std::string& repo_path, const std::string& message) {
  if (is_blank(message)) return fail("empty commit message");
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  git_signature* signature_raw = nullptr;
  if (int rc = git_signature_default(&signature_raw, repo->get()); rc < 0) {
    return fail_git("no committer identity \u2014 set user.name and user.email", rc);
  }
  SignaturePtr signature(signature_raw);

  git_index* index_raw = nullptr;
  if (int rc = git_repository_index(&index_raw, repo->get()); rc < 0) return fail_git(rc);
  IndexPtr index(index_raw);
  if (auto ok = refuse_unresolved_conflicts(index.get()); !ok) return fail(ok.error());
  git_oid tree_id;
  if (int rc = git_index_write_tree(&tree_id, index.get()); rc < 0) {
    return fail_git("write index tree", rc);
  }
  git_tree* tree_raw = nullptr;
  if (int rc = git_tree_lookup(&tree_raw, repo->get(), &tree_id); rc < 0) return fail_git(rc);
  TreePtr tree(tree_raw);

  // A merge in progress concludes as a merge: HEAD first, then every MERGE_HEAD commit.
  CommitPtr parent = head_commit(repo->get());
  auto merge_heads = merge_head_ids(repo->get());
  if (!merge_heads) return fail(merge_heads.error());
  std::vector<CommitPtr> owned;
  if (parent) owned.push_back(std::move(parent));
  for (const git_oid& id : *merge_heads) {
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, repo->get(), &id); rc < 0) {
      return fail_git("read MERGE_HEAD", rc);
    }
    owned.emplace_back(raw);
  }
  std::vector<const git_commit*> parents;
  for (const auto& p : owned) parents.push_back(p.get());

  // A cherry-pick keeps the picked commit's author, as `git commit` does.
  SignaturePtr picked_author;
  const git_signature* author = signature.get();
  if (git_repository_state(repo->get()) == GIT_REPOSITORY_STATE_CHERRYPICK) {
    git_object* picked = nullptr;
    if (git_revparse_single(&picked, repo->get(), "CHERRY_PICK_HEAD") == 0) {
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
  git_oid commit_id;
  if (int rc = git_commit_create(&commit_id, repo->get(), "HEAD", author, signature.get(), nullptr,
                                 message.c_str(), tree.get(), parents.size(), parents.data());
      rc < 0) {
    return fail_git("create commit", rc);
  }
  if (auto ok = remove_operation_state(repo->get()); !ok) {
    return fail(Error::wrap("commit " + short_id(commit_id) + " made", ok.error()));
  }
  return short_id(commit_id);
}

}  // namespace git_client
