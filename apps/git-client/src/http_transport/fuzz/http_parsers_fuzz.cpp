// libFuzzer target: the WWW-Authenticate challenge parser and the credential-helper string
// splitter (with the shell word splitter and the expansion scan) on arbitrary bytes. Besides
// crashes and sanitizer reports it stops when a structural property of their results breaks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_transport/auth_challenge.hpp"
#include "http_transport/content_type.hpp"
#include "http_transport/helper_command.hpp"

namespace {

using namespace git_client::http;

void require(bool condition, const char* what, std::string_view text) {
  if (condition) return;
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

std::string single_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void check_challenge(std::string_view value) {
  auto pieces = split_challenge_pieces(value);
  require(!pieces.empty(), "no pieces", value);
  // The pieces are the value cut at some commas: joined with commas they give it back.
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += ',';
    joined.append(pieces[i]);
  }
  require(joined == value, "pieces do not rebuild the value", value);
  bool basic = offers_basic_auth(value);
  require(basic == any_offers_basic_auth({std::string(value)}), "single and list disagree", value);
  // Another challenge after a comma never takes an offer away.
  if (basic) require(offers_basic_auth(std::string(value) + ", Digest x=y"), "offer lost", value);
}

void check_helper(std::string_view helper) {
  auto command = split_helper_command(helper);
  if (!command) {
    require(!command.error().message.empty(), "empty error", helper);
    return;
  }
  require(command->shell_command.ends_with(" get"), "shell command without verb", helper);
  if (command->shell_snippet) {
    require(command->direct_command.empty(), "snippet with a direct command", helper);
  } else {
    require(command->direct_command.size() >= 2, "direct command too short", helper);
    require(command->direct_command.back() == "get", "direct command without verb", helper);
  }
  (void)requires_shell_expansion(command->shell_command);
}

void check_words(std::string_view text) {
  auto words = split_shell_words(text);
  if (!words) return;
  // Quoting every word and splitting again gives the same words.
  std::string quoted;
  for (const auto& w : *words) quoted += single_quote(w) + " ";
  auto again = split_shell_words(quoted);
  require(again.has_value() && *again == *words, "words do not survive quoting", text);
  require(!requires_shell_expansion(quoted), "quoted words need a shell", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_challenge(input);
  check_helper(input);
  check_words(input);
  (void)is_expected_content_type(std::string(input), "application/x-git-upload-pack-result");
  return 0;
}
