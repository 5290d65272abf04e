#pragma once

#include <string>
#include <string_view>

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"

namespace varo_ui {

class Scene;
class TextRenderer;
struct Theme;
namespace app {
class App;
}
namespace persist {
class DocumentStore;
}

// The system clipboard (the window's) or a private one (off-screen frames, tests).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string text() const = 0;
  virtual void set_text(std::string_view text) = 0;
};

class MemoryClipboard final : public Clipboard {
 public:
  std::string text() const override { return text_; }
  void set_text(std::string_view text) override { text_ = text; }

 private:
  std::string text_;
};

// What an event handler may reach besides the event itself.
struct EventContext {
  app::App& app;
  Clipboard& clipboard;
};

// The object an application hands the framework. Everything runs on the main thread, in this
// order for each frame:
//
//   update(store)      the per-update hook: poll background work, synchronise with the store
//   layout(window)     the window rectangle in logical pixels, origin (0, 0)
//   draw(scene, …)     draw the whole window
//
// Between frames, input arrives through handle_event; each delivered event schedules a frame.
// Without input the loop sleeps: it draws again only while needs_redraw() says so (animations,
// pending background work), so an idle window costs no CPU.
//
// accessibility() describes the controls; perform_semantic_action() acts on one of them by its
// identifier (see widget::semantic_action_bindings).
//
// The action framework's dispatch hooks are added to this interface later.
class Root {
 public:
  virtual ~Root() = default;

  virtual void update(persist::DocumentStore& store) { (void)store; }
  virtual bool needs_redraw() const { return false; }

  virtual void layout(const Rect& window) = 0;
  virtual void draw(Scene& scene, TextRenderer& text, const Theme& theme) = 0;

  virtual void handle_event(const Event& event, EventContext& context) {
    (void)event;
    (void)context;
  }

  virtual AccessNode accessibility() const { return {}; }
  // Returns whether the action was carried out.
  virtual bool perform_semantic_action(std::string_view id, const SemanticAction& action,
                                       EventContext& context) {
    (void)id;
    (void)action;
    (void)context;
    return false;
  }
};

}  // namespace varo_ui
