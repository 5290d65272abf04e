/*
 * Runs an application from its LaunchSpec. It parses the arguments against the spec's shape,
 * answers help or usage errors, and lets pre_launch finish the job without a window. Otherwise it
 * connects to a display, opens the document store, builds the root, runs the event loop and tears
 * the root down under a watchdog. The exit status is 0 for success or help, 2 for an argument
 * error and 1 for any other failure. run also catches exceptions, and run_or_exit ends the process
 * with that status.
 */
#include "varo_ui/launch.hpp"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "varo_ui/window.hpp"

namespace varo_ui::launch {

namespace {

// The basename of argv[0]: "/usr/bin/notes" gives "notes"; an empty argv or empty first argument
// falls back to the app id.
std::string program_name(const std::vector<std::string>& argv, const std::string& app_id) {
  if (argv.empty() || argv[0].empty()) return app_id;
  const std::string& p = argv[0];
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

ArgumentShape shape_of(const LaunchSpec& spec) {
  return {spec.value_options, spec.flag_options, spec.most_positionals, spec.positional_name};
}

// The line lists value options as "[NAME VALUE]", then flags, then the three built-in options,
// then positionals as "[ARGUMENT]", or "[ARGUMENT...]" when more than one is allowed, with the
// spec's name in place of ARGUMENT when it has one.
std::string usage(const std::string& program, const ArgumentShape& shape) {
  std::string text = "usage: " + program;
  for (const auto& option : shape.value_options) text += fmt::format(" [{} VALUE]", option);
  for (const auto& option : shape.flag_options) text += fmt::format(" [{}]", option);
  text += fmt::format(" [{}] [{}] [{}]", kDemoOption, kKeepOpenOption, kHelpOption);
  if (shape.most_positionals > 0) {
    const std::string name = shape.positional_name.empty() ? "ARGUMENT" : shape.positional_name;
    text += fmt::format(" [{}]", shape.most_positionals == 1 ? name : name + "...");
  }
  return text + "\n";
}

void print_err(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// When the spec has value options, the message ends by naming each of them as "OPTION VALUE",
// separated by commas.
std::string no_display_message(const std::string& program, const std::string& reason,
                               const std::vector<std::string>& value_options) {
  std::string text = fmt::format(
      "{}: cannot open a window: no display is available ({}). Set DISPLAY or WAYLAND_DISPLAY to "
      "reach one",
      program, reason);
  if (value_options.empty()) return text + ".\n";
  std::string modes;
  for (const auto& option : value_options) {
    if (!modes.empty()) modes += ", ";
    modes += option + " VALUE";
  }
  return text + fmt::format(", or run a mode that needs none: {}.\n", modes);
}

// Ends the process with `status` unless it is dismissed within `grace`. Settings are written
// while the window runs, so nothing is lost by not waiting.
class ExitWatchdog {
 public:
  // The thread waits up to grace for dismissal; on timeout it flushes every C stream and calls
  // _Exit, which skips destructors and atexit handlers, so a stuck teardown cannot hold the
  // process.
  ExitWatchdog(std::chrono::seconds grace, int status)
      : thread_([this, grace, status] {
          std::unique_lock lock(mutex_);
          // The predicate form absorbs spurious wakeups and returns false only if dismissed_ is
          // still false when grace runs out.
          if (!dismissed_changed_.wait_for(lock, grace, [this] { return dismissed_; })) {
            std::fflush(nullptr);
            std::_Exit(status);
          }
        }) {}
  ExitWatchdog(const ExitWatchdog&) = delete;
  ExitWatchdog& operator=(const ExitWatchdog&) = delete;
  // Setting the flag under the lock before notifying means the waiting thread cannot miss the
  // dismissal; join then waits for it to return.
  ~ExitWatchdog() {
    {
      std::lock_guard lock(mutex_);
      dismissed_ = true;
    }
    dismissed_changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable dismissed_changed_;
  bool dismissed_ = false;
  // Declared last because members are constructed in declaration order: the mutex, condition
  // variable and flag exist before the thread starts using them.
  std::thread thread_;
};

int launch(LaunchSpec& spec, const std::vector<std::string>& argv) {
  const std::string program = program_name(argv, spec.app_id);
  // Drops the program name; an empty argv gives an empty list.
  const std::vector<std::string> rest(argv.empty() ? argv.end() : std::next(argv.begin()),
                                      argv.end());
  Result<LaunchArgs> args = LaunchArgs::parse(rest, shape_of(spec));
  if (!args) {
    print_err(
        fmt::format("{}: {}\n{}", program, args.error().message, usage(program, shape_of(spec))));
    return 2;
  }
  if (args->help()) {
    std::fputs(usage(program, shape_of(spec)).c_str(), stdout);
    return 0;
  }

  // Handled ends with 0 and Failure prints its message and ends with 1; NotHandled carries on.
  // stdout is flushed first so whatever pre_launch printed comes out before any error text.
  if (spec.pre_launch) {
    const PreLaunchOutcome outcome = spec.pre_launch(*args);
    std::fflush(stdout);
    switch (outcome.kind) {
      case PreLaunchOutcome::Kind::Handled:
        return 0;
      case PreLaunchOutcome::Kind::Failure:
        print_err(fmt::format("{}: {}\n", program, outcome.message));
        return 1;
      case PreLaunchOutcome::Kind::NotHandled:
        break;
    }
  }

  if (spec.prepare) spec.prepare(*args);
  // The display comes before the root: building the root may be costly, and without a display
  // there is nothing to build it for.
  auto display = window::DisplayConnection::connect();
  if (!display) {
    print_err(no_display_message(program, display.error().message, spec.value_options));
    return 1;
  }

  // Without open_store, documents live only in memory; store notices are printed but do not stop
  // the launch.
  persist::DocumentStore store =
      spec.open_store ? spec.open_store(spec.app_id) : persist::DocumentStore::in_memory();
  for (const auto& notice : store.notices()) print_err(fmt::format("{}: {}\n", program, notice));

  std::unique_ptr<Root> root;
  // With the demo option, second_factory is used when there is one; otherwise root_factory. If
  // that yields nothing outside demo mode, second_factory is tried as a fallback. A failed demo
  // build gets no second try.
  if (args->demo() && spec.second_factory)
    root = spec.second_factory(*args);
  else if (spec.root_factory)
    root = spec.root_factory(*args);
  if (!root && spec.second_factory && !args->demo()) root = spec.second_factory(*args);
  if (!root) {
    print_err(fmt::format("{}: the application could not be built\n", program));
    return 1;
  }

  state::State state(app::App(spec.app_id), std::move(store), window::system_clipboard());
  if (spec.configure) spec.configure(state.app());

  window::WindowOptions options;
  // The title falls back to the app id when configure left it empty, and the size defaults to 1280
  // × 800.
  options.title = state.app().window_title().empty() ? spec.app_id : state.app().window_title();
  options.size = spec.initial_size ? spec.initial_size() : Size{1280, 800};
  options.fullscreen = spec.start_fullscreen;
  options.input_method = spec.input_method;
  options.hidpi = spec.hidpi;
  Status ran = window::run_event_loop(**display, state, *root, options);
  {
    // Tearing the application down joins its workers. One stuck in a read nothing can
    // interrupt (a hung network mount, a FIFO) must not keep a closed window's process alive.
    ExitWatchdog watchdog(std::chrono::seconds(5), ran ? 0 : 1);
    // If the watchdog fires, the process ends with 0 or 1 according to ran, and the loop's error
    // message below is never printed.
    root.reset();  // before the display connection goes
  }
  if (!ran) {
    print_err(fmt::format("{}: {}\n", program, ran.error().message));
    return 1;
  }
  return 0;
}

// Reads the process's own arguments from /proc/self/cmdline, which separates them with NUL bytes;
// the trailing NUL ends the loop without adding an empty entry. If the file cannot be read, the
// list is empty and the program name falls back to the app id.
std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace

// Takes the spec by value because launch needs a mutable reference to it.
int run(LaunchSpec spec, const std::vector<std::string>& argv) {
  try {
    return launch(spec, argv);
  } catch (const std::exception& e) {
    // Nothing may escape into the caller's main; report and fail like any other launch error.
    print_err(fmt::format("{}: {}\n", program_name(argv, spec.app_id), e.what()));
    return 1;
  }
}

// Both overloads flush stdout before std::exit, which, unlike the watchdog's _Exit, runs atexit
// handlers and static destructors.
void run_or_exit(LaunchSpec spec) {
  const int status = run(std::move(spec), own_command_line());
  std::fflush(stdout);
  std::exit(status);
}

void run_or_exit(LaunchSpec spec, int argc, char** argv) {
  const int status = run(std::move(spec), std::vector<std::string>(argv, argv + argc));
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace varo_ui::launch
