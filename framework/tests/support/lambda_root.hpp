#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "varo_ui/root.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace varo_ui::testing {

// A root object whose drawing is a function, recording the events and frames it sees.
class LambdaRoot : public Root {
 public:
  using DrawFn = std::function<void(Scene&, TextRenderer&, const Theme&, const Rect&)>;
  explicit LambdaRoot(DrawFn draw) : draw_(std::move(draw)) {}

  void layout(const Rect& window) override { window_ = window; }
  void draw(Scene& scene, TextRenderer& text, const Theme& theme) override {
    ++frames;
    draw_(scene, text, theme, window_);
  }
  void handle_event(const Event& event, EventContext&) override { events.push_back(event); }

  int frames = 0;
  std::vector<Event> events;

 private:
  DrawFn draw_;
  Rect window_;
};

}  // namespace varo_ui::testing
