#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/text_input.hpp"

namespace git_client {

// Clickable places of the last drawn frame, for pointer input.
struct ConflictEditorHits {
  varo_ui::Rect panel;
  std::optional<varo_ui::Rect> save;
  std::optional<varo_ui::Rect> cancel;
};

// What "Use this result" asks for: conflict `conflict` of the file `path` becomes `text`.
struct ConflictResult {
  std::string path;
  std::size_t conflict = 0;
  std::string text;
  bool operator==(const ConflictResult&) const = default;
};

// The result of one conflict, written by hand: it starts as both sides, ours then theirs, and
// Ctrl+Enter or "Use this result" puts it in the file in the conflict's place. Enter breaks a
// line, as in any code editor. It only collects the result; its owner writes it.
class ConflictEditor {
 public:
  ConflictEditor();

  void open(std::string path, std::size_t conflict, std::string title, std::string text);
  void close();
  bool is_open() const { return path_.has_value(); }
  const std::string& title() const { return title_; }

  // Routes an event while open; returns whether it was used (all input but window events).
  bool handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                    std::optional<ConflictResult>& submitted);

  // A group "git.conflict-editor" holding the text and the buttons
  // "git.conflict-editor.save" and "git.conflict-editor.cancel".
  varo_ui::AccessNode accessibility() const;
  bool perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                               std::optional<ConflictResult>& submitted);

  std::optional<ConflictResult> request() const;
  void show_error(std::string error) { error_ = std::move(error); }
  const std::optional<std::string>& error() const { return error_; }
  varo_ui::TextInput& input() { return input_; }
  const varo_ui::TextInput& input() const { return input_; }
  ConflictEditorHits& hits() { return hits_; }

 private:
  std::optional<std::string> path_;
  std::size_t conflict_ = 0;
  std::string title_;
  varo_ui::TextInput input_;
  std::optional<std::string> error_;
  ConflictEditorHits hits_;
};

}  // namespace git_client
