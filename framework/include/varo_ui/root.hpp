#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "varo_actions/resource.hpp"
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
// pending background work: then about 60 frames a second), or once after the delay
// redraw_after() names (a blinking caret), so an idle window costs no CPU.
//
// accessibility() describes the controls; perform_semantic_action() acts on one of them by its
// identifier (see widget::semantic_action_bindings).
//
// resources() describes what the application can act on, for hosts that offer its actions
// outside the controls (a command palette, scripts). It is asked again whenever such a host needs
// it, so the tree always matches the current state; nothing is cached between calls.
class Root {
 public:
  virtual ~Root() = default;

  virtual void update(persist::DocumentStore& store) { (void)store; }
  virtual bool needs_redraw() const { return false; }
  // One more frame after this delay, without input; none for no timed frame.
  virtual std::optional<std::chrono::milliseconds> redraw_after() const { return std::nullopt; }

  virtual void layout(const Rect& window) = 0;
  virtual void draw(Scene& scene, TextRenderer& text, const Theme& theme) = 0;

  // The window title for the current state (e.g. naming the open document); empty keeps the
  // application's title. Asked after every frame.
  virtual std::string window_title() const { return {}; }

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

  // The resource tree, built from the current state and the store's document; none when the
  // application exposes nothing.
  virtual std::optional<varo_actions::resource::Resource> resources(
      const persist::DocumentStore& store) const {
    (void)store;
    return std::nullopt;
  }
};

}  // namespace varo_ui
