/*
 * Builds application state from an app, a document store and a clipboard; create supplies a
 * default app, an in-memory store and an in-memory clipboard, needing no window or files.
 */
#include "varo_ui/state.hpp"

namespace varo_ui::state {

State State::create() {
  return State(app::App{}, persist::DocumentStore::in_memory(),
               std::make_unique<MemoryClipboard>());
}

State::State(app::App app, persist::DocumentStore store, std::unique_ptr<Clipboard> clipboard)
    : app_(std::move(app)), store_(std::move(store)), clipboard_(std::move(clipboard)) {}

}  // namespace varo_ui::state
