#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// How a message is tidied before it is stored, as git's --cleanup modes do it.
enum class MessageCleanup {
  verbatim,    // stored as typed, with its last line completed
  whitespace,  // trailing spaces, leading and trailing blank lines and runs of blank lines go
  strip,       // as whitespace, and lines starting with the comment character go too
};

struct MessageCleanupRule {
  MessageCleanup mode = MessageCleanup::whitespace;
  char comment_char = '#';
};

// The rule `git commit -m` follows under commit.cleanup: the message is not edited in an
// editor, so "default" and "scissors" tidy whitespace only. An unknown mode is refused, as git
// refuses it.
Result<MessageCleanupRule> commit_message_cleanup(git_repository* repo, std::string_view message);
// The rule `git tag -m` follows: comments are stripped, whatever commit.cleanup says.
Result<MessageCleanupRule> tag_message_cleanup(git_repository* repo, std::string_view message);

// The message tidied by `rule`; a message with nothing left is empty, without a newline, and
// anything else ends with one.
std::string cleaned_message(std::string_view message, const MessageCleanupRule& rule);

}  // namespace git_client
