// A small application on the framework for tests that need a real process: it opens a window
// with one focused text field and writes every input event it receives to standard output.
//
//   --fail-with TEXT     the pre-launch hook fails with TEXT
//   --shot PATH          the pre-launch hook renders one frame to PATH (handled unless
//                        --keep-open is given)
//   PROBE_QUIT_AFTER_FRAMES=N   quit after N frames
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "varo_ui/frame_harness.hpp"
#include "varo_ui/launch.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_input.hpp"

namespace {

using namespace varo_ui;

// Set by configure so that update, which only sees the document store, can ask the running app to
// quit; it stays null in the --shot harness, so the frame limit there never quits anything.
app::App* running_app = nullptr;

// Each line is flushed at once so a parent reading the pipe sees every event as it happens, not
// when the buffer fills.
void log_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class ProbeRoot : public Root {
 public:
  ProbeRoot() {
    input_ = TextInput::local().with_id("probe.input").with_placeholder("type here");
    input_.set_focused(true);
    // atoi gives 0 for text that is not a number, and 0 turns the frame limit off.
    if (const char* n = std::getenv("PROBE_QUIT_AFTER_FRAMES")) quit_after_ = std::atoi(n);
  }

  void update(persist::DocumentStore& store) override {
    // Publishes the current frame count into the store on every update, under the probe map's
    // frames key.
    store.map_mut("probe")["frames"] = frames_;
    // Quits once draw has counted quit_after_ frames; with a limit of 3, the first update after
    // the third frame requests the quit.
    if (quit_after_ > 0 && frames_ >= quit_after_ && running_app != nullptr) {
      running_app->request_quit();
    }
  }

  void layout(const Rect& window) override { window_ = window; }

  void draw(Scene& scene, TextRenderer& text, const Theme& theme) override {
    // The count is raised before logging, so the first logged line reads frame 1.
    ++frames_;
    scene.fill_rect(window_, theme.panel_surface);
    text.draw_text(scene, "Probe", 15, theme.primary_text, {20, 20});
    input_.draw(scene, text, theme, {20, 60, 420, 96});
    log_line(fmt::format("frame {} {}x{}", frames_, window_.width(), window_.height()));
  }

  // Each event is logged before the field sees it. After committed text, the field's whole content
  // is logged too, so tests can check what the field kept and not only what arrived.
  void handle_event(const Event& event, EventContext& context) override {
    if (const auto* p = std::get_if<PointerPressed>(&event)) {
      log_line(fmt::format("press {} {} {}", static_cast<int>(p->position.x),
                           static_cast<int>(p->position.y), p->clicks));
    } else if (const auto* t = std::get_if<TextCommitted>(&event)) {
      log_line("text " + t->text);
    } else if (const auto* k = std::get_if<KeyPressed>(&event)) {
      log_line(
          fmt::format("key {} {}", static_cast<int>(k->key), static_cast<unsigned>(k->character)));
    }
    input_.handle_event(event, context);
    if (std::holds_alternative<TextCommitted>(event)) log_line("field " + input_.text());
  }

  std::optional<std::chrono::milliseconds> redraw_after() const override {
    return input_.redraw_after();
  }

  // Keeps frames coming until the limit is passed, so the quit in update is reached without any
  // input. With no limit it asks for no frames.
  bool needs_redraw() const override { return quit_after_ > 0 && frames_ <= quit_after_; }

 private:
  TextInput input_;
  Rect window_;
  int frames_ = 0;
  int quit_after_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  launch::LaunchSpec spec;
  spec.app_id = "org.example.probe";
  spec.value_options = {"--fail-with", "--shot"};
  spec.root_factory = [](const launch::LaunchArgs&) { return std::make_unique<ProbeRoot>(); };
  // Logs a marker line so tests can tell when this factory is the one that built the root.
  spec.second_factory = [](const launch::LaunchArgs&) {
    log_line("second factory");
    return std::make_unique<ProbeRoot>();
  };
  spec.configure = [](app::App& app) {
    app.set_window_title("Probe Window");
    running_app = &app;
  };
  // Runs before the window opens, and --fail-with is checked before --shot. --shot draws one 320
  // by 200 light-theme frame of a fresh ProbeRoot to a PNG and, unless --keep-open is given, ends
  // the launch there.
  spec.pre_launch = [](const launch::LaunchArgs& args) {
    if (auto message = args.value("--fail-with"))
      return launch::PreLaunchOutcome::failure(*message);
    if (auto path = args.value("--shot")) {
      auto harness = FrameHarness::new_with_theme(
          state::State::create(), std::make_unique<ProbeRoot>(), 320, 200, Theme::light());
      if (!harness.render_png(*path)) return launch::PreLaunchOutcome::failure("shot failed");
      log_line("wrote shot");
      return args.keep_open() ? launch::PreLaunchOutcome::not_handled()
                              : launch::PreLaunchOutcome::handled();
    }
    return launch::PreLaunchOutcome::not_handled();
  };
  launch::run_or_exit(std::move(spec), argc, argv);
}
