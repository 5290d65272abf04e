#pragma once

#include <filesystem>
#include <memory>

#include "varo_ui/image.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/state.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace varo_ui {

// Renders frames of a root object off-screen: no window, no display, no SDL. The frame goes
// through the same calls as in the window (update, layout, draw) into an image.
class FrameHarness {
 public:
  static FrameHarness new_with_theme(state::State state, std::unique_ptr<Root> root, int width,
                                     int height, Theme theme);

  // Device pixels per logical pixel (1 by default); the logical size stays width × height.
  void set_scale(double scale) { scale_ = scale; }

  // Runs one frame and returns the picture.
  Image render();
  // Runs one frame and writes it as PNG.
  Status render_png(const std::filesystem::path& path);

  // Delivers an event as the window would (positions in logical pixels).
  void send(const Event& event);
  // Performs a semantic action when the current accessibility tree binds it.
  bool perform(std::string_view id, const SemanticAction& action);

  Root& root() { return *root_; }
  state::State& state() { return state_; }
  TextRenderer& text() { return *text_; }

 private:
  FrameHarness(state::State state, std::unique_ptr<Root> root, int width, int height, Theme theme);

  state::State state_;
  std::unique_ptr<Root> root_;
  std::unique_ptr<TextRenderer> text_;
  int width_;
  int height_;
  Theme theme_;
  double scale_ = 1.0;
};

}  // namespace varo_ui
