/*
 * Builds and merges the context records that say where a dispatched action came from.
 */
#include "varo_actions/context.hpp"

namespace varo_actions::context {

ActionContext ActionContext::enriched_by(const ActionContext& more) const {
  ActionContext out = *this;
  // Only non-empty members of `more` win, so enriching can fill or replace a member but never
  // clear it.
  if (!more.source_id.empty()) out.source_id = more.source_id;
  if (!more.source_label.empty()) out.source_label = more.source_label;
  if (!more.origin.empty()) out.origin = more.origin;
  return out;
}

ActionContext humanize_identifier(std::string_view identifier, std::string_view label) {
  ActionContext context;
  context.source_id = std::string(identifier);
  if (!label.empty()) {
    context.source_label = std::string(label);
  } else {
    // Given "org.varo.gitclient" and no label, the text after the last dot gives "gitclient".
    // Without a dot, the whole identifier becomes the label.
    auto dot = identifier.rfind('.');
    context.source_label =
        std::string(dot == std::string_view::npos ? identifier : identifier.substr(dot + 1));
  }
  return context;
}

}  // namespace varo_actions::context
