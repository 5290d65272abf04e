#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varo_ui/app.hpp"
#include "varo_ui/document_store.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/result.hpp"
#include "varo_ui/root.hpp"

namespace varo_ui::launch {

// Options the framework itself understands, besides the application's value options.
inline constexpr std::string_view kDemoOption = "--demo";  // use the second factory
inline constexpr std::string_view kKeepOpenOption =
    "--keep-open";  // open the window after a one-shot mode
inline constexpr std::string_view kHelpOption = "--help";

// What an application's command line may hold besides the framework's own options.
struct ArgumentShape {
  std::vector<std::string> value_options;  // "--opt VALUE" or "--opt=VALUE"
  std::vector<std::string> flag_options;   // "--opt" alone
  std::size_t most_positionals = 0;        // plain arguments, e.g. a path
  std::string positional_name;             // how the usage line names them, e.g. "PATH"
};

// The parsed command line. Value options take exactly one following argument ("--opt value")
// or an attached one ("--opt=value"); the following argument is taken as the value even when it
// starts with '-'. After "--" every argument is positional.
class LaunchArgs {
 public:
  // `args` excludes the program name.
  static Result<LaunchArgs> parse(const std::vector<std::string>& args, const ArgumentShape& shape);
  static Result<LaunchArgs> parse(const std::vector<std::string>& args,
                                  const std::vector<std::string>& value_options) {
    return parse(args, ArgumentShape{value_options, {}, 0, {}});
  }

  // The value given for a value option, or none. A repeated option keeps its last value.
  std::optional<std::string> value(std::string_view option) const;
  // Whether a flag option was given.
  bool flag(std::string_view option) const;
  // The plain arguments, in order.
  const std::vector<std::string>& positionals() const { return positionals_; }
  // "--demo": start with the application's demonstration content (the second factory).
  bool demo() const { return demo_; }
  // "--keep-open": a one-shot mode of the pre-launch hook should report the launch as not
  // handled, so that the window opens after it.
  bool keep_open() const { return keep_open_; }
  bool help() const { return help_; }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> flags_;
  std::vector<std::string> positionals_;
  bool demo_ = false;
  bool keep_open_ = false;
  bool help_ = false;
};

// What the pre-launch hook decided.
struct PreLaunchOutcome {
  enum class Kind { Handled, NotHandled, Failure };
  Kind kind = Kind::NotHandled;
  std::string message;

  static PreLaunchOutcome handled() { return {Kind::Handled, {}}; }
  static PreLaunchOutcome not_handled() { return {Kind::NotHandled, {}}; }
  static PreLaunchOutcome failure(std::string message) {
    return {Kind::Failure, std::move(message)};
  }
};

// Builds the application's root from the parsed command line.
using RootFactory = std::function<std::unique_ptr<Root>(const LaunchArgs&)>;

// Everything the framework needs to start an application.
//
// Order of a launch: parse the command line (unknown options and value options without a
// value: usage on standard error, exit status 2) → pre-launch hook (handled: exit 0; failure:
// "<program>: <message>" on standard error, exit 1) → prepare hook → connect to the display (none:
// a message naming the value options that work without one, exit 1) → open the document store →
// build the root (the second factory with "--demo", or when there is no root factory or it returns
// nothing) → configure hook → window and event loop → exit 0 when the window closes.
struct LaunchSpec {
  std::string app_id;  // reverse-domain name; names the settings folder
  std::vector<std::string> value_options;
  std::vector<std::string> flag_options;
  std::size_t most_positionals = 0;
  std::string positional_name;
  RootFactory root_factory;
  RootFactory second_factory;
  std::function<void(app::App&)> configure;
  std::function<PreLaunchOutcome(const LaunchArgs&)> pre_launch;
  // Runs when the pre-launch hook lets the launch go on, before the display connects: begins
  // work the root factory will need on threads of the application's own, so that the two
  // overlap.
  std::function<void(const LaunchArgs&)> prepare;
  std::function<Size()> initial_size = [] { return Size{1280, 800}; };
  std::function<persist::DocumentStore(std::string_view app_id)> open_store = persist::open;
  // The three framework switches.
  bool start_fullscreen = false;
  bool input_method = true;  // IME composition (pre-edit) for text fields
  bool hidpi = true;         // follow the desktop's scale factor (Xft.dpi)
};

// Runs the launch on the given arguments (program name first) and returns the exit status
// instead of exiting. For tests and embedding.
int run(LaunchSpec spec, const std::vector<std::string>& argv);

// Runs the launch and ends the process with its exit status. The first form reads the
// process's own command line.
[[noreturn]] void run_or_exit(LaunchSpec spec);
[[noreturn]] void run_or_exit(LaunchSpec spec, int argc, char** argv);

}  // namespace varo_ui::launch
