#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace git_client {

// A chain of context texts around an optional cause. The remote worker and the log show the whole
// chain; the status line shows sentence(): what happened, in words the user can act on.
class Error {
 public:
  // A password written into a URL in `text` is masked here, so that no error shows one.
  explicit Error(std::string_view text);

  // A new error whose cause is `cause`.
  static Error wrap(std::string context, Error cause);

  const std::string& text() const { return text_; }
  const Error* cause() const { return cause_.get(); }

  // libgit2 return code and error class carried by a leaf made from a libgit2 failure (0
  // otherwise).
  int git_code() const;
  int git_class() const;

  std::string outermost() const { return text_; }
  // Outermost first, joined by ": ".
  std::string full() const;

  // Attaches the sentence the status line shows for this failure ("Cannot switch to x: local
  // changes to a.txt would be overwritten"). Set where the failure is understood.
  Error& tell(std::string sentence) &;
  Error&& tell(std::string sentence) &&;
  // The outermost sentence attached anywhere in the chain; without one, the outermost context
  // followed by the cause libgit2 or the system gave, so the cause is never dropped.
  std::string sentence() const;
  // The leaf's own message: libgit2's text without class and code, or the innermost text.
  std::string cause_message() const;

 private:
  friend Error git_error(int code);
  friend Error git_error_with_class(std::string message, int error_class, int code);
  std::string text_;
  std::string sentence_;
  std::string message_;  // a libgit2 leaf's message without class and code
  std::shared_ptr<const Error> cause_;
  int git_code_ = 0;
  int git_class_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error(std::move(text)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}
// Fails with `error`, telling the user `sentence`.
inline std::unexpected<Error> fail_told(Error error, std::string sentence) {
  error.tell(std::move(sentence));
  return std::unexpected(std::move(error));
}

// The libgit2 error of a failed call returning `code`, rendered as
// "{message}; class={Class} ({n}); code={Code} ({n})" with the parts that apply.
Error git_error(int code);
// An error with a given message, class and code, rendered with the same rules.
Error git_error_with_class(std::string message, int error_class, int code);

// Wraps the libgit2 error of a failed call in a context text.
inline std::unexpected<Error> fail_git(std::string context, int code) {
  return std::unexpected(Error::wrap(std::move(context), git_error(code)));
}
inline std::unexpected<Error> fail_git(int code) {
  return std::unexpected(git_error(code));
}

// Name of a libgit2 error class (1–34) or return code; empty when it has none.
std::string git_error_class_name(int error_class);
std::string git_error_code_name(int code);

}  // namespace git_client
