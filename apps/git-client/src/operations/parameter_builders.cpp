/*
 * Turns a request's arguments into encoded git-client operations for commit, amend, stash and
 * branch creation. Each public builder takes the "value" text, wraps it in an operation record and
 * passes it to `built`, which serializes the record and checks it against the declared operation
 * type. An amend is a Commit record with its amend flag set.
 */
#include "operations/parameter_builders.hpp"

#include "operations/operation_vocabulary.hpp"
#include "varo_actions/resource.hpp"

namespace git_client {
namespace {

using varo_actions::ActionError;
using varo_actions::ActionResult;
using varo_actions::EncodedAction;

// A serialization failure becomes an invalid-arguments error prefixed with `what`, such as "git
// commit operation could not be serialized: …". Both outcomes then pass through
// enforce_operation_type with `declared`.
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
  return varo_actions::resource::enforce_operation_type(std::move(result), declared);
}

// A missing "value" argument yields an empty string rather than an error, so the empty text
// reaches the operation.
std::string value_of(const varo_actions::params::ActionArgs& args) {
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
  amend.amend = true;
  return built(amend, "git commit --amend", declared);
}

ActionResult<EncodedAction> build_save_stash_operation(const varo_actions::params::ActionArgs& args,
                                                       varo_actions::OperationType declared) {
  return built(operation::SaveStash{value_of(args)}, "git stash", declared);
}

ActionResult<EncodedAction> build_create_branch_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared) {
  return built(operation::CreateBranch{value_of(args)}, "git branch", declared);
}

}  // namespace git_client
