/*
 * Wraps libgit2 objects in owning C++ types, so each is released by its matching libgit2 free or
 * dispose call when its owner goes out of scope. GitHandle pairs a type with its free function
 * through GitDeleter, and the aliases fix that pairing for each type. GitBuf and GitStrArray hold
 * libgit2-filled values in place and hand their address to calls through get().
 */
#pragma once

#include <git2.h>

#include <memory>
#include <string>

namespace git_client {

// Initialises libgit2 once per process; every entry point that touches libgit2 calls it.
void ensure_libgit2();

template <auto FreeFn>
struct GitDeleter {
  template <class T>
  void operator()(T* p) const {
    // A null pointer is never passed to FreeFn.
    if (p != nullptr) FreeFn(p);
  }
};

// The free function is a template argument, so each alias fixes its release call at compile time.
template <class T, auto FreeFn>
using GitHandle = std::unique_ptr<T, GitDeleter<FreeFn>>;

using RepositoryPtr = GitHandle<git_repository, git_repository_free>;
using IndexPtr = GitHandle<git_index, git_index_free>;
using ReferencePtr = GitHandle<git_reference, git_reference_free>;
using ReferenceIteratorPtr = GitHandle<git_reference_iterator, git_reference_iterator_free>;
using BranchIteratorPtr = GitHandle<git_branch_iterator, git_branch_iterator_free>;
using ObjectPtr = GitHandle<git_object, git_object_free>;
using OdbPtr = GitHandle<git_odb, git_odb_free>;
using CommitPtr = GitHandle<git_commit, git_commit_free>;
using TreePtr = GitHandle<git_tree, git_tree_free>;
using TagPtr = GitHandle<git_tag, git_tag_free>;
using DiffPtr = GitHandle<git_diff, git_diff_free>;
using StatusListPtr = GitHandle<git_status_list, git_status_list_free>;
using RevwalkPtr = GitHandle<git_revwalk, git_revwalk_free>;
using ConfigPtr = GitHandle<git_config, git_config_free>;
using ConfigEntryPtr = GitHandle<git_config_entry, git_config_entry_free>;
using ConfigIteratorPtr = GitHandle<git_config_iterator, git_config_iterator_free>;
using SignaturePtr = GitHandle<git_signature, git_signature_free>;
using RemotePtr = GitHandle<git_remote, git_remote_free>;
using AnnotatedCommitPtr = GitHandle<git_annotated_commit, git_annotated_commit_free>;
using PatchPtr = GitHandle<git_patch, git_patch_free>;
using ReflogPtr = GitHandle<git_reflog, git_reflog_free>;
using TransactionPtr = GitHandle<git_transaction, git_transaction_free>;

// A git_buf that frees its contents.
class GitBuf {
 public:
  GitBuf() = default;
  // Copying is deleted because two copies would dispose the same buffer twice.
  GitBuf(const GitBuf&) = delete;
  GitBuf& operator=(const GitBuf&) = delete;
  ~GitBuf() { git_buf_dispose(&buf_); }
  git_buf* get() { return &buf_; }
  // Copies size bytes from ptr; an empty or never-filled buffer gives an empty string.
  std::string str() const { return buf_.ptr ? std::string(buf_.ptr, buf_.size) : std::string(); }

 private:
  git_buf buf_ = GIT_BUF_INIT;
};

// A git_strarray owned by libgit2 (filled by calls such as git_tag_list).
class GitStrArray {
 public:
  GitStrArray() = default;
  GitStrArray(const GitStrArray&) = delete;
  GitStrArray& operator=(const GitStrArray&) = delete;
  ~GitStrArray() { git_strarray_dispose(&arr_); }
  // Passed to a libgit2 call that fills the array; the destructor then releases what that call
  // filled.
  git_strarray* get() { return &arr_; }
  size_t size() const { return arr_.count; }
  // There is no bounds check, so i must be below size().
  const char* operator[](size_t i) const { return arr_.strings[i]; }

 private:
  git_strarray arr_{nullptr, 0};
};

// Full 40-character hexadecimal id.
std::string oid_hex(const git_oid& oid);
// First 7 characters of a hexadecimal id.
std::string short_id(const std::string& hex);
inline std::string short_id(const git_oid& oid) {
  return short_id(oid_hex(oid));
}

}  // namespace git_client
