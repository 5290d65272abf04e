/*
 * Checks and dispatches actions coming from UI controls, then reports failures as diagnostic
 * events. A control's action is first checked against the kind the control is bound to. It is then
 * dispatched, lifecycle-aware, through the executor, using the host state's base context
 * overridden by the caller's context. Operations that answer Started are tracked in the state's
 * transport, and poll_jobs later collects their updates from the same operation handler. Every
 * failure, including a refused build and a failed background job, goes through report_typed_action
 * to the log sink.
 */
#include "varo_ui/action_host.hpp"

#include <string>

#include "varo_actions/log.hpp"

namespace varo_ui::bound_dispatch {

using varo_actions::ActionError;
using varo_actions::ActionResult;
using varo_actions::EncodedAction;

ActionResult<EncodedAction> typed_action_before(std::string_view kind,
                                                ActionResult<EncodedAction> action) {
  // A failed build is returned before the kind check, so the builder's own error is kept and is
  // never replaced by a mismatch error.
  if (!action) return action;
  if (action->kind != kind) {
    // The mismatch uses the invalid-arguments kind; for example, a control bound to demo.set that
    // builds demo.op fails with "control bound to demo.set dispatched demo.op".
    return std::unexpected(ActionError::invalid_arguments("control bound to " + std::string(kind) +
                                                          " dispatched " + action->kind));
  }
  return action;
}

void report_typed_action(std::string_view kind, const varo_actions::DispatchResult& result) {
  // Handled, Started and NotMine are not logged.
  if (result.kind != varo_actions::DispatchResult::Kind::Failed) return;
  std::string detail(kind);
  // The detail is "kind: error kind: message", for example "demo.set: demo.negative: negative". A
  // Failed result without an error logs only the kind.
  if (result.error) detail += ": " + result.error->kind + ": " + result.error->message;
  varo_actions::log::event(action_host::kDispatchFailedEvent, detail);
}

}  // namespace varo_ui::bound_dispatch

namespace varo_ui::action_host {

varo_actions::DispatchResult ActionHost::dispatch_with_context(
    std::string_view kind, varo_actions::ActionResult<varo_actions::EncodedAction> action,
    ActionHostState& state, const varo_actions::context::ActionContext& context) {
  auto checked = bound_dispatch::typed_action_before(kind, std::move(action));
  // Starts as NotMine, but both branches below overwrite it.
  varo_actions::DispatchResult result;
  if (!checked) {
    result = varo_actions::DispatchResult::failed(checked.error());
  } else {
    // The host's base context supplies each member the caller leaves empty. This merged context is
    // what the transport stores if the operation starts.
    const auto enriched = state.context.enriched_by(context);
    result = varo_actions::executor::dispatch_by_with_context(state.target(), *checked, enriched,
                                                              state.transport);
  }
  bound_dispatch::report_typed_action(kind, result);
  return result;
}

std::vector<varo_actions::JobUpdate> ActionHost::poll_jobs(ActionHostState& state) {
  // Nothing is polled without an operation handler, because the transport needs a handler to ask.
  // Nothing is polled when no operation is tracked either.
  if (!state.operations || !state.transport.pending()) return {};
  auto updates = state.transport.poll(*state.operations);
  for (const auto& update : updates) {
    if (update.kind == varo_actions::JobUpdate::Kind::Failed) {
      // A job with no operation kind is logged under "operation". A missing error becomes an empty
      // ActionError, so the detail then ends in ": : ".
      bound_dispatch::report_typed_action(
          update.operation_kind.empty() ? "operation" : update.operation_kind,
          varo_actions::DispatchResult::failed(update.error.value_or(varo_actions::ActionError{})));
    }
  }
  return updates;
}

}  // namespace varo_ui::action_host
