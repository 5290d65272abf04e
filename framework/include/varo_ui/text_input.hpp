#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/root.hpp"

namespace varo_ui {

class Scene;
class TextRenderer;
struct Theme;

// Input kinds: what a field holds. They change how the field behaves only where it matters to
// the user: Password hides its text and refuses copy and cut; Number accepts digits, signs and
// separators only. The others tell assistive technology and input methods what is expected.
enum class InputKind : int {
  Text = 0,
  Name = 1,
  Email = 2,
  Number = 3,
  Password = 4,
  Search = 5,
  Path = 6,
};

// A text field that owns its text, caret, selection, pre-edit, edit history and focus flag.
//
// Offsets are byte offsets into the UTF-8 text, always on character boundaries. Editing keys:
// Left/Right (Ctrl: by word), Home/End, Shift extends the selection, Backspace/Delete (Ctrl: by
// word), Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+Z (undo; runs of typing or deleting undo as one),
// Ctrl+Shift+Z or Ctrl+Y (redo). Enter, Escape, Tab, Up and Down are left to the owner.
// A single-line field keeps a line break in pasted text as typed and shows it as a symbol.
//
// A multi-line field (with_multiline) wraps its text at the field's width and shows the line
// breaks as lines: Shift+Enter inserts one, Up/Down move between shown lines, Home/End go to the
// shown line's ends (Ctrl: the text's). Enter without Shift is still left to the owner.
class TextInput {
 public:
  // A field with a framework-made identifier ("varo.input.N"); `with_id` replaces it.
  static TextInput local();

  TextInput& with_id(std::string id);
  TextInput& with_kind(int kind);
  TextInput& with_kind(InputKind kind);
  TextInput& with_placeholder(std::string placeholder);
  TextInput& with_label(std::string label);
  TextInput& with_text_size(double size);
  // Makes the field multi-line, showing at most `max_visible_lines` lines before it scrolls.
  TextInput& with_multiline(std::size_t max_visible_lines);
  // Makes the field read-only: its text is selected, scrolled and copied, never edited.
  TextInput& with_read_only();
  bool read_only() const { return read_only_; }

  const std::string& id() const { return id_; }
  InputKind kind() const { return kind_; }
  const std::string& placeholder() const { return placeholder_; }
  const std::string& label() const { return label_; }
  double text_size() const { return text_size_; }
  bool multiline() const { return max_visible_lines_ > 0; }

  // The height the field wants at `width`: one line for a single-line field; for a multi-line
  // field as many wrapped lines as the text needs, from one up to the maximum.
  double preferred_height(TextRenderer& text, double width) const;

  // Replaces the text; the caret goes to the end, the selection and edit history are dropped.
  void set_text(std::string_view text);
  // Overwrites the text and every copy the field keeps of it (edit history, pre-edit, shown
  // lines) with zeros, then empties the field: for a field that held a secret.
  void wipe();
  const std::string& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  // The selected range [start, end) or none; the caret is at one of its ends.
  std::optional<std::pair<std::size_t, std::size_t>> selection() const;
  std::string selected_text() const;
  const std::string& preedit() const { return preedit_; }

  void set_focused(bool focused);
  bool focused() const { return focused_; }

  // Draws the field into `rect` and remembers the rectangle for pointer hits and accessibility.
  // A focused field reports its caret to the scene for the input method.
  void draw(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect);

  // Handles an event while focused (a press inside the field also when not focused places the
  // caret, but does not focus: focus is the owner's decision). Returns whether the event was
  // used.
  bool handle_event(const Event& event, EventContext& context);

  // The caret blinks for a while after focus or an edit, then stays on, so a field left alone
  // costs no frames. The owner passes redraw_after() on through Root::redraw_after.
  bool caret_visible(
      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;
  std::optional<std::chrono::milliseconds> redraw_after(
      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;

  AccessNode accessibility() const;
  // Focus, SetValue, InsertText, SelectAll, SetSelection. Focus sets the focus flag.
  bool perform_action(const SemanticAction& action);

  const Rect& last_rect() const { return rect_; }

  bool undo();
  bool redo();

 private:
  enum class EditKind { None, Typing, Deleting, Other };
  struct EditState {
    std::string text;
    std::size_t caret = 0;
    std::optional<std::size_t> anchor;
  };
  // One shown line of a multi-line field: its text range and caret stops (text offset, x from
  // the line's start).
  struct ShownLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::pair<std::size_t, double>> stops;
  };

  void record_edit(EditKind kind, std::string_view inserted = {});
  void draw_multiline(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect);
  // The shown lines of the last draw if the text is unchanged since, else the text's own lines.
  std::vector<ShownLine> current_lines() const;
  static std::size_t line_of(const std::vector<ShownLine>& lines, std::size_t offset);
  std::size_t vertical_move(std::size_t from, int lines) const;
  std::size_t caret_from_point(Point p) const;
  bool handle_event_inner(const Event& event, EventContext& context);
  void insert(std::string_view text, EditKind kind = EditKind::Other);
  void delete_range(std::size_t from, std::size_t to, EditKind kind = EditKind::Other);
  bool delete_selection();
  void move_caret(std::size_t to, bool extend);
  std::size_t word_left(std::size_t from) const;
  std::size_t word_right(std::size_t from) const;
  std::string filtered(std::string_view text) const;
  std::string display_text() const;
  std::size_t caret_from_x(double x) const;
  void restart_blink() { blink_start_ = std::chrono::steady_clock::now(); }

  std::string id_;
  InputKind kind_ = InputKind::Text;
  std::string placeholder_;
  std::string label_;
  double text_size_ = 13.0;
  std::size_t max_visible_lines_ = 0;  // 0: single-line

  std::string text_;
  std::size_t caret_ = 0;
  std::optional<std::size_t> anchor_;  // other end of the selection
  std::string preedit_;
  std::size_t preedit_cursor_ = 0;
  bool focused_ = false;
  bool read_only_ = false;
  std::chrono::steady_clock::time_point blink_start_{};

  // From the last draw: the rectangle, the horizontal scroll and the caret stops of the shown
  // text (byte offset in the text, x relative to the text start).
  Rect rect_;
  double scroll_x_ = 0;
  double text_x_ = 0;
  std::vector<std::pair<std::size_t, double>> stops_;
  // Multi-line fields: the shown lines, the first line in view, the text top and line height.
  std::vector<ShownLine> lines_;
  std::string lines_text_;
  std::size_t first_line_ = 0;
  // The caret the view last followed, and wheel lines not yet applied: a turned wheel moves the
  // view until the caret moves again.
  std::optional<std::size_t> followed_caret_;
  double wheel_lines_ = 0;
  double text_y_ = 0;
  double line_height_ = 0;

  std::vector<EditState> undo_;
  std::vector<EditState> redo_;
  EditKind last_edit_ = EditKind::None;
  std::size_t last_edit_caret_ = 0;
};

}  // namespace varo_ui
