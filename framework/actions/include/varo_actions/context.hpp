#pragma once

#include <string>
#include <string_view>

namespace varo_actions::context {

// Where a dispatched action came from, for handlers and diagnostics.
struct ActionContext {
  std::string source_id;     // e.g. the application identifier
  std::string source_label;  // a short human name of the source
  std::string origin;        // what inside the source started it (a control identifier)

  // This context with the members `more` sets filled in over the ones it leaves empty.
  ActionContext enriched_by(const ActionContext& more) const;
  bool operator==(const ActionContext&) const = default;
};

// A context naming `identifier` as the source. The label is `label` when given, else the last
// dot-separated part of the identifier.
ActionContext humanize_identifier(std::string_view identifier, std::string_view label);

}  // namespace varo_actions::context
