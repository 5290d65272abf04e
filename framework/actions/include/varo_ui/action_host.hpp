#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string_view>
#include <vector>

#include "varo_actions/context.hpp"
#include "varo_actions/dispatch_result.hpp"
#include "varo_actions/encoded_action.hpp"
#include "varo_actions/error.hpp"
#include "varo_actions/executor.hpp"
#include "varo_actions/registry.hpp"

// The glue between controls of the UI and the action framework.
namespace varo_ui::bound_dispatch {

// The action a control is about to dispatch: a failed build passes through unchanged; an action
// of another kind than the control is bound to is refused.
varo_actions::ActionResult<varo_actions::EncodedAction> typed_action_before(
    std::string_view kind, varo_actions::ActionResult<varo_actions::EncodedAction> action);

// Records the outcome of a control's dispatch: a failure becomes the diagnostic event
// "action dispatch failed"; nothing else is reported.
void report_typed_action(std::string_view kind, const varo_actions::DispatchResult& result);

}  // namespace varo_ui::bound_dispatch

namespace varo_ui::action_host {

inline constexpr std::string_view kDispatchFailedEvent = "action dispatch failed";

// The per-application state dispatch from controls needs. The application binds what it has:
// the registry (from the application handle), the document of the store and its own operation
// handler.
struct ActionHostState {
  const varo_actions::ActionRegistry* registry = nullptr;
  nlohmann::json* document = nullptr;
  varo_actions::executor::OperationHandler* operations = nullptr;
  varo_actions::executor::LocalTransport transport;
  varo_actions::context::ActionContext context;

  varo_actions::executor::Target target() const { return {registry, document, operations}; }
};

class ActionHost {
 public:
  // Dispatches an action started from a control, lifecycle-aware. A failure (also a failed
  // build) is logged as "action dispatch failed" and otherwise ignored; the result is returned
  // for callers that want it.
  static varo_actions::DispatchResult dispatch_with_context(
      std::string_view kind, varo_actions::ActionResult<varo_actions::EncodedAction> action,
      ActionHostState& state, const varo_actions::context::ActionContext& context);

  // Polls the operations started through dispatch_with_context; failed ones are logged too.
  static std::vector<varo_actions::JobUpdate> poll_jobs(ActionHostState& state);
};

}  // namespace varo_ui::action_host
