/*
 * Saves, applies, pops and drops stash entries through libgit2, and builds the sentence shown when
 * an apply leaves conflicts. Saving diffs HEAD against the working tree and checks each changed
 * path. It then deletes the symbolic links that stand where HEAD has regular files, so the stash's
 * reset replaces them rather than writing through them. After git_stash_save it rewrites the
 * newest stash entry so its tree records those links. LinksSetAside restores the links on every
 * early return unless keep_away runs after a full success. Pop drops the entry only when the apply
 * succeeded without conflicts.
 */
#include "operations/stash.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// A tracked file that stands in the working tree as a symbolic link, with the link's text.
struct LinkOverFile {
  // Relative to the working tree, as the diff gives it; it is appended directly to the
  // working-tree folder.
  std::string path;
  // Exactly the bytes readlink returned, with no terminating NUL, as git stores a link's blob.
  std::string target;
};

// What the stash resets: HEAD's tree against the working tree, through the index. Empty (no
// diff) for a bare repository or a branch without commits, where there is nothing to reset.
Result<DiffPtr> head_to_work_tree(git_repository* repo) {
  // An empty DiffPtr is a null diff; the loops below test for null before counting deltas.
  if (git_repository_is_bare(repo)) return DiffPtr();
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  // A null commit means HEAD names a branch with no commits yet.
  if (!*head) return DiffPtr();
  git_tree* tree_raw = nullptr;
  if (int rc = git_commit_tree(&tree_raw, head->get()); rc < 0) return fail_git(rc);
  TreePtr tree(tree_raw);
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  // With typechange records, a file turned into a link arrives as one delta carrying both modes,
  // which links_over_head_files depends on.
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_IGNORE_SUBMODULES;
  git_diff* diff_raw = nullptr;
  if (int rc = git_diff_tree_to_workdir_with_index(&diff_raw, repo, tree.get(), &options); rc < 0) {
    return fail_git(rc);
  }
  return DiffPtr(diff_raw);
}

// The reset rewrites tracked files through a linked parent folder: the files it rewrote would
// be ones outside the working tree.
Status refuse_paths_beyond_links(git_repository* repo, git_diff* changes) {
  // The old side is HEAD's path, the one the reset will write.
  for (size_t i = 0; changes != nullptr && i < git_diff_num_deltas(changes); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(changes, i);
    if (auto ok = check_writable_tree_path(repo, delta->old_file.path, "stash"); !ok) return ok;
  }
  return {};
}

// The tracked paths HEAD holds as files and the working tree as symbolic links. libgit2's stash
// resets the working tree to HEAD by writing HEAD's files into whatever stands at their paths:
// for these, into the file the link points at.
std::vector<LinkOverFile> links_over_head_files(git_repository* repo, git_diff* changes) {
  std::vector<LinkOverFile> links;
  for (size_t i = 0; changes != nullptr && i < git_diff_num_deltas(changes); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(changes, i);
    // Only a link in the working tree over a regular or executable file in HEAD qualifies; a link
    // over a link, or a new link, is left to the stash.
    if (delta->new_file.mode != GIT_FILEMODE_LINK) continue;
    if (delta->old_file.mode != GIT_FILEMODE_BLOB &&
        delta->old_file.mode != GIT_FILEMODE_BLOB_EXECUTABLE) {
      continue;
    }
    // If the path cannot be resolved, readlink on an empty path fails below and the delta is
    // skipped.
    const std::string file = workdir_file(repo, delta->new_file.path).value_or("");
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
    if (length < 0) continue;  // not a link on disk (any more): nothing to write through
    // readlink writes no NUL, so the string is cut to the byte count it returned.
    target.resize(static_cast<size_t>(length));
    links.push_back({delta->new_file.path, std::move(target)});
  }
  return links;
}

// Takes the links away for the stash to reset their paths to HEAD's files, which then replace
// them instead of being written through them. Unless kept away, the links come back, replacing
// the HEAD files the reset may have written.
class LinksSetAside {
 public:
  // The folder is joined to each path with no separator added, so it must end in one.
  LinksSetAside(std::string workdir, std::vector<LinkOverFile> links)
      : workdir_(std::move(workdir)), links_(std::move(links)) {}
  LinksSetAside(const LinksSetAside&) = delete;
  LinksSetAside& operator=(const LinksSetAside&) = delete;
  // A regular file found at a link's path is taken to be HEAD's file written by the reset, so it
  // is removed before the link is made again. Any other kind of entry is left alone. A missing
  // path just gets the link back, and a failing symlink is ignored.
  ~LinksSetAside() {
    if (kept_away_) return;
    for (const LinkOverFile& link : links_) {
      const std::string file = workdir_ + link.path;
      struct stat st;
      if (::lstat(file.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) continue;
        ::unlink(file.c_str());
      }
      (void)::symlink(link.target.c_str(), file.c_str());
    }
  }

  // ENOENT counts as removed, so an already missing link does not fail the save. On the first
  // other failure it stops; the destructor then skips links still on disk, since lstat shows them
  // as non-regular.
  Status remove() {
    for (const LinkOverFile& link : links_) {
      if (::unlink((workdir_ + link.path).c_str()) != 0 && errno != ENOENT) {
        return fail("cannot replace the symbolic link " + link.path);
      }
    }
    return {};
  }
  // Called only once the stash holds the links, so they are not put back over the files the reset
  // restored.
  void keep_away() { kept_away_ = true; }
  const std::vector<LinkOverFile>& links() const { return links_; }

 private:
  std::string workdir_;
  std::vector<LinkOverFile> links_;
  bool kept_away_ = false;
};

// The stash was saved with the links taken away, so it holds their paths as deleted: the newest
// stash entry is replaced by one whose working-tree commit holds the links, as git records them.
Result<git_oid> record_links_in_stash(git_repository* repo, const git_oid& saved,
                                      const std::vector<LinkOverFile>& links) {
  // The stash commit's tree is the working-tree state, saved without the links because they had
  // been deleted.
  git_commit* saved_raw = nullptr;
  if (int rc = git_commit_lookup(&saved_raw, repo, &saved); rc < 0) return fail_git(rc);
  CommitPtr saved_commit(saved_raw);
  git_tree* tree_raw = nullptr;
  if (int rc = git_commit_tree(&tree_raw, saved_commit.get()); rc < 0) return fail_git(rc);
  TreePtr saved_tree(tree_raw);

  // Each update borrows its path from `links`, which must outlive git_tree_create_updated. Each
  // blob holds the link text, upserted with link mode.
  std::vector<git_tree_update> updates(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    updates[i].action = GIT_TREE_UPDATE_UPSERT;
    updates[i].filemode = GIT_FILEMODE_LINK;
    updates[i].path = links[i].path.c_str();
    if (int rc = git_blob_create_from_buffer(&updates[i].id, repo, links[i].target.data(),
                                             links[i].target.size());
        rc < 0) {
      return fail_git(rc);
    }
  }
  git_oid tree_id;
  if (int rc =
          git_tree_create_updated(&tree_id, repo, saved_tree.get(), updates.size(), updates.data());
      rc < 0) {
    return fail_git(rc);
  }
  if (int rc = git_tree_lookup(&tree_raw, repo, &tree_id); rc < 0) return fail_git(rc);
  TreePtr tree(tree_raw);

  // The CommitPtrs own the parents while parent_list lends raw pointers to git_commit_create.
  // Keeping the same parents preserves HEAD, index and untracked commits of the entry.
  std::vector<CommitPtr> parents;
  std::vector<const git_commit*> parent_list;
  for (unsigned int i = 0; i < git_commit_parentcount(saved_commit.get()); ++i) {
    git_commit* parent = nullptr;
    if (int rc = git_commit_parent(&parent, saved_commit.get(), i); rc < 0) return fail_git(rc);
    parents.emplace_back(parent);
    parent_list.push_back(parent);
  }
  git_oid recorded;
  // No ref is named here; refs/stash moves only through the transaction below, together with its
  // reflog.
  if (int rc = git_commit_create(&recorded, repo, nullptr, git_commit_author(saved_commit.get()),
                                 git_commit_committer(saved_commit.get()),
                                 git_commit_message_encoding(saved_commit.get()),
                                 git_commit_message(saved_commit.get()), tree.get(),
                                 parent_list.size(), parent_list.data());
      rc < 0) {
    return fail_git(rc);
  }

  // The entry keeps its reflog message and signature; only the commit it names changes.
  git_transaction* transaction_raw = nullptr;
  if (int rc = git_transaction_new(&transaction_raw, repo); rc < 0) return fail_git(rc);
  TransactionPtr transaction(transaction_raw);
  // Locking the ref before reading the reflog keeps anyone else from adding an entry between the
  // check and the rewrite.
  if (int rc = git_transaction_lock_ref(transaction.get(), "refs/stash"); rc < 0) {
    return fail_git(rc);
  }
  git_reflog* reflog_raw = nullptr;
  if (int rc = git_reflog_read(&reflog_raw, repo, "refs/stash"); rc < 0) return fail_git(rc);
  ReflogPtr reflog(reflog_raw);
  // Index 0 is the newest entry; if another stash landed there, rewriting it would replace the
  // wrong one.
  const git_reflog_entry* newest = git_reflog_entry_byindex(reflog.get(), 0);
  if (newest == nullptr || !git_oid_equal(git_reflog_entry_id_new(newest), &saved)) {
    return fail("the saved stash is no longer the newest");
  }
  git_signature* stasher_raw = nullptr;
  // The signature and message are copied because both belong to the entry that git_reflog_drop
  // frees.
  if (int rc = git_signature_dup(&stasher_raw, git_reflog_entry_committer(newest)); rc < 0) {
    return fail_git(rc);
  }
  SignaturePtr stasher(stasher_raw);
  const char* message_text = git_reflog_entry_message(newest);
  const std::string message = message_text != nullptr ? message_text : "";
  // Dropping entry 0 and appending the new id puts the replacement back at index 0 under the same
  // message and stasher.
  if (int rc = git_reflog_drop(reflog.get(), 0, 0); rc < 0) return fail_git(rc);
  if (int rc = git_reflog_append(reflog.get(), &recorded, stasher.get(), message.c_str()); rc < 0) {
    return fail_git(rc);
  }
  if (int rc = git_transaction_set_reflog(transaction.get(), "refs/stash", reflog.get()); rc < 0)
    return fail_git(rc);
  if (int rc =
          git_transaction_set_target(transaction.get(), "refs/stash", &recorded, nullptr, nullptr);
      rc < 0) {
    return fail_git(rc);
  }
  if (int rc = git_transaction_commit(transaction.get()); rc < 0) return fail_git(rc);
  return recorded;
}

}  // namespace

// Returns the short id of the saved entry. Links are deleted only after every check has passed,
// and if anything fails later, the destructor of set_aside restores them.
Result<std::string> save_stash(const std::string& repo_path, const std::string& message,
                               bool include_untracked) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  git_signature* signature_raw = nullptr;
  if (int rc = git_signature_default(&signature_raw, repo->get()); rc < 0) {
    return fail_git("no identity \u2014 set user.name and user.email", rc);
  }
  SignaturePtr signature(signature_raw);

  // A blank message becomes "WIP", so a stash always has a message.
  const std::string text = is_blank(message) ? std::string("WIP") : message;
  if (auto ok = reject_nul(text, "message"); !ok) {
    return fail(Error::wrap("git stash push", ok.error()));
  }
  if (auto ok = ensure_index_unlocked(repo->get()); !ok) {
    return fail(Error::wrap("git stash push", ok.error()));
  }
  auto changes = head_to_work_tree(repo->get());
  if (!changes) return fail(Error::wrap("git stash push", changes.error()));
  if (auto ok = refuse_paths_beyond_links(repo->get(), changes->get()); !ok)
    return fail(ok.error());
  // On an unresolvable working tree the folder is empty and paths stay relative.
  LinksSetAside set_aside(workdir_file(repo->get(), "").value_or(""),
                          links_over_head_files(repo->get(), changes->get()));
  if (auto ok = set_aside.remove(); !ok) return fail(Error::wrap("git stash push", ok.error()));

  git_oid stash_id;
  const uint32_t flags = include_untracked ? GIT_STASH_INCLUDE_UNTRACKED : GIT_STASH_DEFAULT;
  if (int rc = git_stash_save(&stash_id, repo->get(), signature.get(), text.c_str(), flags);
      rc < 0) {
    Error error = Error::wrap("git stash push", git_error(rc));
    // libgit2 reports a save with no local changes as GIT_ENOTFOUND.
    if (rc == GIT_ENOTFOUND)
      return fail_told(error, "Nothing to stash: there are no local changes");
    return fail_told(error, "Cannot stash: " + error.cause_message());
  }
  if (!set_aside.links().empty()) {
    auto recorded = record_links_in_stash(repo->get(), stash_id, set_aside.links());
    if (!recorded)
      return fail(Error::wrap("git stash push: record symbolic links", recorded.error()));
    // The returned short id then names the rewritten commit, the one refs/stash now points at.
    stash_id = *recorded;
  }
  set_aside.keep_away();
  return short_id(stash_id);
}

// Returns the paths the apply left conflicted in the index; an empty list means a clean apply.
// Position 0 is the newest entry, so position 2 is reported as "stash@{2}".
Result<std::vector<std::string>> apply_stash(const std::string& repo_path, std::size_t position) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string context = "git stash apply stash@{" + std::to_string(position) + "}";
  if (auto ok = ensure_index_unlocked(repo->get()); !ok)
    return fail(Error::wrap(context, ok.error()));
  git_stash_apply_options options;
  git_stash_apply_options_init(&options, GIT_STASH_APPLY_OPTIONS_VERSION);
  // The watch is attached to the apply's checkout options so that, on failure, its account of
  // conflicting files takes precedence over libgit2's message.
  CheckoutWatch checkout_watch(repo->get());
  checkout_watch.watch(options.checkout_options);
  if (int rc = git_stash_apply(repo->get(), position, &options); rc < 0) {
    Error error = Error::wrap(context, git_error(rc));
    const std::string name = "stash@{" + std::to_string(position) + "}";
    std::string cause = checkout_watch.describe_conflicts();
    if (cause.empty()) {
      cause = rc == GIT_ENOTFOUND ? "there is no such stash" : error.cause_message();
    }
    return fail_told(error, "Cannot apply " + name + ": " + cause);
  }
  git_index* index_raw = nullptr;
  if (int rc = git_repository_index(&index_raw, repo->get()); rc < 0) return fail_git(context, rc);
  IndexPtr index(index_raw);
  // A successful apply can still record conflicts in the index; they come back as paths, not as an
  // error.
  return conflicted_paths(index.get());
}

// Any failure or any conflict returns the apply's result unchanged and keeps the entry. If the
// drop fails after a clean apply, the error is returned even though the changes are already in the
// working tree.
Result<std::vector<std::string>> pop_stash(const std::string& repo_path, std::size_t position) {
  auto conflicted = apply_stash(repo_path, position);
  if (!conflicted || !conflicted->empty()) return conflicted;
  if (auto dropped = drop_stash(repo_path, position); !dropped) return fail(dropped.error());
  return conflicted;
}

Status drop_stash(const std::string& repo_path, std::size_t position) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string name = "stash@{" + std::to_string(position) + "}";
  // A position past the last entry gives GIT_ENOTFOUND, told as "there is no such stash".
  if (int rc = git_stash_drop(repo->get(), position); rc < 0) {
    Error error = Error::wrap("git stash drop " + name, git_error(rc));
    const std::string cause =
        rc == GIT_ENOTFOUND ? "there is no such stash" : error.cause_message();
    return fail_told(error, "Cannot drop " + name + ": " + cause);
  }
  return {};
}

// For position 1 the sentence starts "stash@{1} applied with conflicts in ", followed by the paths
// as name_list writes them.
std::string stash_conflicts_text(std::size_t position, const std::vector<std::string>& paths) {
  return "stash@{" + std::to_string(position) + "} applied with conflicts in " + name_list(paths) +
         "; resolve them, then mark them resolved";
}

}  // namespace git_client
