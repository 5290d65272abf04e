#include "app/git_client_app.hpp"
#include "operations/resource_registry.hpp"
#include "varo_ui/document_store.hpp"

namespace git_client {

std::optional<varo_actions::resource::Resource> GitClientApp::resources(
    const varo_ui::persist::DocumentStore& store) const {
  if (no_repository_) return std::nullopt;
  // The store, not the synchronised copy: a view action applied since the last update must
  // already flip its toggle's label.
  const ViewSettings settings =
      store.get("settings") ? read_view_settings(store.document()) : settings_;
  return build_resource_tree(snapshot_, settings, repository_path_.value_or(snapshot_.workdir));
}

}  // namespace git_client
