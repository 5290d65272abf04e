/*
 * Exposes the command palette to assistive tools and carries out the actions they send back.
 * accessibility builds one group node whose children depend on the mode, placed with the
 * rectangles draw_palette last stored in hits_. perform_semantic_action routes an action by node
 * id to the same query field, list row, parameter field or button. A list row's id carries its
 * position in visible_, so both methods must agree on ITEM_PREFIX and on that numbering.
 */
#include <charconv>

#include "views/palette/command_palette.hpp"

namespace git_client {
namespace {

constexpr std::string_view ITEM_PREFIX = "git.palette.item:";

std::string item_label(const PaletteEntry& entry) {
  std::string label = entry.spec.label();
  if (!entry.resource_label.empty()) label += ", " + entry.resource_label;
  return label;
}

}  // namespace

varo_ui::AccessNode CommandPalette::accessibility() const {
  auto group = varo_ui::AccessNode::make("git.palette", varo_ui::AccessRole::Group,
                                         "Command palette", hits_.panel);
  switch (mode_) {
    case Mode::Browse:
      group.children.push_back(query_input_.accessibility());
      for (const auto& [rect, position] : hits_.rows) {
        // hits_.rows can come from a frame drawn before the list shrank, so rows past the current
        // visible_ get no node.
        if (position >= visible_.size()) continue;
        auto item = varo_ui::AccessNode::make(std::string(ITEM_PREFIX) + std::to_string(position),
                                              varo_ui::AccessRole::ListItem,
                                              item_label(entries_[visible_[position]]), rect);
        item.focused = position == selected_;
        group.children.push_back(std::move(item));
      }
      break;
    case Mode::Parameter:
      group.children.push_back(parameter_input_.accessibility());
      break;
    case Mode::Confirm:
      // With no chosen entry the group keeps neither a description nor buttons.
      if (const PaletteEntry* entry = chosen()) {
        group.description = item_label(*entry);
        group.children.push_back(
            varo_ui::AccessNode::make("git.palette.cancel", varo_ui::AccessRole::Button, "Cancel",
                                      hits_.cancel_button.value_or(varo_ui::Rect{})));
        group.children.push_back(varo_ui::AccessNode::make(
            "git.palette.confirm", varo_ui::AccessRole::Button, entry->spec.label(),
            hits_.confirm_button.value_or(varo_ui::Rect{})));
      }
      break;
    case Mode::Closed:
      break;
  }
  return group;
}

bool CommandPalette::perform_semantic_action(std::string_view id,
                                             const varo_ui::SemanticAction& action,
                                             std::optional<PaletteRequest>& run) {
  // A closed palette handles nothing, whatever the id.
  if (!is_open()) return false;
  if (mode_ == Mode::Browse && id == query_input_.id()) {
    // The text is compared before and after, so the list is filtered again only when the action
    // changed the query.
    const std::string before = query_input_.text();
    const bool done = query_input_.perform_action(action);
    if (query_input_.text() != before) refilter();
    return done;
  }
  if (mode_ == Mode::Browse && id.starts_with(ITEM_PREFIX)) {
    const auto digits = id.substr(ITEM_PREFIX.size());
    std::size_t position = 0;
    // Reads the position after the prefix: "git.palette.item:12" gives 12, while
    // "git.palette.item:" or "git.palette.item:3x" fails the checks below and the action is
    // refused.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), position);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    if (position >= visible_.size()) return false;
    selected_ = position;
    // Any action on a row selects it; only Activate also chooses it, and whatever choose() returns
    // goes to the caller in run.
    if (action.kind == varo_ui::SemanticActionKind::Activate) run = choose();
    return true;
  }
  if (mode_ == Mode::Parameter && id == parameter_input_.id()) {
    return parameter_input_.perform_action(action);
  }
  if (mode_ == Mode::Confirm && id == "git.palette.confirm") {
    run = submit();
    return true;
  }
  if (mode_ == Mode::Confirm && id == "git.palette.cancel") {
    back();
    return true;
  }
  return false;
}

}  // namespace git_client
