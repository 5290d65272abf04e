#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "varo_ui/geometry.hpp"

// Accessibility nodes: the tree a root object describes itself with, and the semantic actions
// assistive technology (or automation) can perform on its controls.
namespace varo_ui {

enum class AccessRole {
  Window,
  Group,
  Button,
  Toggle,
  Tab,
  TextInput,
  ListItem,
  Label,
  StatusMessage,  // a live line of advisory text (a banner, the status line)
};

enum class SemanticActionKind {
  Activate,    // click / press
  Focus,       // give the keyboard focus
  SetValue,    // replace a text field's text
  InsertText,  // insert at the caret, replacing the selection
  SelectAll,
  SetSelection,  // select [start, end) in bytes
};

struct SemanticAction {
  SemanticActionKind kind = SemanticActionKind::Activate;
  std::string text;       // SetValue, InsertText
  std::size_t start = 0;  // SetSelection
  std::size_t end = 0;

  static SemanticAction activate() { return {SemanticActionKind::Activate, {}, 0, 0}; }
  static SemanticAction focus() { return {SemanticActionKind::Focus, {}, 0, 0}; }
  static SemanticAction set_value(std::string v) {
    return {SemanticActionKind::SetValue, std::move(v), 0, 0};
  }
  static SemanticAction insert_text(std::string v) {
    return {SemanticActionKind::InsertText, std::move(v), 0, 0};
  }
  static SemanticAction select_all() { return {SemanticActionKind::SelectAll, {}, 0, 0}; }
  static SemanticAction set_selection(std::size_t s, std::size_t e) {
    return {SemanticActionKind::SetSelection, {}, s, e};
  }
};

struct AccessNode {
  std::string id;  // stable identifier of a control; empty for pure containers
  AccessRole role = AccessRole::Group;
  std::string label;
  std::string description;
  std::string value;  // a text field's text, a toggle's "on"/"off"
  Rect bounds;
  bool focused = false;
  bool disabled = false;
  // Actions the control supports; empty means the defaults of its role.
  std::vector<SemanticActionKind> actions;
  std::vector<AccessNode> children;

  static AccessNode make(std::string id, AccessRole role, std::string label, Rect bounds = {}) {
    AccessNode n;
    n.id = std::move(id);
    n.role = role;
    n.label = std::move(label);
    n.bounds = bounds;
    return n;
  }

  AccessNode& with_children(std::vector<AccessNode> nodes) {
    children = std::move(nodes);
    return *this;
  }
  AccessNode& with_description(std::string text) {
    description = std::move(text);
    return *this;
  }

  // The actions in effect: the explicit list, else the defaults of the role.
  std::vector<SemanticActionKind> effective_actions() const;
};

namespace widget {

// One control that can be acted upon, found in an accessibility tree.
struct SemanticBinding {
  std::string id;
  std::string label;
  AccessRole role = AccessRole::Button;
  Rect bounds;
  std::string group;  // label of the nearest enclosing group, if any
  std::vector<SemanticActionKind> actions;

  bool supports(SemanticActionKind kind) const;
};

// Every node with an identifier and at least one action, in tree order (depth first). Disabled
// controls are left out: they cannot be performed.
std::vector<SemanticBinding> semantic_action_bindings(const AccessNode& root);

// The binding with that identifier, or null.
const SemanticBinding* find_binding(const std::vector<SemanticBinding>& bindings,
                                    std::string_view id);

}  // namespace widget
}  // namespace varo_ui
