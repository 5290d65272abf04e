/*
 * Works out which semantic actions each control supports and flattens an accessibility tree into a
 * list of bindings that actions are later looked up in by identifier. effective_actions supplies
 * defaults by role, collect walks the tree depth-first and passes down the nearest labelled
 * group's label, and find_binding searches the flat list in tree order.
 */
#include "varo_ui/access.hpp"

#include <algorithm>

namespace varo_ui {

std::vector<SemanticActionKind> AccessNode::effective_actions() const {
  // An explicit action list replaces the role's defaults entirely.
  if (!actions.empty()) return actions;
  using K = SemanticActionKind;
  switch (role) {
    case AccessRole::Button:
    case AccessRole::Toggle:
    case AccessRole::Tab:
    case AccessRole::ListItem:
      return {K::Activate};
    case AccessRole::TextInput:
      return {K::Focus, K::SetValue, K::InsertText, K::SelectAll, K::SetSelection};
    default:
      return {};
  }
}

namespace widget {

bool SemanticBinding::supports(SemanticActionKind kind) const {
  return std::find(actions.begin(), actions.end(), kind) != actions.end();
}

namespace {

void collect(const AccessNode& node, const std::string& group, std::vector<SemanticBinding>& out) {
  auto actions = node.effective_actions();
  // A node without an identifier, without actions, or disabled gets no binding, but its children
  // are still visited below.
  if (!node.id.empty() && !actions.empty() && !node.disabled) {
    out.push_back({node.id, node.label, node.role, node.bounds, group, std::move(actions)});
  }
  // Only a labelled Group renames the group for its descendants; an unlabelled one keeps the outer
  // name.
  const std::string& inner =
      node.role == AccessRole::Group && !node.label.empty() ? node.label : group;
  for (const AccessNode& child : node.children) collect(child, inner, out);
}

}  // namespace

std::vector<SemanticBinding> semantic_action_bindings(const AccessNode& root) {
  std::vector<SemanticBinding> out;
  collect(root, {}, out);
  return out;
}

const SemanticBinding* find_binding(const std::vector<SemanticBinding>& bindings,
                                    std::string_view id) {
  for (const SemanticBinding& b : bindings) {
    // With duplicate identifiers the first in tree order wins.
    if (b.id == id) return &b;
  }
  return nullptr;
}

}  // namespace widget
}  // namespace varo_ui
