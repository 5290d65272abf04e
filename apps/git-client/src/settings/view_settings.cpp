/*
 * Reads, writes and updates the diff view settings kept under "settings" in the store's JSON
 * document. Reading falls back to the default member by member, and writing replaces the whole
 * document. Actions decoded through the registry change one member in place and leave the rest.
 */
#include "settings/view_settings.hpp"

#include <nlohmann/json.hpp>

namespace git_client {
namespace {

constexpr const char* SETTINGS_KEY = "settings";

// Returns a writable settings object. It first replaces a non-object document, or a non-object
// settings value, with an empty object, so callers can always assign members.
nlohmann::json& settings_map_mut(nlohmann::json& document) {
  if (!document.is_object()) document = nlohmann::json::object();
  auto& map = document[SETTINGS_KEY];
  if (!map.is_object()) map = nlohmann::json::object();
  return map;
}

// A member of any type but boolean counts as absent, so "true" or 0 yields the fallback.
bool boolean_or(const nlohmann::json& map, const char* key, bool fallback) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

}  // namespace

std::string_view diff_layout_name(DiffLayout layout) {
  return layout == DiffLayout::Split ? "split" : "unified";
}

ViewSettings read_view_settings(const nlohmann::json& document) {
  ViewSettings settings;
  if (!document.is_object()) return settings;
  auto it = document.find(SETTINGS_KEY);
  if (it == document.end() || !it->is_object()) return settings;
  const auto& map = *it;
  auto layout = map.find("diff_layout");
  if (layout != map.end() && layout->is_string() && layout->get<std::string>() == "split") {
    settings.diff_layout = DiffLayout::Split;
  }
  settings.show_whitespace = boolean_or(map, "show_whitespace", false);
  settings.syntax_highlight = boolean_or(map, "syntax_highlight", true);
  settings.wrap_lines = boolean_or(map, "wrap_lines", false);
  return settings;
}

void write_view_settings(nlohmann::json& document, const ViewSettings& settings) {
  // Clearing the whole document first drops every other key, not only stale settings members.
  document = nlohmann::json::object();
  auto& map = settings_map_mut(document);
  map["diff_layout"] = std::string(diff_layout_name(settings.diff_layout));
  map["show_whitespace"] = settings.show_whitespace;
  map["syntax_highlight"] = settings.syntax_highlight;
  map["wrap_lines"] = settings.wrap_lines;
}

varo_actions::ActionResult<void> apply_view_action(nlohmann::json& document,
                                                   const GitClientAction& action) {
  auto& map = settings_map_mut(document);
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, view_action::SetDiffLayout>) {
          // The layout text is stored unchecked; read_view_settings turns anything but "split"
          // into Unified.
          map["diff_layout"] = a.layout;
        } else if constexpr (std::is_same_v<T, view_action::SetShowWhitespace>) {
          map["show_whitespace"] = a.on;
        } else if constexpr (std::is_same_v<T, view_action::SetSyntaxHighlight>) {
          map["syntax_highlight"] = a.on;
        } else {
          // Any alternative not matched above writes wrap_lines.
          map["wrap_lines"] = a.on;
        }
      },
      action);
  // Always succeeds; bad payloads are rejected earlier, when they are decoded.
  return {};
}

void register_view_action_handler(varo_actions::ActionRegistry& registry) {
  registry.register_typed<GitClientAction>(
      std::string(VIEW_ACTION_KIND),
      [](std::string_view json) -> std::expected<GitClientAction, std::string> {
        auto decoded = decode_action(json);
        // A decode failure is passed back as the error's full text.
        if (!decoded) return std::unexpected(decoded.error().full());
        return std::move(*decoded);
      },
      [](const GitClientAction& action, nlohmann::json& document) {
        return apply_view_action(document, action);
      });
}

}  // namespace git_client
