#pragma once

#include <string>

#include "varo_actions/encoded_action.hpp"
#include "varo_actions/error.hpp"
#include "varo_actions/params.hpp"

namespace git_client {

// Builders of the parameterized resource actions: each reads the text parameter "value" (empty
// when missing), encodes the operation and passes the result through the declared operation
// type. They never judge the text; the dispatcher does.
varo_actions::ActionResult<varo_actions::EncodedAction> build_commit_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared);
// The commit box's amend: the last commit replaced by the staged changes and this message.
varo_actions::ActionResult<varo_actions::EncodedAction> build_amend_commit_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared);
varo_actions::ActionResult<varo_actions::EncodedAction> build_save_stash_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared);
// The same with the stash taking untracked files too.
varo_actions::ActionResult<varo_actions::EncodedAction> build_save_stash_untracked_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared);
varo_actions::ActionResult<varo_actions::EncodedAction> build_create_branch_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared);

// A tag on the commit `target`: lightweight from the value as its name; annotated from the value
// "NAME MESSAGE" (a tag name holds no white space), the name itself being the message when none
// follows it.
varo_actions::ActionResult<varo_actions::EncodedAction> build_create_tag_operation(
    const varo_actions::params::ActionArgs& args, varo_actions::OperationType declared,
    const std::string& target, bool annotated);

}  // namespace git_client
