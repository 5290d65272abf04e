/*
 * Builds and reads chains of Error values. wrap puts a context text in front of an existing error.
 * The libgit2 leaves made by git_error_with_class carry the return code, class and bare message,
 * which git_code, git_class and cause_message find by walking cause_ to the innermost link. full
 * joins every text for the log, while sentence prefers a text set with tell anywhere in the chain
 * and otherwise pairs the outermost context with the leaf's bare message.
 */
#include "error.hpp"

#include <git2/errors.h>

#include <array>
#include <string_view>

#include "common/url_password.hpp"

namespace git_client {

Error::Error(std::string_view text) : text_(mask_url_passwords(text)) {}

// The cause is moved into a shared, immutable link, so copying the outer error shares the chain
// instead of duplicating it.
Error Error::wrap(std::string context, Error cause) {
  Error outer(std::move(context));
  outer.cause_ = std::make_shared<const Error>(std::move(cause));
  return outer;
}

// Only the innermost link carries a code, so an error wrapped any number of times still reports
// the libgit2 code of the failure underneath; a chain without a libgit2 leaf yields 0.
int Error::git_code() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return e->git_code_;
}

int Error::git_class() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return e->git_class_;
}

std::string Error::full() const {
  std::string out = text_;
  for (const Error* e = cause_.get(); e != nullptr; e = e->cause_.get()) {
    out += ": ";
    out += e->text_;
  }
  return out;
}

Error& Error::tell(std::string sentence) & {
  sentence_ = std::move(sentence);
  return *this;
}

Error&& Error::tell(std::string sentence) && {
  sentence_ = std::move(sentence);
  return std::move(*this);
}

std::string Error::cause_message() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return e->message_.empty() ? e->text_ : e->message_;
}

// Example: wrapping a leaf whose message is "no such ref" in "cannot switch" gives "cannot switch:
// no such ref", without the class and code suffix that full() would show.
std::string Error::sentence() const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (!e->sentence_.empty()) return e->sentence_;
  }
  if (!cause_) return message_.empty() ? text_ : message_;
  return text_ + ": " + cause_message();
}

// Indexed directly by libgit2's class number; index 0, any negative value and anything past the
// table's end give an empty name, which callers take as no name to show.
std::string git_error_class_name(int error_class) {
  static constexpr std::array<std::string_view, 36> names = {
      "",           "NoMemory", "Os",       "Invalid",    "Reference", "Zlib",
      "Repository", "Config",   "Regex",    "Odb",        "Index",     "Object",
      "Net",        "Tag",      "Tree",     "Indexer",    "Ssl",       "Submodule",
      "Thread",     "Stash",    "Checkout", "FetchHead",  "Merge",     "Ssh",
      "Filter",     "Revert",   "Callback", "CherryPick", "Describe",  "Rebase",
      "Filesystem", "Patch",    "Worktree", "Sha1",       "Http",      "Internal"};
  if (error_class < 1 || static_cast<size_t>(error_class) >= names.size()) return {};
  return std::string(names[static_cast<size_t>(error_class)]);
}

std::string git_error_code_name(int code) {
  switch (code) {
    case -3:
      return "NotFound";
    case -4:
      return "Exists";
    case -5:
      return "Ambiguous";
    case -6:
      return "BufSize";
    case -7:
      return "User";
    case -8:
      return "BareRepo";
    case -9:
      return "UnbornBranch";
    case -10:
      return "Unmerged";
    case -11:
      return "NotFastForward";
    case -12:
      return "InvalidSpec";
    case -13:
      return "Conflict";
    case -14:
      return "Locked";
    case -15:
      return "Modified";
    case -16:
      return "Auth";
    case -17:
      return "Certificate";
    case -18:
      return "Applied";
    case -19:
      return "Peel";
    case -20:
      return "Eof";
    case -21:
      return "Invalid";
    case -22:
      return "Uncommitted";
    case -23:
      return "Directory";
    case -24:
      return "MergeConflict";
    case -30:
      return "Passthrough";
    case -31:
      return "IterOver";
    case -32:
      return "Retry";
    case -33:
      return "HashsumMismatch";
    case -34:
      return "IndexDirty";
    case -35:
      return "ApplyFail";
    case -36:
      return "Owner";
    case -37:
      return "Timeout";
    default:
      return {};
  }
}

// Example: message "bad", class 7, code -3 gives text "bad; class=Config (7); code=NotFound (-3)".
// A class or code without a name, such as 0, leaves its part out, while message_ keeps "bad" alone
// for sentence().
Error git_error_with_class(std::string message, int error_class, int code) {
  std::string text = message;
  if (auto name = git_error_class_name(error_class); !name.empty()) {
    text += "; class=" + name + " (" + std::to_string(error_class) + ")";
  }
  if (auto name = git_error_code_name(code); !name.empty()) {
    text += "; code=" + name + " (" + std::to_string(code) + ")";
  }
  Error e(std::move(text));
  e.message_ = std::move(message);
  e.git_code_ = code;
  e.git_class_ = error_class;
  return e;
}

Error git_error(int code) {
  const ::git_error* last = git_error_last();
  // libgit2 may have no pending error on this thread; the fixed text and class 0 still produce an
  // error that carries the code.
  if (last == nullptr || last->message == nullptr) {
    return git_error_with_class("libgit2 reported no error message", 0, code);
  }
  return git_error_with_class(last->message, last->klass, code);
}

}  // namespace git_client
