#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string_view>

#include "vocabulary/operation_vocabulary.hpp"
#include "varo_actions/error.hpp"
#include "varo_actions/registry.hpp"

namespace git_client {

enum class DiffLayout { Unified, Split };

// How diffs are shown. Persisted under "settings" in the document store.
struct ViewSettings {
  DiffLayout diff_layout = DiffLayout::Unified;
  bool show_whitespace = false;
  bool syntax_highlight = true;
  bool wrap_lines = false;
  bool operator==(const ViewSettings&) const = default;
};

// "unified" or "split".
std::string_view diff_layout_name(DiffLayout layout);

// Reads the "settings" map of the store's root document. Lenient: a missing map or member, or a
// member of another type, reads as its default; the layout is split only for the text "split".
ViewSettings read_view_settings(const nlohmann::json& document);

// Makes the document exactly the four members under "settings": whatever else a damaged or
// foreign store held is not carried into the next write.
void write_view_settings(nlohmann::json& document, const ViewSettings& settings);

// Puts the one member the action names.
varo_actions::ActionResult<void> apply_view_action(nlohmann::json& document,
                                                   const GitClientAction& action);

// Registers the typed handler of "git_client.action".
void register_view_action_handler(varo_actions::ActionRegistry& registry);

}  // namespace git_client
