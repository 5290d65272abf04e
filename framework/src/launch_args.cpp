/*
 * Parses the arguments that follow the program name against an ArgumentShape into value options,
 * flags, the built-in demo, keep-open and help switches, and positionals. The first error ends
 * parsing as a failure. value returns an option's last occurrence and flag reports whether a flag
 * was given.
 */
#include <fmt/format.h>

#include <algorithm>

#include "varo_ui/launch.hpp"

namespace varo_ui::launch {

Result<LaunchArgs> LaunchArgs::parse(const std::vector<std::string>& args,
                                     const ArgumentShape& shape) {
  LaunchArgs out;
  const auto is_value_option = [&](std::string_view name) {
    return std::find(shape.value_options.begin(), shape.value_options.end(), name) !=
           shape.value_options.end();
  };
  const auto is_flag_option = [&](std::string_view name) {
    return std::find(shape.flag_options.begin(), shape.flag_options.end(), name) !=
           shape.flag_options.end();
  };
  // Positionals beyond most_positionals fail; with a limit of zero, every positional fails.
  const auto take_positional = [&](const std::string& arg) -> Status {
    if (out.positionals_.size() >= shape.most_positionals) {
      return fail(fmt::format("unexpected argument {}", arg));
    }
    out.positionals_.push_back(arg);
    return {};
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended) {
      if (auto taken = take_positional(arg); !taken) return std::unexpected(taken.error());
      continue;
    }
    // After "--", every argument is a positional, even one that starts with '-'.
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    // Only a "--name=value" form is split at '=': "--size=3" gives the name "--size", while "-s=3"
    // or "a=b" stays whole.
    const std::string name =
        arg.rfind("--", 0) == 0 && eq != std::string::npos ? arg.substr(0, eq) : arg;
    if (is_value_option(name)) {
      // An inline value may be empty ("--size=" gives ""); otherwise the next argument is taken as
      // the value, even if it starts with '-'.
      if (eq != std::string::npos && name.size() == eq) {
        out.values_.emplace_back(name, arg.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        out.values_.emplace_back(name, args[++i]);
      } else {
        return fail(fmt::format("option {} needs a value", name));
      }
    } else if (name != arg && (name == kDemoOption || name == kKeepOpenOption ||
                               name == kHelpOption || is_flag_option(name))) {
      return fail(fmt::format("option {} takes no value", name));
    } else if (is_flag_option(arg)) {
      out.flags_.push_back(arg);
    } else if (arg == kDemoOption) {
      out.demo_ = true;
    } else if (arg == kKeepOpenOption) {
      out.keep_open_ = true;
    } else if (arg == kHelpOption || arg == "-h") {
      out.help_ = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return fail(fmt::format("unknown option {}", name));
    } else if (auto taken = take_positional(arg); !taken) {
      return std::unexpected(taken.error());
    }
  }
  return out;
}

bool LaunchArgs::flag(std::string_view option) const {
  return std::find(flags_.begin(), flags_.end(), option) != flags_.end();
}

// Searching from the back makes the last repetition win: "--size 2 --size 3" gives "3".
std::optional<std::string> LaunchArgs::value(std::string_view option) const {
  for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
    if (it->first == option) return it->second;
  }
  return std::nullopt;
}

}  // namespace varo_ui::launch
