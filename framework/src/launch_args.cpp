#include <fmt/format.h>

#include <algorithm>

#include "varo_ui/launch.hpp"

namespace varo_ui::launch {

Result<LaunchArgs> LaunchArgs::parse(const std::vector<std::string>& args,
                                     const std::vector<std::string>& value_options) {
  LaunchArgs out;
  const auto is_value_option = [&](std::string_view name) {
    return std::find(value_options.begin(), value_options.end(), name) != value_options.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::size_t eq = arg.find('=');
    const std::string name =
        arg.rfind("--", 0) == 0 && eq != std::string::npos ? arg.substr(0, eq) : arg;
    if (is_value_option(name)) {
      if (eq != std::string::npos && name.size() == eq) {
        out.values_.emplace_back(name, arg.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        out.values_.emplace_back(name, args[++i]);
      } else {
        return fail(fmt::format("option {} needs a value", name));
      }
    } else if (name != arg &&
               (name == kDemoOption || name == kKeepOpenOption || name == kHelpOption)) {
      return fail(fmt::format("option {} takes no value", name));
    } else if (arg == kDemoOption) {
      out.demo_ = true;
    } else if (arg == kKeepOpenOption) {
      out.keep_open_ = true;
    } else if (arg == kHelpOption || arg == "-h") {
      out.help_ = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return fail(fmt::format("unknown option {}", name));
    } else {
      return fail(fmt::format("unexpected argument {}", arg));
    }
  }
  return out;
}

std::optional<std::string> LaunchArgs::value(std::string_view option) const {
  for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
    if (it->first == option) return it->second;
  }
  return std::nullopt;
}

}  // namespace varo_ui::launch
