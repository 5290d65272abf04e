#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/recent_repositories.hpp"
#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/text_input.hpp"
#include "views/chooser/folder_completion.hpp"

namespace git_client {

// Clickable places of the last drawn frame, for pointer input.
struct ChooserHits {
  varo_ui::Rect panel;
  std::vector<std::pair<varo_ui::Rect, std::size_t>> rows;  // row rectangle, position in rows()
  std::optional<varo_ui::Rect> open_button;
};

// The repository chooser over the window: a path field whose folders complete as you type
// (Tab takes their common start), the matching folders below it, then the repositories opened
// last, and "Open". Up and Down move through the rows; Enter on a folder puts it in the field,
// on a remembered repository opens it, with no row chosen opens the field's path. The chooser
// only decides what to open: its owner opens it and closes the chooser.
class RepositoryChooser {
 public:
  enum class RowKind { Folder, Recent };
  struct Row {
    RowKind kind;
    std::string path;
    bool missing = false;  // a remembered repository that is gone: listed, not openable
  };

  RepositoryChooser();

  // Opens with an empty field and the remembered repositories as they are on disk now.
  void open(const std::vector<std::string>& recent);
  void close();
  bool is_open() const { return open_; }

  // Routes an event while open; returns whether it was used (an open chooser uses all input
  // but window events). `chosen` receives the path to open when the user asked for one.
  bool handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                    std::optional<std::string>& chosen);

  // The open chooser as accessibility nodes: a group "git.chooser" holding the path field, the
  // rows ("git.chooser.row:{position}") and the button "git.chooser.open".
  varo_ui::AccessNode accessibility() const;
  bool perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                               std::optional<std::string>& chosen);

  void set_path(std::string_view text);
  const std::string& path() const { return path_input_.text(); }
  // Tab: the field takes the common start of the matching folders.
  void complete();
  // Folder rows first, then the remembered repositories.
  const std::vector<Row>& rows() const { return rows_; }
  std::size_t folder_count() const { return folder_count_; }
  const std::optional<std::size_t>& selected() const { return selected_; }
  void move_selection(int delta);
  // Enter: the chosen row, or the field when no row is chosen.
  std::optional<std::string> choose();
  std::optional<std::string> choose_row(std::size_t position);
  // The "Open" button: the field's path, when there is one.
  std::optional<std::string> open_typed() const;

  varo_ui::TextInput& path_input() { return path_input_; }
  const varo_ui::TextInput& path_input() const { return path_input_; }
  ChooserHits& hits() { return hits_; }
  const ChooserHits& hits() const { return hits_; }
  std::size_t scroll() const { return scroll_; }
  void keep_selection_visible(std::size_t rows_shown);

 private:
  void refresh_rows();

  bool open_ = false;
  std::vector<RecentRepository> recent_;
  std::vector<Row> rows_;
  std::size_t folder_count_ = 0;
  std::optional<std::size_t> selected_;
  std::size_t scroll_ = 0;
  varo_ui::TextInput path_input_;
  ChooserHits hits_;
};

}  // namespace git_client
