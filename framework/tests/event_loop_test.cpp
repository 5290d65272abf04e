#include <nlohmann/json.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "varo_ui/scene.hpp"
#include "varo_ui/window.hpp"

namespace varo_ui {
namespace {

// Records what the loop delivers. On its first update it queues a burst of synthetic SDL
// events, as the platform would deliver them.
class RecordingRoot : public Root {
 public:
  std::function<void()> on_first_update;
  int animation_frames = 0;  // frames asked for through needs_redraw
  app::App* app = nullptr;

  void update(persist::DocumentStore& store) override {
    ++updates;
    store.set("updates", updates);
    if (updates == 1 && on_first_update) on_first_update();
  }
  bool needs_redraw() const override { return frames < animation_frames; }
  std::optional<std::chrono::milliseconds> redraw_after() const override {
    if (frames < timed_frames) return std::chrono::milliseconds(20);
    return std::nullopt;
  }
  int timed_frames = 0;  // frames asked for through redraw_after
  void layout(const Rect& window) override { last_window = window; }
  void draw(Scene& scene, TextRenderer&, const Theme& theme) override {
    ++frames;
    scene.fill_rect(last_window, theme.panel_surface);
  }
  void handle_event(const Event& event, EventContext& context) override {
    events.push_back(event);
    if (const auto* k = std::get_if<KeyPressed>(&event); k && k->key == Key::Escape) {
      context.app.request_quit();
    }
  }

  int updates = 0;
  int frames = 0;
  Rect last_window;
  std::vector<Event> events;
};

void push(SDL_Event ev) {
  ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

SDL_Event key_down(SDL_Keycode code, Uint16 mod = 0) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.state = SDL_PRESSED;
  ev.key.keysym.sym = code;
  ev.key.keysym.mod = mod;
  return ev;
}

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto connected = window::DisplayConnection::connect();
    ASSERT_TRUE(connected.has_value()) << connected.error().message;
    display_ = std::move(*connected);
  }
  void TearDown() override { display_.reset(); }

  std::unique_ptr<window::DisplayConnection> display_;
};

template <typename T>
const T* find_event(const std::vector<Event>& events, std::size_t nth = 0) {
  for (const Event& e : events) {
    if (const T* t = std::get_if<T>(&e)) {
      if (nth-- == 0) return t;
    }
  }
  return nullptr;
}

TEST_F(EventLoopTest, DeliversConvertedInputEventsToTheRoot) {
  RecordingRoot root;
  root.on_first_update = [] {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 120;
    motion.motion.y = 45;
    push(motion);

    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.clicks = 2;
    press.button.x = 120;
    press.button.y = 45;
    push(press);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(wheel);

    push(key_down(SDLK_d));
    push(key_down(SDLK_LEFT, KMOD_LCTRL | KMOD_LSHIFT));

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "h\xC3\xA9");
    push(text);

    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    std::strcpy(edit.edit.text, "\xC3\xA4x");
    edit.edit.start = 1;  // characters
    push(edit);

    push(key_down(SDLK_ESCAPE));
  };
  state::State state = state::State::create();
  ASSERT_TRUE(window::run_event_loop(*display_, state, root, {"t", {640, 480}}).has_value());

  const auto* moved = find_event<PointerMoved>(root.events);
  ASSERT_NE(moved, nullptr);
  EXPECT_DOUBLE_EQ(moved->position.x, 120);
  EXPECT_DOUBLE_EQ(moved->position.y, 45);

  const auto* pressed = find_event<PointerPressed>(root.events);
  ASSERT_NE(pressed, nullptr);
  EXPECT_EQ(pressed->button, PointerButton::Left);
  EXPECT_EQ(pressed->clicks, 2);
  EXPECT_DOUBLE_EQ(pressed->position.x, 120);

  const auto* wheel = find_event<WheelScrolled>(root.events);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->unit, WheelUnit::Lines);
  EXPECT_DOUBLE_EQ(wheel->dy, -2.0);  // wheel away from the user scrolls towards the top

  const auto* d = find_event<KeyPressed>(root.events, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->key, Key::Character);
  EXPECT_EQ(d->character, U'd');
  const auto* left = find_event<KeyPressed>(root.events, 1);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->key, Key::Left);
  EXPECT_TRUE(left->modifiers.ctrl);
  EXPECT_TRUE(left->modifiers.shift);
  EXPECT_FALSE(left->modifiers.alt);

  const auto* text = find_event<TextCommitted>(root.events);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "h\xC3\xA9");

  const auto* preedit = find_event<PreeditChanged>(root.events);
  ASSERT_NE(preedit, nullptr);
  EXPECT_EQ(preedit->text, "\xC3\xA4x");
  EXPECT_EQ(preedit->cursor, 2u);  // after the two-byte ä

  EXPECT_EQ(root.last_window, (Rect{0, 0, 640, 480}));
  EXPECT_EQ(state.store().get("updates")->get<int>(), root.updates);
}

TEST_F(EventLoopTest, DrawsOnlyForInputAndWhileTheRootAsks) {
  RecordingRoot root;
  root.animation_frames = 5;
  // Long after the animation, one key press, then a quit. Between them the loop must sleep:
  // had it spun, the frame count would run far past the animation's.
  std::thread later;  // from the first frame on: the loop may start late under load
  root.on_first_update = [&] {
    later = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      push(key_down(SDLK_a));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      push(quit);
    });
  };
  state::State state = state::State::create();
  const auto ran = window::run_event_loop(*display_, state, root, {"t", {320, 200}});
  if (later.joinable()) later.join();
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(root.frames, 6);  // five animation frames, one for the key press
  EXPECT_EQ(root.updates, root.frames);
}

TEST_F(EventLoopTest, TimedFramesWithoutInput) {
  RecordingRoot root;
  root.timed_frames = 4;
  std::thread later;  // from the first frame on: the loop may start late under load
  root.on_first_update = [&] {
    later = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      push(quit);
    });
  };
  state::State state = state::State::create();
  const auto ran = window::run_event_loop(*display_, state, root, {"t", {320, 200}});
  if (later.joinable()) later.join();
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(root.frames, 4);
}

// Another thread's request wakes the sleeping loop for exactly one frame each time.
TEST_F(EventLoopTest, FrameRequestsFromAnotherThread) {
  RecordingRoot root;
  // Started by the first frame: a request made before the loop runs would join that frame.
  std::thread later;
  root.on_first_update = [&] {
    later = std::thread([] {
      for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        window::request_frame_from_any_thread();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      push(quit);
    });
  };
  state::State state = state::State::create();
  const auto ran = window::run_event_loop(*display_, state, root, {"t", {320, 200}});
  if (later.joinable()) later.join();
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(root.frames, 4);  // the first frame and one per request
  EXPECT_EQ(root.updates, root.frames);
}

TEST_F(EventLoopTest, RedrawRequestAndQuitFromTheApplication) {
  RecordingRoot root;
  state::State state = state::State::create();
  root.on_first_update = [&] { push(key_down(SDLK_ESCAPE)); };
  ASSERT_TRUE(window::run_event_loop(*display_, state, root, {"t", {320, 200}}).has_value());
  EXPECT_TRUE(state.app().quit_requested());
  EXPECT_EQ(root.frames, 1);
}

}  // namespace
}  // namespace varo_ui
