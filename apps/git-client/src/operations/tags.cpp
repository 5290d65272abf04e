/*
 * Creates and deletes tags, checking the name's form before any repository is opened. A blank
 * message makes a lightweight tag. Any other message makes an annotated tag signed with the
 * repository's default identity, with the message cleaned by the tag cleanup rule. Failures are
 * wrapped in a "git tag NAME" or "git tag -d NAME" context. An existing tag on create, or a
 * missing one on delete, gets its own sentence.
 */
#include "operations/tags.hpp"

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/message_cleanup.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// The order of checks is blank, then embedded NUL, then libgit2's rules. The NUL check comes
// before c_str, which would cut the name at the NUL.
Status check_tag_name_in(const std::string& name, const std::string& context) {
  if (is_blank(name)) return fail_told(Error(context), "Tag name cannot be empty");
  if (auto ok = reject_nul(name, "tag name"); !ok) return fail(Error::wrap(context, ok.error()));
  ensure_libgit2();  // the name is checked before any repository is opened
  int valid = 0;
  if (int rc = git_tag_name_is_valid(&valid, name.c_str()); rc < 0) return fail_git(context, rc);
  if (!valid) return fail_told(Error(context), "\"" + name + "\" is not a valid tag name");
  return {};
}

}  // namespace

Status check_tag_name(const std::string& name) {
  return check_tag_name_in(name, "git tag " + name);
}

Status create_tag(const std::string& repo_path, const std::string& name, const std::string& target,
                  const std::string& message) {
  const std::string context = "git tag " + name;
  if (auto ok = check_tag_name_in(name, context); !ok) return ok;
  if (auto ok = reject_nul(target, "revision"); !ok) return fail(Error::wrap(context, ok.error()));
  if (auto ok = reject_nul(message, "message"); !ok) return fail(Error::wrap(context, ok.error()));
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  git_object* commit_raw = nullptr;
  // "^{commit}" peels to a commit, so naming an annotated tag tags its commit, while a name that
  // does not peel to a commit is reported as no such commit.
  if (int rc = git_revparse_single(&commit_raw, repo->get(), (target + "^{commit}").c_str());
      rc < 0) {
    Error error = Error::wrap(context, git_error(rc));
    return fail_told(error, "Cannot tag " + target + ": no such commit");
  }
  ObjectPtr commit(commit_raw);

  git_oid tag_id;
  int rc = 0;
  // Force is 0 in both calls, so an existing tag fails with GIT_EEXISTS, handled below.
  if (is_blank(message)) {
    rc = git_tag_create_lightweight(&tag_id, repo->get(), name.c_str(), commit.get(), 0);
  } else {
    git_signature* signature_raw = nullptr;
    if (int s = git_signature_default(&signature_raw, repo->get()); s < 0) {
      // This failure is not wrapped in the "git tag NAME" context.
      return fail_git("no identity \u2014 set user.name and user.email", s);
    }
    SignaturePtr signature(signature_raw);
    auto cleanup = tag_message_cleanup(repo->get(), message);
    if (!cleanup) return fail(Error::wrap(context, cleanup.error()));
    const std::string cleaned = cleaned_message(message, *cleanup);
    rc = git_tag_create(&tag_id, repo->get(), name.c_str(), commit.get(), signature.get(),
                        cleaned.c_str(), 0);
  }
  if (rc < 0) {
    Error error = Error::wrap(context, git_error(rc));
    if (rc == GIT_EEXISTS) return fail_told(error, "Tag " + name + " already exists");
    return fail_told(error, "Cannot create tag " + name + ": " + error.cause_message());
  }
  return {};
}

// The name is validated first, so an invalid name never reaches git_tag_delete.
Status delete_tag(const std::string& repo_path, const std::string& name) {
  const std::string context = "git tag -d " + name;
  if (auto ok = check_tag_name_in(name, context); !ok) return ok;
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  if (int rc = git_tag_delete(repo->get(), name.c_str()); rc < 0) {
    Error error = Error::wrap(context, git_error(rc));
    if (rc == GIT_ENOTFOUND) return fail_told(error, "There is no tag " + name);
    return fail_told(error, "Cannot delete tag " + name + ": " + error.cause_message());
  }
  return {};
}

}  // namespace git_client
