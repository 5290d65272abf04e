#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

// The two ways of running one credential helper with the verb "get".
struct HelperCommand {
  bool shell_snippet = false;  // the helper string started with "!"
  std::string shell_command;   // for "sh -c"
  // Program and arguments for running without a shell; empty for a shell snippet.
  std::vector<std::string> direct_command;
};

// Splits a configured helper string into its shell command and its shell-less fallback.
TransportResult<HelperCommand> split_helper_command(std::string_view helper);

// POSIX shell word splitting with quotes and backslash escapes but no expansion.
// Nothing when a quote is left open or the text ends in a lone backslash.
std::optional<std::vector<std::string>> split_shell_words(std::string_view text);

// True when a shell would expand or interpret something in `command` (variables, command
// substitution, globbing, redirection, control operators, tilde), so that running its words
// directly would not do the same thing.
bool requires_shell_expansion(std::string_view command);

// An absolute path: "/…", a drive-letter path ("C:/", "C:\"), or "\\…" / "//…".
bool is_absolute_helper_path(std::string_view path);

}  // namespace git_client::http
