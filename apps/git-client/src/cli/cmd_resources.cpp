/*
 * Prints the resource tree the app builds for a repository as indented JSON. Each resource carries
 * its id, kind, label and actions and, when it has any, its children, nested recursively. The tree
 * is built with view settings read from the window's stored settings, which are left unchanged.
 */
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "app/build_application.hpp"
#include "app/launch_configuration.hpp"
#include "cli/commands.hpp"
#include "varo_ui/document_store.hpp"

namespace git_client::cli {
namespace {

using varo_actions::resource::ActionSpec;
using varo_actions::resource::Resource;

// Keys keep insertion order. A parameterized action gets a null operation and its parameter list;
// otherwise the built operation is embedded with its arguments parsed as JSON. An action whose
// build fails gets no "operation" key at all.
nlohmann::ordered_json action_json(const ActionSpec& spec) {
  nlohmann::ordered_json out;
  out["id"] = spec.id();
  out["label"] = spec.label();
  out["type"] = spec.operation_type();
  out["destructive"] = spec.is_destructive();
  if (spec.takes_parameters()) {
    // A parameterized action has no fixed operation: a script supplies the parameters.
    out["operation"] = nullptr;
    auto& parameters = out["parameters"] = nlohmann::ordered_json::array();
    for (const auto& p : spec.parameters()) {
      parameters.push_back({{"name", p.name}, {"label", p.label}, {"placeholder", p.placeholder}});
    }
  } else if (auto built = spec.build()) {
    out["operation"] = {
        {"kind", built->kind},
        {"arguments", nlohmann::ordered_json::parse(built->arguments, nullptr, false)}};
  }
  if (!spec.description().empty()) out["description"] = spec.description();
  return out;
}

nlohmann::ordered_json resource_json(const Resource& resource) {
  nlohmann::ordered_json out;
  out["id"] = resource.id();
  out["kind"] = resource.kind();
  out["label"] = resource.label();
  auto& actions = out["actions"] = nlohmann::ordered_json::array();
  for (const auto& spec : resource.actions()) actions.push_back(action_json(spec));
  // Leaves get no "children" key, while "actions" is always present, even when empty.
  if (!resource.children().empty()) {
    auto& children = out["children"] = nlohmann::ordered_json::array();
    for (const auto& child : resource.children()) children.push_back(resource_json(child));
  }
  return out;
}

// The window's view settings pick the toggle labels; the store is only read, never repaired or
// rewritten from here. An unreadable store reads as the defaults.
varo_ui::persist::DocumentStore stored_settings() {
  auto path = varo_ui::persist::store_path_for(APP_ID);
  // With no store path, an empty in-memory store gives the default settings.
  if (!path) return varo_ui::persist::DocumentStore::in_memory();
  return varo_ui::persist::DocumentStore::read_only(*path);
}

}  // namespace

int run_resources(const Args& args) {
  // At most one argument is allowed; one that looks like an option is refused, but a lone "-" is
  // taken as a path.
  if (args.size() > 1 || (args.size() == 1 && args[0].size() > 1 && args[0][0] == '-')) {
    std::fputs("usage: git-client-cli resources [PATH]\n", stderr);
    return 2;
  }
  const std::string path = args.empty() ? "." : args[0];
  auto app = build_application_at(path);
  auto tree = app->resources(stored_settings());
  // A null tree is reported as a missing repository.
  if (!tree) {
    fmt::print(stderr, "{}\n", app->status_message().value_or("No git repository at " + path));
    return 1;
  }
  std::string text =
      resource_json(*tree).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace git_client::cli
