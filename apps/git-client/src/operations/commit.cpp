#include "operations/commit.hpp"

#include "common/repository_open.hpp"
#include "common/text.hpp"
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
  git_oid tree_id;
  if (int rc = git_index_write_tree(&tree_id, index.get()); rc < 0) {
    return fail_git("write index tree", rc);
  }
  git_tree* tree_raw = nullptr;
  if (int rc = git_tree_lookup(&tree_raw, repo->get(), &tree_id); rc < 0) return fail_git(rc);
  TreePtr tree(tree_raw);

  CommitPtr parent = head_commit(repo->get());
  const git_commit* parents[] = {parent.get()};

  // Handed over as a C string, a NUL would silently cut the message short.
  if (auto ok = reject_nul(message, "message"); !ok) {
    return fail(Error::wrap("create commit", ok.error()));
  }
  git_oid commit_id;
  if (int rc = git_commit_create(&commit_id, repo->get(), "HEAD", signature.get(), signature.get(),
                                 nullptr, message.c_str(), tree.get(), parent ? 1 : 0, parents);
      rc < 0) {
    return fail_git("create commit", rc);
  }
  return short_id(commit_id);
}

}  // namespace git_client
