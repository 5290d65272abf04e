/*
 * Turns a configured credential.helper string into two runnable forms: a command line for sh -c
 * and, unless the string is a "!" snippet, a program with arguments for running without a shell.
 * split_helper_command picks the form (snippet, literal drive-letter or UNC executable, or shell
 * words), split_shell_words applies the quoting rules, and requires_shell_expansion tells whether
 * the shell-less form could behave differently. Every form ends with the verb "get".
 */
#include "http_transport/helper_command.hpp"

#include "common/text.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {
namespace {

bool is_shell_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Matches "C:/x", "C:\x", "\\server\share" and "//server/share"; a bare "C:" is too short.
bool is_drive_or_unc_path(std::string_view path) {
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' &&
      (path[2] == '/' || path[2] == '\\')) {
    return true;
  }
  return path.starts_with("\\\\") || path.starts_with("//");
}


// A drive-letter or UNC executable may contain spaces, so it is taken literally: up to the
// matching quote when it was quoted, otherwise up to the first blank.
TransportResult<HelperCommand> split_literal_executable(std::string_view executable_text,
                                                        std::optional<char> quote) {
  std::string_view executable;
  std::string_view rest;
  if (quote) {
    // No escapes inside this quote: the first matching quote character closes it.
    size_t close = executable_text.find(*quote);
    if (close == std::string_view::npos)
      return own_error("unterminated Git helper executable quote");
    executable = executable_text.substr(0, close);
    rest = executable_text.substr(close + 1);
    // Text glued to the closing quote, as in "C:\a b"x, is refused.
    if (!rest.empty() && !is_shell_blank(rest.front())) {
      return own_error("Git helper executable quote must end at an argument boundary");
    }
  } else {
    // Unquoted, the executable ends at the first blank: C:\Program Files\h.exe gives "C:\Program"
    // and leaves " Files\h.exe" as arguments.
    size_t blank = 0;
    while (blank < executable_text.size() && !is_shell_blank(executable_text[blank])) ++blank;
    executable = executable_text.substr(0, blank);
    rest = executable_text.substr(blank);
  }
  if (executable.empty() || !is_valid_utf8(executable)) {
    return own_error("invalid Git helper executable");
  }
  auto words = split_shell_words(rest);
  if (!words) return own_error("invalid quoting in Git credential helper");

  HelperCommand command;
  // The shell form keeps rest exactly as written; only the direct form uses its split words.
  command.shell_command = shell_single_quote(executable) + std::string(rest) + " get";
  command.direct_command.emplace_back(executable);
  command.direct_command.insert(command.direct_command.end(), words->begin(), words->end());
  command.direct_command.emplace_back("get");
  return command;
}

}  // namespace

bool is_absolute_helper_path(std::string_view path) {
  return path.starts_with("/") || is_drive_or_unc_path(path);
}

std::optional<std::vector<std::string>> split_shell_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_shell_blank(c)) {
      // A blank ends a word only when one was started, so runs of blanks give no empty words while
      // a '' b gives "a", "" and "b".
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return std::nullopt;
      ++i;
      // Backslash-newline disappears and does not by itself start a word.
      if (text[i] == '\n') continue;  // line continuation
      word.push_back(text[i]);
      in_word = true;
    } else if (c == '\'') {
      // Single quotes take everything up to the next ' literally, backslashes included.
      size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(text.substr(i + 1, close - i - 1));
      i = close;
      in_word = true;
    } else if (c == '"') {
      in_word = true;
      bool closed = false;
      for (++i; i < text.size(); ++i) {
        char d = text[i];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i + 1 < text.size()) {
          char next = text[i + 1];
          if (next == '$' || next == '`' || next == '"' || next == '\\') {
            word.push_back(next);
            ++i;
            continue;
          }
          if (next == '\n') {
            ++i;
            continue;
          }
        }
        word.push_back(d);
      }
      if (!closed) return std::nullopt;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

bool requires_shell_expansion(std::string_view command) {
  enum class Quote { None, Single, Double } quote = Quote::None;
  bool escaped = false;
  for (char c : command) {
    if (escaped) {
      escaped = false;
      continue;
    }
    switch (quote) {
      case Quote::Single:
        if (c == '\'') quote = Quote::None;
        break;
      // Inside double quotes only $ and ` still count, so a double-quoted ; is harmless but a
      // double-quoted $HOME is not.
      case Quote::Double:
        if (c == '\\')
          escaped = true;
        else if (c == '$' || c == '`')
          return true;
        else if (c == '"')
          quote = Quote::None;
        break;
      case Quote::None:
        if (c == '\\')
          escaped = true;
        else if (c == '\'')
          quote = Quote::Single;
        else if (c == '"')
          quote = Quote::Double;
        else if (std::string_view("$`&()*;<>?[|~").find(c) != std::string_view::npos)
          return true;
        break;
    }
  }
  return false;
}

TransportResult<HelperCommand> split_helper_command(std::string_view helper) {
  // A "!" string is handed to sh untrimmed with " get" appended; there is no direct form.
  if (helper.starts_with("!")) {
    HelperCommand command;
    command.shell_snippet = true;
    command.shell_command = std::string(helper.substr(1)) + " get";
    return command;
  }
  std::string_view trimmed = trim_unicode(helper);
  std::optional<char> quote;
  std::string_view executable_text = trimmed;
  // The opening quote is noted only for the drive-letter check; the word split below still sees it
  // in trimmed.
  if (!trimmed.empty() && (trimmed.front() == '"' || trimmed.front() == '\'')) {
    quote = trimmed.front();
    executable_text.remove_prefix(1);
  }
  if (is_drive_or_unc_path(executable_text))
    return split_literal_executable(executable_text, quote);

  auto words = split_shell_words(trimmed);
  if (!words) return own_error("invalid quoting in Git credential helper");
  if (words->empty()) return own_error("empty Git credential helper");

  HelperCommand command;
  // An absolute first word is run as given; any other name becomes "git credential-{name}", so
  // "cache --timeout=300" runs git credential-cache --timeout=300 get.
  if (is_absolute_helper_path(words->front())) {
    command.shell_command = std::string(trimmed) + " get";
    command.direct_command = std::move(*words);
  } else {
    command.shell_command = "git credential-" + std::string(trimmed) + " get";
    command.direct_command.emplace_back("git");
    command.direct_command.push_back("credential-" + words->front());
    command.direct_command.insert(command.direct_command.end(), words->begin() + 1, words->end());
  }
  command.direct_command.emplace_back("get");
  return command;
}

}  // namespace git_client::http
