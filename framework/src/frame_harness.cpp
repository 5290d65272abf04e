/*
 * Renders a root widget into an offscreen image and feeds it events without a live window. render
 * updates the root from the store, flushes the store, lays the root out at the logical size and
 * draws it into an image of width × scale by height × scale device pixels. send and perform pass
 * input through the state's event context.
 */
#include "varo_ui/frame_harness.hpp"

#include <cmath>

#include "cairo_handles.hpp"
#include "varo_ui/scene.hpp"

namespace varo_ui {

FrameHarness::FrameHarness(state::State state, std::unique_ptr<Root> root, int width, int height,
                           Theme theme)
    : state_(std::move(state)),
      root_(std::move(root)),
      text_(std::make_unique<TextRenderer>()),
      width_(width),
      height_(height),
      theme_(std::move(theme)) {}

FrameHarness FrameHarness::new_with_theme(state::State state, std::unique_ptr<Root> root, int width,
                                          int height, Theme theme) {
  return FrameHarness(std::move(state), std::move(root), width, height, std::move(theme));
}

Image FrameHarness::render() {
  // Example: width 800 at scale 1.5 gives a 1200-pixel-wide image, while layout below still uses
  // 800 logical units.
  const int device_w = static_cast<int>(std::lround(width_ * scale_));
  const int device_h = static_cast<int>(std::lround(height_ * scale_));
  Image image(device_w, device_h);
  root_->update(state_.store());
  (void)state_.store().flush();
  text_->begin_frame();
  detail::CairoPtr cr{cairo_create(image.surface())};
  {
    Scene scene(cr.get(), scale_);
    root_->layout(Rect{0, 0, static_cast<double>(width_), static_cast<double>(height_)});
    root_->draw(scene, *text_, theme_);
  }
  cairo_surface_flush(image.surface());
  return image;
}

Status FrameHarness::render_png(const std::filesystem::path& path) {
  return render().write_png(path);
}

void FrameHarness::send(const Event& event) {
  EventContext context = state_.event_context();
  root_->handle_event(event, context);
}

bool FrameHarness::perform(std::string_view id, const SemanticAction& action) {
  const auto bindings = widget::semantic_action_bindings(root_->accessibility());
  const widget::SemanticBinding* binding = widget::find_binding(bindings, id);
  // Ids that are absent from the accessibility tree, or whose binding does not list the action
  // kind, are refused here before the root sees them.
  if (binding == nullptr || !binding->supports(action.kind)) return false;
  EventContext context = state_.event_context();
  return root_->perform_semantic_action(id, action, context);
}

}  // namespace varo_ui
