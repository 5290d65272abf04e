#include "operations/message_cleanup.hpp"

#include <git2.h>

#include <cstring>
#include <optional>

#include "operations/config_values.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// core.commentChar "auto" picks, as git does, the first of these that starts no line of the
// message, so that no line the user typed is mistaken for a comment.
std::optional<char> unused_comment_char(std::string_view message) {
  if (message.find('#') == std::string_view::npos) return '#';
  std::string candidates = "#;@!$%^&|:";
  auto drop = [&](char c) {
    if (auto at = candidates.find(c); at != std::string::npos) candidates[at] = ' ';
  };
  if (!message.empty()) drop(message.front());
  for (std::size_t i = 0; i + 1 < message.size(); ++i) {
    if (message[i] == '\n' || message[i] == '\r') drop(message[i + 1]);
  }
  for (char c : candidates) {
    if (c != ' ') return c;
  }
  return std::nullopt;
}

Result<char> comment_char(git_repository* repo, std::string_view message) {
  auto configured = config_text(repo, "core.commentChar");
  if (!configured) return fail(configured.error());
  if (!*configured || (*configured)->empty()) return '#';
  if (**configured == "auto") {
    if (auto chosen = unused_comment_char(message)) return *chosen;
    return fail_told(Error("core.commentChar auto found no free character"),
                     "Cannot commit: every comment character starts a line of the message");
  }
  if ((*configured)->size() != 1) {
    return fail_told(Error("core.commentChar is " + **configured),
                     "core.commentChar should only be one character");
  }
  return (**configured)[0];
}

}  // namespace

Result<MessageCleanupRule> commit_message_cleanup(git_repository* repo, std::string_view message) {
  auto configured = config_text(repo, "commit.cleanup");
  if (!configured) return fail(configured.error());
  MessageCleanupRule rule;
  const std::string mode = configured->value_or("default");
  if (mode == "verbatim") {
    rule.mode = MessageCleanup::verbatim;
  } else if (mode == "strip") {
    rule.mode = MessageCleanup::strip;
  } else if (mode != "default" && mode != "whitespace" && mode != "scissors") {
    return fail_told(
        Error("commit.cleanup is " + mode),
        "Cannot commit: commit.cleanup is set to \"" + mode + "\", which is not a cleanup mode");
  }
  if (rule.mode == MessageCleanup::strip) {
    auto chosen = comment_char(repo, message);
    if (!chosen) return fail(chosen.error());
    rule.comment_char = *chosen;
  }
  return rule;
}

Result<MessageCleanupRule> tag_message_cleanup(git_repository* repo, std::string_view message) {
  auto chosen = comment_char(repo, message);
  if (!chosen) return fail(chosen.error());
  return MessageCleanupRule{MessageCleanup::strip, *chosen};
}

std::string cleaned_message(std::string_view message, const MessageCleanupRule& rule) {
  // A message holding a NUL is refused by the caller before it is stored; it is left alone here.
  if (message.find('\0') != std::string_view::npos) return std::string(message);
  if (rule.mode == MessageCleanup::verbatim) {
    // git completes the last line of a message given on its command line even when verbatim.
    std::string kept(message);
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    return kept;
  }
  const std::string text(message);
  GitBuf out;
  const bool strip = rule.mode == MessageCleanup::strip;
  // libgit2's prettify is git's stripspace. It fails only when memory runs out; the message is
  // then kept as typed.
  if (git_message_prettify(out.get(), text.c_str(), strip ? 1 : 0, rule.comment_char) < 0) {
    return text;
  }
  return std::string(out.get()->ptr != nullptr ? out.get()->ptr : "", out.get()->size);
}

}  // namespace git_client
