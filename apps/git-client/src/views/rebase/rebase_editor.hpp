#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operations/rebase.hpp"
#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/text_input.hpp"

namespace git_client {

// Clickable places of the last drawn frame, for pointer input.
struct RebaseEditorHits {
  varo_ui::Rect panel;
  std::size_t first_row = 0;           // the list's row drawn first
  std::vector<varo_ui::Rect> rows;     // from `first_row` on
  std::vector<varo_ui::Rect> actions;  // each row's command, which a press changes
  std::optional<varo_ui::Rect> start;
  std::optional<varo_ui::Rect> cancel;
};

// What "Start rebase" asks for: the list, as edited, run onto `onto`.
struct RebaseRequest {
  std::string onto;
  std::vector<RebaseStep> todo;
  bool operator==(const RebaseRequest&) const = default;
};

// The to-do list of an interactive rebase, edited before it runs: each commit's command (pick,
// reword, edit, squash, fixup, drop), its place in the list (keys and dragging), and the message
// of a reword or squash. It only collects the request; its owner starts the rebase.
class RebaseEditor {
 public:
  enum class Focus { List, Message };

  RebaseEditor();

  // Opens with `steps` (oldest first) to run onto `onto`; `messages` holds each commit's whole
  // message, which a reword starts from.
  void open(std::string onto, std::string title, std::vector<RebaseStep> steps,
            std::vector<std::string> messages);
  void close();
  bool is_open() const { return onto_.has_value(); }
  const std::string& title() const { return title_; }
  const std::vector<RebaseStep>& steps() const { return steps_; }
  std::size_t selected() const { return selected_; }
  Focus focus() const { return focus_; }

  // Routes an event while open; returns whether it was used (an open editor uses all input but
  // window events). Enter or "Start rebase" puts the request in `submitted`; Escape or "Cancel"
  // closes it.
  bool handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                    std::optional<RebaseRequest>& submitted);

  // A group "git.rebase-editor" holding a row per commit ("git.rebase-editor.row:N", pressing it
  // selects it), the message field, and the buttons "git.rebase-editor.start" and ".cancel".
  varo_ui::AccessNode accessibility() const;
  bool perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                               std::optional<RebaseRequest>& submitted);

  // The selected commit gets `action`; a squash or fixup of the first commit is refused (it has
  // nothing to meld into). A reword or squash moves to its message.
  void set_action(RebaseAction action);
  // Moves the selected commit up (-1) or down (+1) the list.
  void move_selected(int by);
  void select(std::size_t row);
  std::optional<RebaseRequest> request() const;
  const std::optional<std::string>& error() const { return error_; }
  void show_error(std::string error) { error_ = std::move(error); }

  varo_ui::TextInput& message_input() { return message_; }
  const varo_ui::TextInput& message_input() const { return message_; }
  RebaseEditorHits& hits() { return hits_; }
  const RebaseEditorHits& hits() const { return hits_; }

 private:
  void edit_message();
  void keep_message();
  std::optional<std::size_t> row_at(varo_ui::Point p) const;

  std::optional<std::string> onto_;
  std::string title_;
  std::vector<RebaseStep> steps_;
  std::vector<std::string> messages_;  // in the order of `steps_`
  std::size_t selected_ = 0;
  Focus focus_ = Focus::List;
  varo_ui::TextInput message_;
  std::optional<std::size_t> dragged_;
  std::optional<std::string> error_;
  RebaseEditorHits hits_;
};

}  // namespace git_client
