/*
 * Turns a JSON value into the text form actions travel in, catching the writer's exceptions.
 */
#include "varo_actions/encoded_action.hpp"

#include <nlohmann/json.hpp>

namespace varo_actions {

std::expected<EncodedAction, std::string> EncodedAction::encode(
    std::string_view kind, const nlohmann::ordered_json& value) {
  try {
    // The operation type stays unspecified here; ActionSpec::build stamps the declared type later.
    return EncodedAction{std::string(kind), value.dump(), kUnspecifiedOperation};
  } catch (const nlohmann::json::exception& e) {
    // The writer throws, for example, on strings that are not valid UTF-8; its message is returned
    // as the error.
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace varo_actions
