// The window, running its own event loop under a private X server, notices what other programs
// do to the repository, while the test works on it with the git command line from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/build_application.hpp"
#include "app_test_support.hpp"
#include "private_x_server.hpp"
#include "subprocess.hpp"
#include "varo_ui/state.hpp"
#include "varo_ui/window.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the window showed after its last update.
struct Shown {
  std::string head;
  std::string head_commit;
  std::vector<std::string> branches;
  std::vector<std::string> unstaged;
};

// The application as the window runs it; after every update it publishes what it shows, for
// the test's thread. Frames happen only when the event loop wakes up, so what is published
// also proves that the window woke up by itself.
class ObservedRoot final : public varo_ui::Root {
 public:
  ObservedRoot(GitClientApp& app, varo_ui::app::App& window_app)
      : app_(app), window_app_(window_app) {}

  // From any thread: the window closes after its next frame.
  void close() {
    closing_ = true;
    varo_ui::window::request_frame_from_any_thread();
  }

  void update(varo_ui::persist::DocumentStore& store) override {
    if (closing_) window_app_.request_quit();
    app_.update(store);
    Shown now;
    const RepoSnapshot& s = app_.snapshot();
    now.head = s.head;
    if (!s.commits.empty()) now.head_commit = s.commits.front().id;
    for (const auto& b : s.branches) now.branches.push_back(b.name);
    for (const auto& f : s.unstaged) now.unstaged.push_back(f.path);
    std::lock_guard lock(mutex_);
    shown_ = std::move(now);
  }
  bool needs_redraw() const override { return app_.needs_redraw(); }
  std::optional<std::chrono::milliseconds> redraw_after() const override {
    return app_.redraw_after();
  }
  void layout(const varo_ui::Rect& window) override { app_.layout(window); }
  void draw(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
            const varo_ui::Theme& theme) override {
    app_.draw(scene, text, theme);
  }
  void handle_event(const varo_ui::Event& event, varo_ui::EventContext& context) override {
    app_.handle_event(event, context);
  }

  Shown shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  // How long until the window shows what `pred` wants; absent when it never does.
  std::optional<Clock::duration> time_until(const std::function<bool(const Shown&)>& pred) const {
    const auto start = Clock::now();
    while (Clock::now() - start < SEEN_WITHIN) {
      if (pred(shown())) return Clock::now() - start;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  // A second, with slack for a machine busy with other builds.
  static constexpr auto SEEN_WITHIN = 3s;

 private:
  GitClientApp& app_;
  varo_ui::app::App& window_app_;
  std::atomic<bool> closing_ = false;
  mutable std::mutex mutex_;
  Shown shown_;
};

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(OutsideChangesWindow, EditsBranchesCheckoutsAndCommitsMadeElsewhereAreShown) {
  if (!varo_ui::testing::program_exists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  app_testing::CleanEnvironment environment;
  testing::TempRepo repo;
  repo.write(".gitignore", "build/\n");
  repo.commit_file("a.txt", "a\n", "base");
  varo_ui::testing::PrivateXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  auto display_environment = x.environment();
  display_environment["SDL_VIDEODRIVER"] = "x11";
  app_testing::ScopedEnv display(display_environment);
  auto connected = varo_ui::window::DisplayConnection::connect();
  ASSERT_TRUE(connected.has_value()) << connected.error().message;

  auto app = build_application_at(repo.str(), Timing::Background);
  varo_ui::state::State state = varo_ui::state::State::create();
  ObservedRoot root(*app, state.app());
  std::vector<std::string> commit_failures;
  std::thread outside([&] {
    const auto seen = [&](const std::string& what, const std::function<bool(const Shown&)>& pred) {
      const auto took = root.time_until(pred);
      EXPECT_TRUE(took.has_value()) << what << " was not shown";
      if (took) {
        std::printf("%s shown after %lld ms\n", what.c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(*took).count()));
      }
    };
    seen("the first load", [](const Shown& s) { return s.head == "main"; });

    repo.write("a.txt", "edited elsewhere\n");
    seen("an outside edit", [](const Shown& s) { return has(s.unstaged, "a.txt"); });
    // A build's output changes nothing shown.
    for (int i = 0; i < 2000; ++i) repo.write("build/out" + std::to_string(i) + ".o", "x\n");

    repo.git({"branch", "feature"});
    seen("a branch made with git", [](const Shown& s) { return has(s.branches, "feature"); });

    repo.git({"checkout", "-q", "feature"});
    seen("a checkout", [](const Shown& s) { return s.head == "feature"; });

    // Commits made while the window refreshes after each one: none meets a lock of the
    // window's, which never writes the index.
    for (int i = 0; i < 30; ++i) {
      repo.write("a.txt", "commit " + std::to_string(i) + "\n");
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{"add", "a.txt"},
            std::vector<std::string>{"commit", "-q", "-m", "outside " + std::to_string(i)}}) {
        const auto result = testing::git_result(repo.path(), args);
        if (result.exit_status != 0) commit_failures.push_back(result.err);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(15 * (i % 5)));
    }
    const std::string head = repo.head_id();
    seen("the last commit", [&](const Shown& s) { return s.head_commit == head; });
    root.close();
  });
  const auto ran = varo_ui::window::run_event_loop(**connected, state, root, {"Git Client"});
  outside.join();
  ASSERT_TRUE(ran.has_value()) << ran.error().message;
  EXPECT_TRUE(commit_failures.empty()) << commit_failures.front();
}

}  // namespace
}  // namespace git_client
