#include "app/git_client_app.hpp"
#include "resources/resource_registry.hpp"
#include "varo_ui/document_store.hpp"

#include <nlohmann/json.hpp>

namespace git_client {

namespace {

// The store, not the synchronised copy: a view action applied since the last update must
// already flip its toggle's label. A store without settings yet shows the application's own.
ViewSettings stored_or(const nlohmann::json* document, const ViewSettings& own) {
  if (!document || !document->is_object() || !document->contains("settings")) return own;
  return read_view_settings(*document);
}

}  // namespace

std::optional<varo_actions::resource::Resource> GitClientApp::resources(
    const varo_ui::persist::DocumentStore& store) const {
  if (no_repository_) return std::nullopt;
  return build_resource_tree(snapshot(), stored_or(&store.document(), settings_),
                             repository_path().value_or(snapshot().workdir));
}

std::optional<varo_actions::resource::Resource> GitClientApp::resource_tree() const {
  if (no_repository_) return std::nullopt;
  return build_resource_tree(snapshot(), stored_or(action_host_.document, settings_),
                             repository_path().value_or(snapshot().workdir));
}

}  // namespace git_client
