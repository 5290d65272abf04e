/*
 * Sets up in-process window tests. WindowEnvironment saves and unsets a fixed set of environment
 * variables for its lifetime, restores them when destroyed, and installs the message catalogs.
 * WindowDriver owns the app, a UI state and a canvas. Every event goes through send, which hands
 * it to the app and then redraws a whole frame. The click helpers advance a millisecond clock, so
 * separate clicks are a second apart.
 */
#include "window_test_support.hpp"

#include <cmath>
#include <cstdlib>

#include "app/catalogs.hpp"
#include "app/environment.hpp"
#include "settings/view_settings.hpp"
#include "varo_ui/i18n.hpp"

namespace git_client::testing {

WindowEnvironment::WindowEnvironment() {
  for (const char* name : {environment::REPO, environment::SAMPLE, environment::SCREEN,
                           environment::SPLIT, environment::FLAP_OPEN}) {
    // The value is copied into a std::string before unsetenv runs, because unsetenv can invalidate
    // the pointer getenv returned.
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::unsetenv(name);
  }
  (void)varo_ui::i18n::I18nManager::install(DEFAULT_LOCALE, message_catalogs(), "en-US");
}

WindowEnvironment::~WindowEnvironment() {
  for (const auto& [name, value] : saved_) {
    // A variable that was unset before construction is unset again rather than set to an empty
    // value.
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

WindowDriver::WindowDriver(std::unique_ptr<GitClientApp> app, double width, double height)
    : app_(std::move(app)),
      state_(varo_ui::state::State::create()),
      width_(width),
      height_(height) {
  register_view_action_handler(state_.app().action_registry_mut());
  // Fractional sizes round up, so a width of 1280.5 gives a 1281-pixel canvas that holds the whole
  // layout.
  canvas_ = std::make_unique<Canvas>(static_cast<int>(std::ceil(width)),
                                     static_cast<int>(std::ceil(height)));
  frame();
}

void WindowDriver::frame() {
  // The app updates from the store before layout, so layout and draw see the current state.
  app_->update(state_.store());
  app_->layout({0, 0, width_, height_});
  canvas_->draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    app_->draw(scene, text, state_.app().theme());
  });
}

void WindowDriver::resize(double width, double height) {
  width_ = width;
  height_ = height;
  canvas_ = std::make_unique<Canvas>(static_cast<int>(std::ceil(width)),
                                     static_cast<int>(std::ceil(height)));
  frame();
}

void WindowDriver::send(const varo_ui::Event& event) {
  auto context = state_.event_context();
  app_->handle_event(event, context);
  // Redrawing after each event keeps memory() in step with what the event changed.
  frame();
}

void WindowDriver::click(double x, double y) {
  click_at(x, y, clock_ + std::chrono::seconds(1));
}

void WindowDriver::click_at(double x, double y, std::chrono::milliseconds time) {
  clock_ = time;
  send(varo_ui::PointerMoved{{x, y}});
  send(varo_ui::PointerPressed{{x, y}, varo_ui::PointerButton::Left, 1, {}, time});
  send(varo_ui::PointerReleased{{x, y}, varo_ui::PointerButton::Left, {}});
}

// Starting from a clock of 0, the first press lands at 1000 ms with count 1 and the second at 1120
// ms with count 2. clock_ ends at 1120.
void WindowDriver::double_click(double x, double y) {
  click_at(x, y, clock_ + std::chrono::seconds(1));
  clock_ += std::chrono::milliseconds(120);
  send(varo_ui::PointerPressed{{x, y}, varo_ui::PointerButton::Left, 2, {}, clock_});
  send(varo_ui::PointerReleased{{x, y}, varo_ui::PointerButton::Left, {}});
}

void WindowDriver::key(varo_ui::Key key, char32_t character) {
  send(varo_ui::KeyPressed{key, character, {}, false});
  send(varo_ui::KeyReleased{key, character, {}});
}

void WindowDriver::type(const std::string& text) {
  // Text is sent one byte at a time, each as a key press followed by its committed text.
  for (char c : text) {
    send(varo_ui::KeyPressed{varo_ui::Key::Character, static_cast<char32_t>(c), {}, false});
    send(varo_ui::TextCommitted{std::string(1, c)});
  }
}

varo_ui::Point centre(const varo_ui::Rect& r) {
  return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

}  // namespace git_client::testing
