#pragma once

#include <nlohmann/json_fwd.hpp>

#include "repository/graph_layout.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// JSON forms for scripts: members named and ordered as the fields, absent optionals as null,
// enumerations by their variant or serialized names.
nlohmann::ordered_json to_json(const RepoSnapshot& snapshot);
nlohmann::ordered_json to_json(const DiffModel& model);
nlohmann::ordered_json to_json(const GraphLayout& layout);

}  // namespace git_client
