#pragma once

#include <memory>

#include "varo_ui/app.hpp"
#include "varo_ui/document_store.hpp"
#include "varo_ui/root.hpp"

namespace varo_ui::state {

// The framework's per-run state around a root object: the application handle, the document
// store and the clipboard. The window builds it from the launch; off-screen frames use a fresh
// one.
class State {
 public:
  // A fresh state: an in-memory store, a private clipboard, no title.
  static State create();

  State(app::App app, persist::DocumentStore store, std::unique_ptr<Clipboard> clipboard);

  app::App& app() { return app_; }
  persist::DocumentStore& store() { return store_; }
  Clipboard& clipboard() { return *clipboard_; }
  EventContext event_context() { return EventContext{app_, *clipboard_}; }

 private:
  app::App app_;
  persist::DocumentStore store_;
  std::unique_ptr<Clipboard> clipboard_;
};

}  // namespace varo_ui::state
