#include "operations/commit.hpp"

#include <fstream>
#include <iterator>
#include <vector>

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/amend.hpp"
#include "operations/commit_signing.hpp"
#include "operations/hooks.hpp"
#include "operations/index_operations.hpp"
#include "operations/locked_index.hpp"
#include "operations/message_cleanup.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"
#include "operations/stopped_operation_author.hpp"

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

// The message file hooks are given, written and read as bytes.
Status write_text_file(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return fail("cannot write " + file);
  return {};
}

Result<std::string> read_text_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read " + file);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return fail("cannot read " + file);
  return text;
}

// What the commit is made of besides the index and the message.
struct CommitPlan {
  const git_signature* committer = nullptr;
  const git_commit* amended = nullptr;  // the commit an amend replaces
  const CommitSigner* signer = nullptr;
  std::string reflog_action;  // empty for git's own "commit", "commit (amend)", …
};

// Writes the commit object, signed when a signer is given.
Result<git_oid> create_commit(git_repository* repo, const CommitPlan& plan,
                              const git_signature* author, const std::string& message,
                              const git_tree* tree, std::vector<const git_commit*>& parents) {
  git_oid id;
  if (plan.signer == nullptr) {
    if (int rc = git_commit_create(&id, repo, nullptr, author, plan.committer, nullptr,
                                   message.c_str(), tree, parents.size(), parents.data());
        rc < 0) {
      Error error = Error::wrap("create commit", git_error(rc));
      return fail_told(error, not_written_sentence(error));
    }
    return id;
  }
  GitBuf payload;
  if (int rc = git_commit_create_buffer(payload.get(), repo, author, plan.committer, nullptr,
                                        message.c_str(), tree, parents.size(), parents.data());
      rc < 0) {
    Error error = Error::wrap("create commit", git_error(rc));
    return fail_told(error, not_written_sentence(error));
  }
  const std::string text = payload.str();
  auto signature = sign_payload(*plan.signer, text);
  if (!signature) return fail(Error::wrap("sign the commit", signature.error()));
  if (int rc =
          git_commit_create_with_signature(&id, repo, text.c_str(), signature->c_str(), nullptr);
      rc < 0) {
    Error error = Error::wrap("create signed commit", git_error(rc));
    return fail_told(error, not_written_sentence(error));
  }
  return id;
}

// Commits the locked index and publishes it. The index file, HEAD and the branch change only
// once the commit is known to be on disk.
Result<std::string> commit_locked(git_repository* repo, LockedIndex& locked,
                                  const std::string& message, const CommitPlan& plan) {
  CommitPtr head_commit;
  if (plan.amended == nullptr) {
    auto head = read_head_commit(repo);
    if (!head) return fail(Error::wrap("create commit", head.error()));
    head_commit = std::move(*head);
  }
  // The commit the branch must still point at when it moves.
  const git_commit* parent = plan.amended != nullptr ? plan.amended : head_commit.get();
  if (auto ok = refuse_unresolved_conflicts(locked.index()); !ok) return fail(ok.error());

  std::vector<CommitPtr> merged;
  std::vector<const git_commit*> parents;
  bool merge = false;
  if (plan.amended != nullptr) {
    // An amend keeps the parents of the commit it replaces: a merge stays a merge.
    for (unsigned i = 0; i < git_commit_parentcount(plan.amended); ++i) {
      git_commit* raw = nullptr;
      if (int rc = git_commit_parent(&raw, plan.amended, i); rc < 0) {
        return fail_git("read the parents of the commit to amend", rc);
      }
      merged.emplace_back(raw);
      parents.push_back(raw);
    }
  } else {
    // A merge in progress concludes as a merge: HEAD first, then every MERGE_HEAD commit.
    auto merge_heads = merge_head_ids(repo);
    if (!merge_heads) return fail(merge_heads.error());
    for (const git_oid& id : *merge_heads) {
      git_commit* raw = nullptr;
      if (int rc = git_commit_lookup(&raw, repo, &id); rc < 0) {
        return fail_git("read MERGE_HEAD", rc);
      }
      merged.emplace_back(raw);
    }
    merge = !merged.empty();
    if (parent != nullptr) parents.push_back(parent);
    for (const auto& p : merged) parents.push_back(p.get());
  }

  // An amend keeps the replaced commit's author; a stopped cherry-pick or rebase the author git
  // would keep, as `git commit` and `git rebase --continue` do.
  const git_signature* author =
      plan.amended != nullptr ? git_commit_author(plan.amended) : plan.committer;
  SignaturePtr stopped_author;
  if (plan.amended == nullptr) {
    auto kept = stopped_operation_author(repo);
    if (!kept) return fail(Error::wrap("create commit", kept.error()));
    stopped_author = std::move(*kept);
    if (stopped_author) author = stopped_author.get();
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

  auto created = create_commit(repo, plan, author, message, tree.get(), parents);
  if (!created) return fail(created.error());
  const git_oid commit_id = *created;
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
  const char* log_kind = plan.amended != nullptr ? "commit (amend): "
                         : parent == nullptr     ? "commit (initial): "
                         : merge                 ? "commit (merge): "
                                                 : "commit: ";
  const std::string log_message =
      (plan.reflog_action.empty() ? std::string(log_kind) : plan.reflog_action + ": ") +
      (summary != nullptr ? summary : "");
  const std::string moved_sentence =
      "Commit failed: the branch could not be moved to the new commit; the index is as before, "
      "but the reflog may show the commit";
  if (auto ok = move_head(repo, parent, commit_id, log_message); !ok) {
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
  return oid_hex(commit_id);
}

// Runs the hooks of one commit attempt and keeps what they said.
class CommitHooks {
 public:
  CommitHooks(Hooks hooks, bool skip, bool merge, HookTranscript* transcript)
      : hooks_(std::move(hooks)), skip_(skip), merge_(merge), transcript_(transcript) {}

  bool has(std::string_view name) const { return hooks_.find(name).has_value(); }

  // pre-commit (pre-merge-commit for a merge), unless skipped, against `index_file`.
  Status before_commit(const std::string& index_file) {
    if (skip_) return {};
    return must_pass(merge_ ? "pre-merge-commit" : "pre-commit", {}, index_file);
  }

  // Writes the message to COMMIT_EDITMSG with its whitespace tidied (unless kept verbatim), lets
  // prepare-commit-msg and commit-msg (unless skipped) change it there, reads it back and cleans
  // it up by `rule`, as `git commit -m` does.
  Result<std::string> settle_message(const std::string& git_dir, const std::string& message,
                                     const std::string& index_file,
                                     const MessageCleanupRule& rule) {
    const std::string file = git_dir + "COMMIT_EDITMSG";
    const std::string prepared =
        rule.mode == MessageCleanup::verbatim
            ? message
            : cleaned_message(message, {MessageCleanup::whitespace, rule.comment_char});
    if (auto ok = write_text_file(file, prepared); !ok) {
      return fail(Error::wrap("write the commit message", ok.error()));
    }
    std::string settled = prepared;
    if (has("prepare-commit-msg") || (!skip_ && has("commit-msg"))) {
      if (auto ok =
              must_pass("prepare-commit-msg", {file, merge_ ? "merge" : "message"}, index_file);
          !ok) {
        return fail(ok.error());
      }
      if (!skip_) {
        if (auto ok = must_pass("commit-msg", {file}, index_file); !ok) return fail(ok.error());
      }
      auto read_back = read_text_file(file);
      if (!read_back) return fail(Error::wrap("read the commit message back", read_back.error()));
      settled = std::move(*read_back);
      if (is_blank(settled)) {
        return fail_told(Error("empty commit message after the hooks"),
                         "Cannot commit: the message is empty after the commit-msg hooks");
      }
    }
    std::string cleaned = cleaned_message(settled, rule);
    if (is_blank(cleaned)) {
      return fail_told(Error("empty commit message after cleanup"),
                       "Cannot commit: the message is empty once its comment lines are removed");
    }
    return cleaned;
  }

  // post-commit, and post-rewrite after an amend; their failures do not undo the commit.
  void after_commit(const std::string& index_file, const git_oid* amended, const git_oid& made) {
    if (merge_) {
      record(hooks_.run("post-merge", {"0"}, index_file));
      return;
    }
    record(hooks_.run("post-commit", {}, index_file));
    if (amended != nullptr) {
      const std::string rewritten = oid_hex(*amended) + " " + oid_hex(made) + "\n";
      record(hooks_.run("post-rewrite", {"amend"}, index_file, rewritten));
    }
  }

 private:
  Status must_pass(std::string_view name, const std::vector<std::string>& arguments,
                   const std::string& index_file) {
    auto ran = hooks_.run(name, arguments, index_file);
    if (!ran) return {};
    const bool passed = ran->exit_status == 0;
    const std::string reason =
        ran->exit_status < 0 ? ran->output : "exit status " + std::to_string(ran->exit_status);
    record(std::move(ran));
    if (passed) return {};
    if (transcript_ != nullptr) transcript_->stopped_by = std::string(name);
    return fail_told(Error("the " + std::string(name) + " hook failed: " + reason),
                     "Commit stopped: the " + std::string(name) + " hook failed (" + reason + ")");
  }

  void record(std::optional<HookRun> ran) {
    if (ran && transcript_ != nullptr) transcript_->runs.push_back(std::move(*ran));
  }

  Hooks hooks_;
  bool skip_;
  bool merge_;
  HookTranscript* transcript_;
};

Result<std::string> commit_with(const std::string& repo_path, const std::string& message,
                                bool stage_everything, const CommitOptions& options,
                                HookTranscript* transcript) {
  if (is_blank(message)) {
    return fail_told(Error("empty commit message"), "Cannot commit: the message is empty");
  }
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();

  git_signature* committer_raw = nullptr;
  if (int rc = git_signature_default(&committer_raw, r); rc < 0) {
    return fail_told(
        Error::wrap("no committer identity \u2014 set user.name and user.email", git_error(rc)),
        "Cannot commit: no identity is configured; set user.name and user.email");
  }
  SignaturePtr committer(committer_raw);
  // Settings that cannot be followed are refused before any hook runs.
  auto signer = commit_signer(r, committer.get());
  if (!signer) return fail(signer.error());
  CommitPtr amended;
  if (options.amend) {
    auto to_amend =
        options.rebase_step ? read_head_commit(r) : commit_to_amend(r, options.amend_pushed);
    if (!to_amend) return fail(to_amend.error());
    if (!*to_amend)
      return fail_told(Error("nothing to amend"), "Cannot amend: there is no commit yet");
    amended = std::move(*to_amend);
  }
  auto cleanup = commit_message_cleanup(r, message);
  if (!cleanup) return fail(cleanup.error());
  auto found_hooks = Hooks::of(r);
  if (!found_hooks) return fail(found_hooks.error());
  CommitHooks hooks(std::move(*found_hooks), options.skip_hooks, options.merge_commit, transcript);

  std::string git_dir = git_repository_path(r);
  if (!git_dir.empty() && git_dir.back() != '/') git_dir += '/';
  const std::string index_file = git_dir + "index";
  std::string settled_message = message;
  // A plain commit runs its hooks before taking the lock, as git does, so that a pre-commit
  // hook may stage files; the index is read under the lock afterwards.
  if (!stage_everything) {
    if (auto ok = hooks.before_commit(index_file); !ok) return fail(ok.error());
    auto settled = hooks.settle_message(git_dir, message, index_file, *cleanup);
    if (!settled) return fail(settled.error());
    settled_message = std::move(*settled);
  }

  auto locked = LockedIndex::acquire(r);
  if (!locked) return fail(Error::wrap("create commit", locked.error()));
  if (stage_everything) {
    if (auto ok = add_everything(locked->index()); !ok) {
      return fail_told(ok.error(), "Commit failed: the changes could not be staged (" +
                                       ok.error().cause_message() + "); nothing was changed");
    }
    // The hooks see the index being committed, which is index.lock, and may change it.
    const bool hooks_read_index = (!options.skip_hooks && hooks.has("pre-commit")) ||
                                  hooks.has("prepare-commit-msg") ||
                                  (!options.skip_hooks && hooks.has("commit-msg"));
    if (hooks_read_index) {
      if (auto ok = locked->write(); !ok) return fail(Error::wrap("create commit", ok.error()));
      const std::string lock_file = locked->written_path();
      if (auto ok = hooks.before_commit(lock_file); !ok) return fail(ok.error());
      auto settled = hooks.settle_message(git_dir, message, lock_file, *cleanup);
      if (!settled) return fail(settled.error());
      settled_message = std::move(*settled);
      if (auto ok = locked->reread_written(); !ok) {
        return fail(Error::wrap("create commit", ok.error()));
      }
    } else {
      // No hook reads the message: it is only written where git keeps it.
      auto settled = hooks.settle_message(git_dir, message, index_file, *cleanup);
      if (!settled) return fail(settled.error());
      settled_message = std::move(*settled);
    }
  }

  CommitPlan plan{committer.get(), amended.get(), *signer ? &**signer : nullptr,
                  options.reflog_action};
  auto made = commit_locked(r, *locked, settled_message, plan);
  if (!made) return fail(made.error());
  git_oid made_id;
  if (int rc = git_oid_fromstr(&made_id, made->c_str()); rc < 0) return fail_git(rc);
  hooks.after_commit(index_file, amended ? git_commit_id(amended.get()) : nullptr, made_id);
  return short_id(made_id);
}

}  // namespace

Result<std::string> commit(const std::string& repo_path, const std::string& message,
                           const CommitOptions& options, HookTranscript* hooks) {
  return commit_with(repo_path, message, false, options, hooks);
}

Result<std::string> stage_all_and_commit(const std::string& repo_path, const std::string& message,
                                         const CommitOptions& options, HookTranscript* hooks) {
  return commit_with(repo_path, message, true, options, hooks);
}

}  // namespace git_client
