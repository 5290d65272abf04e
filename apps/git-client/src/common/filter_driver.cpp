/*
 * Reads a filter driver's settings from git configuration and turns its commands into shell
 * argument lists.
 */
#include "common/filter_driver.hpp"

#include "common/git_handles.hpp"

namespace git_client {
namespace {

// The value of one key, or nothing when it is not set.
Result<std::optional<std::string>> config_text(git_config* config, const std::string& key) {
  git_config_entry* raw = nullptr;
  int rc = git_config_get_entry(&raw, config, key.c_str());
  // An unset key is not an error; a key present without a value reads as the empty text.
  if (rc == GIT_ENOTFOUND) return std::nullopt;
  if (rc < 0) return fail_git("cannot read " + key, rc);
  ConfigEntryPtr entry(raw);
  return std::string(entry->value != nullptr ? entry->value : "");
}

}  // namespace

std::string_view direction_name(FilterDirection direction) {
  return direction == FilterDirection::Clean ? "clean" : "smudge";
}

Result<FilterDriver> read_filter_driver(git_config* config, const std::string& name) {
  FilterDriver driver;
  driver.name = name;
  const std::string prefix = "filter." + name + ".";
  // Each key is read in turn, and the first read failure ends the whole read with that error.
  for (auto [key, target] : {std::pair{"clean", &driver.clean}, std::pair{"smudge", &driver.smudge},
                             std::pair{"process", &driver.process}}) {
    auto value = config_text(config, prefix + key);
    if (!value) return fail(value.error());
    if (*value) {
      // Any key present marks the driver configured, even one with an empty value or required
      // alone.
      driver.configured = true;
      *target = std::move(**value);
    }
  }
  auto required = config_text(config, prefix + "required");
  if (!required) return fail(required.error());
  if (*required) {
    driver.configured = true;
    int flag = 0;
    // Accepts git's boolean spellings; any other text fails the whole read.
    if (int rc = git_config_parse_bool(&flag, (*required)->c_str()); rc < 0) {
      return fail_git("bad boolean value of " + prefix + "required", rc);
    }
    driver.required = flag != 0;
  }
  return driver;
}

std::vector<std::string> filter_command_line(const std::string& command, const std::string& name,
                                             const std::string& path) {
  std::string script;
  script.reserve(command.size() + 8);
  // Example: "tool --name=%f 100%%" becomes "tool --name="$1" 100%". A "%" followed by anything
  // else, or standing last, is kept as it is.
  for (size_t i = 0; i < command.size(); ++i) {
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == 'f') {
      script += "\"$1\"";
      ++i;
    } else if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == '%') {
      script += '%';
      ++i;
    } else {
      script += command[i];
    }
  }
  // "$0" is the driver's name, which the shell only uses in its own messages.
  return {"sh", "-c", script, name, path};
}

std::vector<std::string> filter_process_command_line(const std::string& command,
                                                     const std::string& name) {
  // The command goes to the shell unchanged, with the driver's name as "$0" and no path argument.
  return {"sh", "-c", command, name};
}

}  // namespace git_client
