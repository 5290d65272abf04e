/*
 * Routes encoded actions to the operation handler first and then to the registry's document
 * handlers, and tracks background operations. The synchronous and lifecycle entry points share
 * to_registry as their fallback. Lifecycle dispatch creates an operation id before asking the
 * handler, and records it in the LocalTransport only when the answer is Started.
 * LocalTransport::poll must then be given the handler that started the operations, and asks it
 * about each tracked id until that id ends.
 */
#include "varo_actions/executor.hpp"

#include <algorithm>
#include <random>

namespace varo_actions::executor {
namespace {

DispatchResult unhandled(const EncodedAction& action) {
  return DispatchResult::failed(std::string(kUnhandledKind),
                                "no handler for action kind " + action.kind);
}

// The registry is used only when both a registry and a document are bound; otherwise, or when the
// registry answers NotMine, the result is the unhandled-kind failure.
DispatchResult to_registry(const Target& target, const EncodedAction& action) {
  if (target.registry && target.document) {
    auto result = target.registry->dispatch(action, *target.document);
    if (result.kind != DispatchResult::Kind::NotMine) return result;
  }
  return unhandled(action);
}

}  // namespace

OperationId LocalTransport::new_operation_id() {
  // Each thread seeds its own 64-bit generator once from random_device, so calls on different
  // threads share no generator state.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  OperationId id{};
  // Two 64-bit draws fill the 16 bytes. Byte j of each draw (bits 8j to 8j+7) goes to position
  // i+j, so draw one fills bytes 0 to 7 and draw two fills bytes 8 to 15.
  for (std::size_t i = 0; i < id.size(); i += 8) {
    auto word = generator();
    for (std::size_t j = 0; j < 8; ++j) id[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  return id;
}

void LocalTransport::track(const OperationId& id, context::ActionContext context) {
  tracked_.push_back({id, std::move(context)});
}

std::vector<JobUpdate> LocalTransport::poll(OperationHandler& handler) {
  std::vector<JobUpdate> updates;
  // The tracked list is rebuilt in order. Only ids that did not finish are copied over, and the
  // rebuilt list then replaces the old one.
  std::vector<Tracked> still;
  for (auto& tracked : tracked_) {
    JobUpdate update = handler.poll_job(tracked.id);
    const bool finished =
        update.kind == JobUpdate::Kind::Completed || update.kind == JobUpdate::Kind::Failed;
    // NoNews is not reported, but the operation stays tracked. Running is reported and also stays
    // tracked.
    if (update.kind != JobUpdate::Kind::NoNews) updates.push_back(std::move(update));
    if (!finished) still.push_back(std::move(tracked));
  }
  tracked_ = std::move(still);
  return updates;
}

DispatchResult dispatch_by(const Target& target, const EncodedAction& action) {
  if (target.operations) {
    auto result =
        target.operations->dispatch_operation(action.operation_type, action.kind, action.arguments);
    // Any answer other than NotMine, including Failed, ends dispatch without consulting the
    // registry.
    if (result.kind != DispatchResult::Kind::NotMine) return result;
  }
  return to_registry(target, action);
}

DispatchResult dispatch_by_with_context(const Target& target, const EncodedAction& action,
                                        const context::ActionContext& context,
                                        LocalTransport& transport, OperationId* started_id) {
  if (target.operations) {
    // A fresh id is drawn on every call, even when the handler does not start anything; an id that
    // is not Started is simply dropped.
    const OperationId id = LocalTransport::new_operation_id();
    auto result = target.operations->dispatch_lifecycle(action.operation_type, action.kind,
                                                        action.arguments, id);
    if (result.kind == DispatchResult::Kind::Started) {
      transport.track(id, context);
      // The caller's id output is written only for Started, so for other answers it keeps its
      // previous value.
      if (started_id) *started_id = id;
    }
    if (result.kind != DispatchResult::Kind::NotMine) return result;
  }
  return to_registry(target, action);
}

}  // namespace varo_actions::executor
