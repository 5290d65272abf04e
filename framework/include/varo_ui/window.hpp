#pragma once

#include <future>
#include <memory>
#include <string>

#include "varo_ui/geometry.hpp"
#include "varo_ui/result.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/state.hpp"
#include "varo_ui/text_renderer.hpp"

// The on-screen side: the display connection, the window and the event loop. The launch uses
// it; tests use it directly with SDL's dummy video driver.
namespace varo_ui::window {

// The connection to the display (SDL's video subsystem), held for the life of the window.
class DisplayConnection {
 public:
  // Fails with SDL's reason when no display can be reached.
  static Result<std::unique_ptr<DisplayConnection>> connect();
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  // SDL's name for the video driver in use ("x11", "wayland", "dummy" …).
  std::string driver() const;

  // The text renderer for the window, warmed up on a thread of its own while the display
  // connected and the application was built (see TextRenderer::warm_up); once.
  TextRenderer take_text_renderer();

 private:
  DisplayConnection() = default;
  std::future<TextRenderer> text_renderer_;
};

struct WindowOptions {
  std::string title;  // used until the application sets its own
  Size size{1280, 800};
  bool fullscreen = false;
  bool input_method = true;  // deliver IME pre-edit (PreeditChanged)
  bool hidpi = true;         // follow Xft.dpi and the platform's pixel ratio
};

// The system clipboard through SDL (valid while a display connection exists).
std::unique_ptr<Clipboard> system_clipboard();

// Opens the window and runs the event loop on the calling thread until the window is closed or
// the application asks to quit. See Root for the order of the calls.
//
// Frames are drawn only when something asks for one: an input event, a window change, a
// redraw request, or needs_redraw() (then at most one frame per 16 ms). Otherwise the loop
// blocks in SDL_WaitEvent and uses no CPU.
Status run_event_loop(DisplayConnection& display, state::State& state, Root& root,
                      const WindowOptions& options);

// Asks the running event loop for one frame, from any thread: a background thread whose
// result the root's update should pick up while the window is idle. Does nothing while no
// display connection exists.
void request_frame_from_any_thread();

}  // namespace varo_ui::window
