/*
 * Looks up user-supplied parameters by name.
 */
#include "varo_actions/params.hpp"

namespace varo_actions::params {

std::optional<std::string> ActionArgs::text(std::string_view name) const {
  auto it = values_.find(name);
  // Only a missing name gives none; a parameter given as empty text is returned as "".
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace varo_actions::params
