#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string_view>
#include <vector>

#include "varo_actions/context.hpp"
#include "varo_actions/dispatch_result.hpp"
#include "varo_actions/encoded_action.hpp"
#include "varo_actions/registry.hpp"

namespace varo_actions::executor {

// The application's own handlers of actions that act on its state rather than on the document.
class OperationHandler {
 public:
  virtual ~OperationHandler() = default;

  // Synchronous dispatch: not mine, handled or failed.
  virtual DispatchResult dispatch_operation(OperationType type, std::string_view kind,
                                            std::string_view arguments) = 0;
  // Dispatch that may start a background operation under `id` (answer Started); the executor
  // then polls poll_job with that id until it reports Completed or Failed.
  virtual DispatchResult dispatch_lifecycle(OperationType type, std::string_view kind,
                                            std::string_view arguments, const OperationId& id) {
    (void)id;
    return dispatch_operation(type, kind, arguments);
  }
  virtual JobUpdate poll_job(const OperationId& id) {
    (void)id;
    return JobUpdate::no_news();
  }
};

// Where actions go: the operation handler first, then the registry's handlers applied to the
// document. Any of them may be missing.
struct Target {
  const ActionRegistry* registry = nullptr;
  nlohmann::json* document = nullptr;
  OperationHandler* operations = nullptr;
};

// In-process bookkeeping of started operations: the default, local replication of the job
// state between the handler and whoever waits for it.
class LocalTransport {
 public:
  // A fresh random identifier.
  static OperationId new_operation_id();

  void track(const OperationId& id, context::ActionContext context);
  // Polls every tracked operation once; Completed and Failed end the tracking.
  std::vector<JobUpdate> poll(OperationHandler& handler);
  bool pending() const { return !tracked_.empty(); }
  std::size_t pending_count() const { return tracked_.size(); }

 private:
  struct Tracked {
    OperationId id;
    context::ActionContext context;
  };
  std::vector<Tracked> tracked_;
};

// Synchronous dispatch. Neither handler claiming the kind fails with "varo.unhandled_kind".
DispatchResult dispatch_by(const Target& target, const EncodedAction& action);

// Lifecycle-aware dispatch: the operation handler gets a fresh operation id; an answer of
// Started is tracked in `transport` under that id.
DispatchResult dispatch_by_with_context(const Target& target, const EncodedAction& action,
                                        const context::ActionContext& context,
                                        LocalTransport& transport,
                                        OperationId* started_id = nullptr);

}  // namespace varo_actions::executor
