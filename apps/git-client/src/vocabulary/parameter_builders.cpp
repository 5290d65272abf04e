/*
 * Turns the text parameter "value" of a resource action into an encoded git client operation.
 * Every builder puts its operation through built(), which serializes it, turns a serialization
 * failure into an invalid-arguments error named after the git command, and then applies the
 * declared operation type. Only the annotated tag builder looks inside the text, splitting it into
 * a tag name and a message.
 */
#include "vocabulary/parameter_builders.hpp"

#include "varo_actions/resource.hpp"
#include "vocabulary/operation_vocabulary.hpp"

namespace git_client {
namespace {

using varo_actions::ActionError;
using varo_actions::ActionResult;
using varo_actions::EncodedAction;

// Shared tail of every builder; `what` only labels the error message, for example "git stash
// operation could not be serialized: " followed by the encoder's reason.
ActionResult<EncodedAction> built(const GitClientOperation& op, std::string_view what,
                                  varo_actions::OperationType declared) {
  ActionResult<EncodedAction> result;
  auto encoded = encode_operation(op);
  if (encoded) {
    result = std::move(*encoded);
  } else {
    result = std::unexpected(ActionError::invalid_arguments(
        std::string(what) + " operation could not be serialized: " + encoded.error()));
  }
  // A failed serialization still passes through here, so the type check sees both success and
  // failure results.
  return varo_actions::resource::enforce_operation_type(std::move(result), declared);
}

// Strips spaces, tabs, CR and LF from both ends; text that is empty or all blanks gives an empty
// view rather than reaching substr with npos.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string value_of(const varo_actions::params::ActionArgs& args) {
  // A missing "value" reads as an empty string, so a builder never fails for lack of the
  // parameter.
  return args.text("value").value_or(std::string());
}

}  // namespace

ActionResult<EncodedAction> build_commit_operation(const varo_actions::params::ActionArgs& args,
                                                   varo_actions::OperationType declared) {
  return built(operation::Commit{value_of(args)}, "git commit", declared);
}

ActionResult<EncodedAction> build_amend_commit_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared) {
  operation::Commit amend{value_of(args)};
  // Same message handling as a plain commit; only the amend flag differs.
  amend.amend = true;
  return built(amend, "git commit --amend", declared);
}

ActionResult<EncodedAction> build_save_stash_operation(const varo_actions::params::ActionArgs& args,
                                                       varo_actions::OperationType declared) {
  return built(operation::SaveStash{value_of(args)}, "git stash", declared);
}

ActionResult<EncodedAction> build_save_stash_untracked_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared) {
  // Shares the "git stash" label with the plain stash, so their failure messages look the same.
  return built(operation::SaveStash{value_of(args), /*untracked=*/true}, "git stash", declared);
}

ActionResult<EncodedAction> build_create_branch_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared) {
  return built(operation::CreateBranch{value_of(args)}, "git branch", declared);
}

ActionResult<EncodedAction> build_create_tag_operation(const varo_actions::params::ActionArgs& args,
                                                       varo_actions::OperationType declared,
                                                       const std::string& target, bool annotated) {
  const std::string value = value_of(args);
  // Lightweight tags use the untrimmed value as the name and an empty message.
  if (!annotated) return built(operation::CreateTag{value, target, ""}, "git tag", declared);
  const std::string_view text = trimmed(value);
  // The name ends at the first space, tab or newline inside the trimmed text; blanks further on
  // belong to the message.
  const std::size_t gap = text.find_first_of(" \t\n");
  std::string name(text.substr(0, gap));
  // Example: "  v1 First release \n" trims to "v1 First release", gap is 2, the name is "v1" and
  // the message is "First release"; "v2" has no gap, so the message is "v2" too; an empty value
  // gives an empty name and message.
  std::string message(gap == std::string_view::npos ? std::string_view(name)
                                                    : trimmed(text.substr(gap)));
  return built(operation::CreateTag{std::move(name), target, std::move(message)}, "git tag",
               declared);
}

}  // namespace git_client
