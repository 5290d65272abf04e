/*
 * Implements an editable text field, single-line or wrapped multi-line, with selection, undo and
 * redo, password masking, number filtering and input-method pre-edit. Every edit goes through
 * insert or delete_range, which record history before changing the text; keys, pointer presses,
 * the wheel and semantic actions end in those or in caret moves. Drawing stores the field
 * rectangle, text origin, caret stops and wrapped lines, which the next pointer hits, vertical
 * moves and line keys read. Offsets are byte offsets into text_, and caret steps use the utf8
 * helpers so they move by whole characters.
 */
#include "varo_ui/text_input.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "utf8.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace varo_ui {

namespace {

constexpr double kPadding = 10.0;
// The caret alternates 530 ms on and 530 ms off for ten seconds after a restart, then stays on.
constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(530);
constexpr auto kBlinkFor = std::chrono::seconds(10);
// Each masked character shows as this bullet, which is three bytes in UTF-8; the single-line
// drawing relies on that size when mapping offsets.
constexpr const char* kMaskCharacter = "\u2022";
constexpr double kLinePadding = 8.0;  // above and below the lines of a multi-line field
// Undo keeps at most 200 steps, dropping the oldest from the front.
constexpr std::size_t kUndoDepth = 200;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// A shown line in display offsets: [start, end) and caret stops with x from the line's start.
struct WrappedLine {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::pair<std::size_t, double>> stops;
};

// Splits `shown` at its line breaks and wraps each paragraph at `width`, after the last space
// that fits (or between characters when a word alone is wider than the field).
std::vector<WrappedLine> wrap_lines(TextRenderer& text, std::string_view shown, double size,
                                    double width) {
  std::vector<WrappedLine> lines;
  std::size_t paragraph = 0;
  while (true) {
    const std::size_t newline = shown.find('\n', paragraph);
    const std::size_t paragraph_end = newline == std::string_view::npos ? shown.size() : newline;
    const std::string_view body = shown.substr(paragraph, paragraph_end - paragraph);
    // Each stop is a byte offset in body with its x, and the last stop is taken as the paragraph's
    // end.
    const auto stops = text.caret_stops(body, size, kWeightRegular);
    std::size_t first = 0;  // index into stops of the line's start
    while (true) {
      std::size_t fit = first;
      while (fit + 1 < stops.size() && stops[fit + 1].second - stops[first].second <= width) ++fit;
      std::size_t last = stops.size() - 1;
      // When the rest does not fit, the line breaks after the last space between first and fit;
      // with no space it breaks at fit, but at least one character past first, so each line makes
      // progress. With "ab cd" and room for "ab c", the line is "ab " and the next starts at "cd".
      if (fit < last) {
        last = std::max(fit, first + 1);
        for (std::size_t k = fit; k > first; --k) {
          if (body[stops[k].first - 1] == ' ') {
            last = k;
            break;
          }
        }
      }
      // Offsets are shifted by paragraph so they index shown, and x values are made relative to
      // the line's start.
      WrappedLine line{paragraph + stops[first].first, paragraph + stops[last].first, {}};
      for (std::size_t k = first; k <= last; ++k) {
        line.stops.emplace_back(paragraph + stops[k].first, stops[k].second - stops[first].second);
      }
      lines.push_back(std::move(line));
      if (last + 1 >= stops.size()) break;
      // The next line starts at the break stop, so a wrapped line's end equals the next line's
      // start; lines split at a newline differ by the newline byte instead, which is how line_of
      // tells the two apart.
      first = last;
    }
    if (newline == std::string_view::npos) break;
    paragraph = newline + 1;
  }
  return lines;
}

// Every byte of 0x80 or above counts, so non-ASCII characters always join words.
bool is_word_byte(unsigned char c) {
  return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

std::size_t count_characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = utf8::next(text, pos)) ++n;
  return n;
}

// Byte offset of character number `index` (text.size() past the end).
std::size_t offset_of_character(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < index && pos < text.size(); ++i) pos = utf8::next(text, pos);
  return pos;
}

// The nearest character boundary at or before `pos`.
std::size_t boundary_at_or_before(std::string_view text, std::size_t pos) {
  // Offsets at or past the end give the text's size; otherwise the walk starts from the beginning
  // of the text.
  if (pos >= text.size()) return text.size();
  std::size_t b = 0;
  while (true) {
    const std::size_t n = utf8::next(text, b);
    if (n > pos) return b;
    b = n;
  }
}

}  // namespace

// A process-wide atomic counter gives each call a new id, starting at "varo.input.1", without
// collisions across threads.
TextInput TextInput::local() {
  static std::atomic<unsigned> counter{0};
  TextInput input;
  input.id_ = fmt::format("varo.input.{}", ++counter);
  return input;
}

TextInput& TextInput::with_id(std::string id) {
  id_ = std::move(id);
  return *this;
}

TextInput& TextInput::with_kind(int kind) {
  // Integers outside 0–6 become Text rather than an out-of-range enum value.
  kind_ = (kind >= 0 && kind <= 6) ? static_cast<InputKind>(kind) : InputKind::Text;
  return *this;
}

TextInput& TextInput::with_kind(InputKind kind) {
  kind_ = kind;
  return *this;
}

TextInput& TextInput::with_placeholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  return *this;
}

TextInput& TextInput::with_label(std::string label) {
  label_ = std::move(label);
  return *this;
}

TextInput& TextInput::with_text_size(double size) {
  text_size_ = size;
  return *this;
}

TextInput& TextInput::with_multiline(std::size_t max_visible_lines) {
  max_visible_lines_ = max_visible_lines;
  return *this;
}

// A single-line field asks for one line plus padding. A multi-line one wraps its display text at
// the width minus side padding and asks for that many lines, clamped to 1..max_visible_lines_:
// line height 20 and 7 wrapped lines with a maximum of 5 give 5 × 20 + 16 = 116.
double TextInput::preferred_height(TextRenderer& text, double width) const {
  const double line_h = text.line_height(text_size_);
  if (!multiline()) return line_h + 2 * kLinePadding;
  const std::size_t count =
      wrap_lines(text, display_text(), text_size_, std::max(0.0, width - 2 * kPadding)).size();
  return static_cast<double>(std::clamp<std::size_t>(count, 1, max_visible_lines_)) * line_h +
         2 * kLinePadding;
}

// Replacing the text puts the caret at the end and forgets the selection, pre-edit and history, so
// it cannot be undone.
void TextInput::set_text(std::string_view text) {
  text_.assign(text);
  caret_ = text_.size();
  anchor_.reset();
  preedit_.clear();
  undo_.clear();
  redo_.clear();
  last_edit_ = EditKind::None;
}

// Overwrites every buffer that holds entered text, namely the current text, pre-edit, the cached
// line text and every undo and redo snapshot, then resets the field.
void TextInput::wipe() {
  const auto zero = [](std::string& s) {
    // The whole buffer, old characters past the end included; explicit_bzero because a plain
    // memset before the string is dropped may be optimised away.
    s.resize(s.capacity());
    explicit_bzero(s.data(), s.size());
    s.clear();
  };
  zero(text_);
  zero(preedit_);
  zero(lines_text_);
  for (auto& state : undo_) zero(state.text);
  for (auto& state : redo_) zero(state.text);
  set_text("");
  lines_.clear();
  stops_.clear();
}

void TextInput::record_edit(EditKind kind, std::string_view inserted) {
  // Runs of typing (up to the next word) and of deleting stay one step of the history.
  const bool continues = kind != EditKind::Other && kind == last_edit_ &&
                         caret_ == last_edit_caret_ && !selection() &&
                         !(kind == EditKind::Typing && !inserted.empty() && is_space(inserted[0]) &&
                           caret_ > 0 && !is_space(text_[caret_ - 1]));
  // A new step stores the text, caret and anchor from before the change. Typing "hi there" makes
  // 'h' a step and joins 'i' to it; the space after 'i' starts a new step, so one undo removes "
  // there". A moved caret or a selection also starts a new step.
  if (!continues) {
    undo_.push_back({text_, caret_, anchor_});
    if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  }
  // Any new edit discards the redo history.
  redo_.clear();
  last_edit_ = kind;
}

// The current state moves to redo and the latest snapshot returns; clearing last_edit_ makes the
// next typing a fresh step.
bool TextInput::undo() {
  if (read_only_ || undo_.empty()) return false;
  redo_.push_back({text_, caret_, anchor_});
  text_ = std::move(undo_.back().text);
  caret_ = undo_.back().caret;
  anchor_ = undo_.back().anchor;
  undo_.pop_back();
  last_edit_ = EditKind::None;
  return true;
}

bool TextInput::redo() {
  if (read_only_ || redo_.empty()) return false;
  undo_.push_back({text_, caret_, anchor_});
  text_ = std::move(redo_.back().text);
  caret_ = redo_.back().caret;
  anchor_ = redo_.back().anchor;
  redo_.pop_back();
  last_edit_ = EditKind::None;
  return true;
}

std::optional<std::pair<std::size_t, std::size_t>> TextInput::selection() const {
  // An anchor equal to the caret is no selection, and the pair is ordered low then high.
  if (!anchor_ || *anchor_ == caret_) return std::nullopt;
  return std::pair{std::min(*anchor_, caret_), std::max(*anchor_, caret_)};
}

std::string TextInput::selected_text() const {
  const auto sel = selection();
  return sel ? text_.substr(sel->first, sel->second - sel->first) : std::string{};
}

// Losing focus drops the pre-edit and the selection.
void TextInput::set_focused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  restart_blink();
  if (!focused_) {
    preedit_.clear();
    anchor_.reset();
  }
}

// Number fields keep only digits and "+-.,", and other kinds pass text through: "1 234,5 kg" gives
// "1234,5".
std::string TextInput::filtered(std::string_view text) const {
  if (kind_ != InputKind::Number) return std::string(text);
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ',') out += c;
  }
  return out;
}

TextInput& TextInput::with_read_only() {
  read_only_ = true;
  return *this;
}

void TextInput::insert(std::string_view raw, EditKind kind) {
  if (read_only_) return;
  const std::string text = filtered(raw);
  // Text that filters to nothing is ignored unless there is a selection, in which case the insert
  // just deletes the selection.
  if (text.empty() && !selection()) return;
  // History is recorded before the change so the snapshot holds the old text.
  record_edit(kind, text);
  if (const auto sel = selection()) {
    text_.erase(sel->first, sel->second - sel->first);
    caret_ = sel->first;
  }
  text_.insert(caret_, text);
  caret_ += text.size();
  anchor_.reset();
  // record_edit compares this with the caret at the next edit to decide whether a run continues.
  last_edit_caret_ = caret_;
}

// An empty or reversed range does nothing and records no history.
void TextInput::delete_range(std::size_t from, std::size_t to, EditKind kind) {
  if (read_only_ || to <= from) return;
  record_edit(kind);
  text_.erase(from, to - from);
  caret_ = from;
  anchor_.reset();
  last_edit_caret_ = caret_;
}

bool TextInput::delete_selection() {
  const auto sel = selection();
  if (!sel) return false;
  delete_range(sel->first, sel->second);
  return true;
}

// Extending sets the anchor at the old caret only when there is none, so repeated extends grow
// from the same anchor; any real move ends a typing or deleting run.
void TextInput::move_caret(std::size_t to, bool extend) {
  if (extend) {
    if (!anchor_) anchor_ = caret_;
  } else {
    anchor_.reset();
  }
  if (to != caret_) last_edit_ = EditKind::None;
  caret_ = to;
}

// Skips non-word characters leftward, then the word itself, landing at its start: from the end of
// "foo  bar" it stops before "bar", and from the end of "foo " it goes to 0.
std::size_t TextInput::word_left(std::size_t from) const {
  std::size_t pos = from;
  while (pos > 0) {
    const std::size_t p = utf8::prev(text_, pos);
    if (is_word_byte(static_cast<unsigned char>(text_[p]))) break;
    pos = p;
  }
  while (pos > 0) {
    const std::size_t p = utf8::prev(text_, pos);
    if (!is_word_byte(static_cast<unsigned char>(text_[p]))) break;
    pos = p;
  }
  return pos;
}

// The mirror of word_left: skips non-word characters, then the word, ending just past it.
std::size_t TextInput::word_right(std::size_t from) const {
  std::size_t pos = from;
  while (pos < text_.size() && !is_word_byte(static_cast<unsigned char>(text_[pos]))) {
    pos = utf8::next(text_, pos);
  }
  while (pos < text_.size() && is_word_byte(static_cast<unsigned char>(text_[pos]))) {
    pos = utf8::next(text_, pos);
  }
  return pos;
}

bool TextInput::handle_event(const Event& event, EventContext& context) {
  // A consumed event restarts the blink so the caret shows steadily while the user acts.
  const bool used = handle_event_inner(event, context);
  if (used) restart_blink();
  return used;
}

bool TextInput::handle_event_inner(const Event& event, EventContext& context) {
  if (const auto* wheel = std::get_if<WheelScrolled>(&event)) {
    // The wheel is only stored here; draw_multiline applies whole lines and keeps the fraction.
    if (!multiline() || !rect_.contains(wheel->position)) return false;
    // A notch moves three lines, as lists do; a touchpad's pixels move as far as they went.
    wheel_lines_ +=
        wheel->unit == WheelUnit::Lines ? 3 * wheel->dy : wheel->dy / std::max(line_height_, 1.0);
    return true;
  }
  if (const auto* press = std::get_if<PointerPressed>(&event)) {
    // Presses are taken before the focus check, so a left press inside the field places the caret
    // even while it is unfocused.
    if (!rect_.contains(press->position) || press->button != PointerButton::Left) return false;
    const std::size_t at =
        multiline() ? caret_from_point(press->position) : caret_from_x(press->position.x);
    if (press->clicks >= 2) {
      // A double click selects the word under the press. Starting word_left one character past the
      // hit lets a press on a word's first character still find that word's start instead of the
      // previous word's.
      anchor_ = word_left(at == text_.size() ? at : utf8::next(text_, at));
      caret_ = word_right(*anchor_);
    } else {
      move_caret(at, press->modifiers.shift);
    }
    return true;
  }
  // Text and key events below apply only to a focused field.
  if (!focused_) return false;

  if (const auto* committed = std::get_if<TextCommitted>(&event)) {
    preedit_.clear();
    insert(committed->text, EditKind::Typing);
    return true;
  }
  if (const auto* preedit = std::get_if<PreeditChanged>(&event)) {
    // A read-only field consumes pre-edit without showing it.
    if (read_only_) return true;
    preedit_ = preedit->text;
    // The pre-edit cursor is clamped to the pre-edit's byte length.
    preedit_cursor_ = std::min(preedit->cursor, preedit_.size());
    return true;
  }
  const auto* key = std::get_if<KeyPressed>(&event);
  if (key == nullptr) return false;
  // While an input method composes, it owns the keys.
  if (!preedit_.empty()) return true;

  const bool shift = key->modifiers.shift;
  const bool word = key->modifiers.ctrl;
  const auto sel = selection();
  switch (key->key) {
    case Key::Left:
      // With a selection and no Shift, Left collapses to the selection's start instead of moving;
      // Ctrl moves by word.
      if (sel && !shift)
        move_caret(sel->first, false);
      else
        move_caret(word ? word_left(caret_) : utf8::prev(text_, caret_), shift);
      return true;
    case Key::Right:
      if (sel && !shift)
        move_caret(sel->second, false);
      else
        move_caret(word ? word_right(caret_) : utf8::next(text_, caret_), shift);
      return true;
    case Key::Home:
    case Key::End: {
      const bool home = key->key == Key::Home;
      std::size_t to = home ? 0 : text_.size();
      // In a multi-line field, Home and End go to the start or end of the shown line, while with
      // Ctrl they go to the ends of the whole text.
      if (multiline() && !word) {
        const auto lines = current_lines();
        const auto& line = lines[line_of(lines, caret_)];
        to = home ? line.start : line.end;
      }
      move_caret(to, shift);
      return true;
    }
    case Key::Up:
    case Key::Down:
      // Up and Down are left to the owner in single-line fields and when Ctrl is held.
      if (!multiline() || word) return false;
      move_caret(vertical_move(caret_, key->key == Key::Up ? -1 : 1), shift);
      return true;
    case Key::Enter:
      // Shift+Enter breaks the line; Enter alone or with Ctrl belongs to the owner.
      if (!multiline() || !shift || word) return false;
      insert("\n");
      return true;
    case Key::Backspace:
      if (!delete_selection()) {
        // Ctrl+Backspace deletes back to the previous word start as a step of its own; plain
        // Backspace deletes one character and joins a run of deletes.
        delete_range(word ? word_left(caret_) : utf8::prev(text_, caret_), caret_,
                     word ? EditKind::Other : EditKind::Deleting);
      }
      return true;
    case Key::Delete:
      if (shift && !word) {  // Shift+Delete cuts, as on every desktop
        // Password fields never put text on the clipboard, so there the cut does nothing, though
        // the key is still consumed.
        if (sel && kind_ != InputKind::Password) {
          context.clipboard.set_text(selected_text());
          delete_selection();
        }
        return true;
      }
      if (!delete_selection()) {
        // Deletes forward by one character, or with Ctrl to the end of the next word.
        const std::size_t end = word ? word_right(caret_) : utf8::next(text_, caret_);
        const std::size_t from = caret_;
        delete_range(from, end, word ? EditKind::Other : EditKind::Deleting);
      }
      return true;
    case Key::Insert:
      // Shift+Insert pastes and Ctrl+Insert copies; a paste goes through insert, so filtering and
      // the read-only check apply to it.
      if (shift)
        insert(context.clipboard.text());
      else if (word && sel && kind_ != InputKind::Password)
        context.clipboard.set_text(selected_text());
      return true;
    case Key::Character: {
      // Only Ctrl shortcuts without Alt or Super are handled here, with Shift allowed, which gives
      // Ctrl+Shift+Z redo; text is inserted only from TextCommitted events.
      if (!key->modifiers.ctrl || key->modifiers.alt || key->modifiers.super) return false;
      switch (key->character) {
        case U'a':
          // Select all sets the anchor at 0 and the caret at the end, with no history step.
          anchor_ = 0;
          caret_ = text_.size();
          return true;
        case U'c':
          if (sel && kind_ != InputKind::Password) context.clipboard.set_text(selected_text());
          return true;
        case U'x':
          if (sel && kind_ != InputKind::Password) {
            context.clipboard.set_text(selected_text());
            delete_selection();
          }
          return true;
        case U'v':
          insert(context.clipboard.text());
          return true;
        case U'z':
        // Both cases are matched since Shift may report an upper-case character.
        case U'Z':
          if (shift)
            redo();
          else
            undo();
          return true;
        case U'y':
        case U'Y':
          redo();
          return true;
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

// Returns the lines cached by the last multi-line draw while the text is unchanged. Otherwise it
// splits only at newlines and gives each character its column number as x, so positions count
// characters rather than pixels until the next draw: "ab\nc" gives [0,2) with stops
// (0,0)(1,1)(2,2) and [3,4) with (3,0)(4,1).
std::vector<TextInput::ShownLine> TextInput::current_lines() const {
  if (!lines_.empty() && lines_text_ == text_) return lines_;
  std::vector<ShownLine> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t newline = text_.find('\n', start);
    const std::size_t end = newline == std::string::npos ? text_.size() : newline;
    ShownLine line{start, end, {}};
    double column = 0;
    for (std::size_t pos = start;; pos = utf8::next(text_, pos)) {
      line.stops.emplace_back(pos, column++);
      if (pos >= end) break;
    }
    lines.push_back(std::move(line));
    if (newline == std::string::npos) break;
    start = newline + 1;
  }
  return lines;
}

// The line showing the caret at `offset`: at a wrap the caret starts the next line.
std::size_t TextInput::line_of(const std::vector<ShownLine>& lines, std::size_t offset) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool wraps_here = i + 1 < lines.size() && lines[i + 1].start == lines[i].end;
    // With lines [0,5) and [5,9) from a wrap, offset 5 belongs to the second line; had the first
    // line ended at a newline, with the next starting at 6, offset 5 would be the first line's
    // end. Offsets past all lines go to the last line.
    if (offset >= lines[i].start &&
        (offset < lines[i].end || (offset == lines[i].end && !wraps_here)))
      return i;
  }
  return lines.empty() ? 0 : lines.size() - 1;
}

// Keeps the horizontal position: it takes the x of the first stop at or past `from` and picks the
// nearest stop on the line above or below. Up from the first line goes to 0, and down from the
// last goes to the end of the text.
std::size_t TextInput::vertical_move(std::size_t from, int step) const {
  const auto lines = current_lines();
  const std::size_t index = line_of(lines, from);
  if (step < 0 && index == 0) return 0;
  if (step > 0 && index + 1 >= lines.size()) return text_.size();
  double x = 0;
  for (const auto& [offset, sx] : lines[index].stops) {
    if (offset >= from) {
      x = sx;
      break;
    }
  }
  const auto& target = lines[step < 0 ? index - 1 : index + 1];
  // The target's start is the first candidate, at distance |x| since the start's x is 0.
  std::size_t best = target.start;
  double best_distance = std::abs(x);
  for (const auto& [offset, sx] : target.stops) {
    const double d = std::abs(sx - x);
    // The end of a wrapped line is the next line's start: stay on the target line.
    const bool wraps =
        offset == target.end && &target != &lines.back() && (&target + 1)->start == target.end;
    if (d < best_distance && !wraps) {
      best = offset;
      best_distance = d;
    }
  }
  return best;
}

std::size_t TextInput::caret_from_point(Point p) const {
  const auto lines = current_lines();
  // With no lines or no usable line height, the caret goes to the end.
  if (lines.empty() || line_height_ <= 0) return text_.size();
  const double row = std::floor((p.y - text_y_) / line_height_);
  const std::size_t index =
      std::min(lines.size() - 1, first_line_ + static_cast<std::size_t>(std::max(0.0, row)));
  const auto& line = lines[index];
  const double local = p.x - text_x_;
  std::size_t best = line.start;
  double best_distance = std::abs(local);
  for (const auto& [offset, sx] : line.stops) {
    const double d = std::abs(local - sx);
    const bool wraps =
        offset == line.end && index + 1 < lines.size() && lines[index + 1].start == line.end;
    if (d < best_distance && !wraps) {
      best = offset;
      best_distance = d;
    }
  }
  return best;
}

// The pre-edit is spliced in at the caret. Password fields show one bullet per character, with the
// pre-edit inserted unmasked at the caret.
std::string TextInput::display_text() const {
  if (kind_ != InputKind::Password) {
    if (preedit_.empty()) return text_;
    std::string shown = text_.substr(0, caret_);
    shown += preedit_;
    shown += text_.substr(caret_);
    return shown;
  }
  std::string shown;
  const std::size_t before = count_characters(std::string_view(text_).substr(0, caret_));
  const std::size_t total = count_characters(text_);
  for (std::size_t i = 0; i < before; ++i) shown += kMaskCharacter;
  shown += preedit_;
  for (std::size_t i = before; i < total; ++i) shown += kMaskCharacter;
  return shown;
}

// Uses the stops from the last single-line draw, undoing the text origin and horizontal scroll,
// and picks the stop with the nearest x; on a tie the earlier stop is kept.
std::size_t TextInput::caret_from_x(double x) const {
  if (stops_.empty()) return text_.size();
  const double local = x - text_x_ + scroll_x_;
  std::size_t best = stops_.front().first;
  double best_distance = std::abs(local - stops_.front().second);
  for (const auto& [offset, sx] : stops_) {
    const double d = std::abs(local - sx);
    if (d < best_distance) {
      best = offset;
      best_distance = d;
    }
  }
  return best;
}

// Wraps the display text with its pre-edit and rebuilds lines_ in text offsets for later caret
// work. It scrolls to keep the caret's line in view, then draws the selection, text, pre-edit
// underline, scroll thumb and caret inside a clip.
void TextInput::draw_multiline(Scene& scene, TextRenderer& text, const Theme& theme,
                               const Rect& rect) {
  line_height_ = text.line_height(text_size_);
  text_x_ = rect.x0 + kPadding;
  text_y_ = rect.y0 + kLinePadding;
  const double available = std::max(0.0, rect.width() - 2 * kPadding);
  const std::string shown = display_text();
  const auto wrapped = wrap_lines(text, shown, text_size_, available);

  // Display offsets past the caret shift by the pre-edit; inside it they map to the caret.
  const std::size_t preedit_end = caret_ + preedit_.size();
  // With the caret at 4 and a 3-byte pre-edit, display offsets up to 4 stay the same, 5 and 6 have
  // no text offset, and 7 onward map to 4 onward.
  auto to_text = [&](std::size_t d) -> std::optional<std::size_t> {
    if (d <= caret_) return d;
    if (d >= preedit_end) return d - preedit_.size();
    return std::nullopt;
  };
  lines_.clear();
  for (const auto& w : wrapped) {
    ShownLine line;
    for (const auto& [d, x] : w.stops) {
      if (auto t = to_text(d)) line.stops.emplace_back(*t, x);
    }
    // A line made only of pre-edit keeps a stop at the caret, so it still has a start and an end.
    if (line.stops.empty()) line.stops.emplace_back(caret_, 0.0);
    line.start = line.stops.front().first;
    line.end = line.stops.back().first;
    lines_.push_back(std::move(line));
  }
  // current_lines reuses lines_ only while text_ still equals this copy.
  lines_text_ = text_;

  // The caret's shown line and x (inside the pre-edit while composing).
  const std::size_t caret_display = preedit_.empty() ? caret_ : caret_ + preedit_cursor_;
  std::size_t caret_line = 0;
  double caret_x = 0;
  for (std::size_t i = 0; i < wrapped.size(); ++i) {
    const bool wraps_here = i + 1 < wrapped.size() && wrapped[i + 1].start == wrapped[i].end;
    if (caret_display >= wrapped[i].start &&
        (caret_display < wrapped[i].end || (caret_display == wrapped[i].end && !wraps_here))) {
      caret_line = i;
      for (const auto& [d, x] : wrapped[i].stops) {
        if (d >= caret_display) {
          caret_x = x;
          break;
        }
      }
      break;
    }
  }

  // Scroll by whole lines so the caret's line stays in view.
  const std::size_t visible = std::max<std::size_t>(
      1, static_cast<std::size_t>((rect.height() - 2 * kLinePadding) / line_height_ + 0.01));
  // The view follows the caret only when the caret has moved since the last draw, so wheel
  // scrolling is not undone on every frame.
  if (followed_caret_ != caret_) {
    if (caret_line < first_line_) first_line_ = caret_line;
    if (caret_line >= first_line_ + visible) first_line_ = caret_line + 1 - visible;
    followed_caret_ = caret_;
  }
  // Whole lines of wheel movement are applied and the fraction carries over, truncated toward
  // zero: -2.5 scrolls up 2 and keeps -0.5.
  if (const auto whole = static_cast<long>(wheel_lines_); whole != 0) {
    first_line_ = static_cast<std::size_t>(std::max(0L, static_cast<long>(first_line_) + whole));
    wheel_lines_ -= static_cast<double>(whole);
  }
  first_line_ = std::min(first_line_, wrapped.size() > visible ? wrapped.size() - visible : 0);

  scene.push_clip(rect.inset(1));
  if (shown.empty()) {
    // The placeholder wraps like the text, so a long hint stays readable.
    text.draw_text_wrapped(scene, placeholder_, text_size_, theme.disabled_text, {text_x_, text_y_},
                           available, kWeightRegular);
  }
  const auto sel = selection();
  // The x of the first stop at or past d, or the line's end x past its last stop.
  auto x_at = [](const WrappedLine& w, std::size_t d) {
    for (const auto& [offset, x] : w.stops) {
      if (offset >= d) return x;
    }
    return w.stops.back().second;
  };
  for (std::size_t i = first_line_; i < wrapped.size() && i < first_line_ + visible; ++i) {
    const auto& w = wrapped[i];
    const double y = text_y_ + static_cast<double>(i - first_line_) * line_height_;
    // The highlight shows only when focused and not composing, and a selection that merely starts
    // at the end of a non-empty line is not drawn on that line.
    if (sel && focused_ && preedit_.empty() && sel->first <= w.end && sel->second >= w.start &&
        !(sel->first == w.end && w.end != w.start)) {
      const double from = x_at(w, std::max(sel->first, w.start));
      // A selected line break shows as a little room past the line's end.
      const double to = sel->second > w.end ? w.stops.back().second + 5 : x_at(w, sel->second);
      scene.fill_rect({text_x_ + from, y, text_x_ + to, y + line_height_},
                      theme.accent.with_alpha(0.35));
    }
    text.draw_text(scene, std::string_view(shown).substr(w.start, w.end - w.start), text_size_,
                   theme.primary_text, {text_x_, y});
    // Underlines the part of the pre-edit that falls on this line.
    if (!preedit_.empty() && caret_ < w.end && preedit_end > w.start) {
      scene.hline(text_x_ + x_at(w, std::max(caret_, w.start)),
                  text_x_ + x_at(w, std::min(preedit_end, w.end)), y + line_height_ - 1,
                  theme.primary_text);
    }
  }
  if (wrapped.size() > visible) {
    // Where the shown lines sit in the whole text.
    const double track = rect.height() - 8;
    const double thumb = track * static_cast<double>(visible) / static_cast<double>(wrapped.size());
    const double top = rect.y0 + 4 +
                       (track - thumb) * static_cast<double>(first_line_) /
                           static_cast<double>(wrapped.size() - visible);
    scene.fill_rounded_rect({rect.x1 - 5, top, rect.x1 - 3, top + thumb}, 1,
                            theme.secondary_text.with_alpha(0.5));
  }
  if (focused_) {
    const double cx = text_x_ + caret_x;
    const double cy = text_y_ + static_cast<double>(caret_line - first_line_) * line_height_;
    if (caret_visible()) scene.fill_rect({cx, cy, cx + 1.5, cy + line_height_}, theme.primary_text);
    // The input-method area is reported even while the blink hides the caret, so it keeps
    // following the caret.
    scene.set_text_input_area({cx, cy, cx + 1.5, cy + line_height_});
  }
  scene.pop_clip();
}

void TextInput::draw(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect) {
  // Stored for the pointer hit tests and the accessibility node.
  rect_ = rect;
  if (multiline()) {
    scene.fill_rounded_rect(rect, 6, theme.sidebar_background);
    scene.stroke_rounded_rect(rect, 6, focused_ ? theme.accent : theme.separator, 1.0);
    draw_multiline(scene, text, theme, rect);
    return;
  }
  scene.fill_rounded_rect(rect, 6, theme.sidebar_background);
  scene.stroke_rounded_rect(rect, 6, focused_ ? theme.accent : theme.separator, 1.0);

  const double line_h = text.line_height(text_size_);
  // Fields up to 44 tall centre the text vertically; taller ones place it 8 below the top.
  const double y = rect.height() <= 44 ? rect.y0 + (rect.height() - line_h) / 2 : rect.y0 + 8;
  text_x_ = rect.x0 + kPadding;
  const double available = std::max(0.0, rect.width() - 2 * kPadding);

  const std::string shown = display_text();
  const auto display_stops = text.caret_stops(shown, text_size_, kWeightRegular);

  // Map display offsets back to text offsets; offsets inside the pre-edit map to the caret.
  const std::size_t shown_caret =
      kind_ == InputKind::Password ? count_characters(std::string_view(text_).substr(0, caret_)) * 3
                                   : caret_;
  const std::size_t preedit_end = shown_caret + preedit_.size();
  auto to_text = [&](std::size_t d) -> std::optional<std::size_t> {
    std::size_t t;
    if (d <= shown_caret)
      t = d;
    else if (d >= preedit_end)
      t = d - preedit_.size();
    else
      return std::nullopt;
    // A bullet offset maps back by dividing by 3 for the character number and finding that
    // character's byte offset in text_.
    if (kind_ == InputKind::Password) return offset_of_character(text_, t / 3);
    return t;
  };
  auto x_of_display = [&](std::size_t d) {
    for (const auto& [offset, x] : display_stops) {
      if (offset >= d) return x;
    }
    return display_stops.back().second;
  };
  stops_.clear();
  for (const auto& [d, x] : display_stops) {
    if (auto t = to_text(d)) stops_.emplace_back(*t, x);
  }

  // Keep the caret (inside the pre-edit while composing) in view.
  const double caret_x =
      x_of_display(preedit_.empty() ? shown_caret : shown_caret + preedit_cursor_);
  if (caret_x - scroll_x_ > available) scroll_x_ = caret_x - available;
  if (caret_x - scroll_x_ < 0) scroll_x_ = caret_x;
  const double content_w = display_stops.back().second;
  scroll_x_ = std::clamp(scroll_x_, 0.0, std::max(0.0, content_w - available + 1));
  if (content_w <= available) scroll_x_ = 0;

  scene.push_clip(rect.inset(1));
  const double origin = text_x_ - scroll_x_;
  if (shown.empty()) {
    text.draw_text(scene, placeholder_, text_size_, theme.disabled_text, {text_x_, y});
  } else {
    if (const auto sel = selection(); sel && focused_ && preedit_.empty()) {
      // Turns selection ends into display offsets, counting bullets in password fields.
      auto shown_offset = [&](std::size_t t) {
        return kind_ == InputKind::Password
                   ? count_characters(std::string_view(text_).substr(0, t)) * 3
                   : t;
      };
      scene.fill_rect({origin + x_of_display(shown_offset(sel->first)), y,
                       origin + x_of_display(shown_offset(sel->second)), y + line_h},
                      theme.accent.with_alpha(0.35));
    }
    text.draw_text(scene, shown, text_size_, theme.primary_text, {origin, y});
    if (!preedit_.empty()) {
      scene.hline(origin + x_of_display(shown_caret), origin + x_of_display(preedit_end),
                  y + line_h - 1, theme.primary_text);
    }
  }
  if (focused_) {
    const double cx = origin + caret_x;
    if (caret_visible()) scene.fill_rect({cx, y, cx + 1.5, y + line_h}, theme.primary_text);
    scene.set_text_input_area({cx, y, cx + 1.5, y + line_h});
  }
  scene.pop_clip();
}

AccessNode TextInput::accessibility() const {
  AccessNode node = AccessNode::make(id_, AccessRole::TextInput, label_, rect_);
  // A password's text never reaches the accessibility value, and the placeholder goes into the
  // description.
  node.value = kind_ == InputKind::Password ? std::string() : text_;
  node.description = placeholder_;
  node.focused = focused_;
  return node;
}

// On for the first half-period after a blink restart and alternating every 530 ms, then always on
// after ten seconds; a time before the restart counts as on. At 1100 ms, 1100 / 530 is 2, which is
// even, so the caret shows.
bool TextInput::caret_visible(std::chrono::steady_clock::time_point now) const {
  if (!focused_) return false;
  const auto elapsed = now - blink_start_;
  if (elapsed >= kBlinkFor || elapsed < elapsed.zero()) return true;
  return (elapsed / kBlinkHalfPeriod) % 2 == 0;
}

// The time until the next on/off flip, rounded up to whole milliseconds; nothing once unfocused or
// after blinking stops, so an idle field needs no timer. At 700 ms elapsed it is 530 − 170 = 360
// ms.
std::optional<std::chrono::milliseconds> TextInput::redraw_after(
    std::chrono::steady_clock::time_point now) const {
  if (!focused_) return std::nullopt;
  const auto elapsed = now - blink_start_;
  if (elapsed >= kBlinkFor || elapsed < elapsed.zero()) return std::nullopt;
  const auto into = elapsed % kBlinkHalfPeriod;
  return std::chrono::ceil<std::chrono::milliseconds>(kBlinkHalfPeriod - into);
}

// SetValue replaces the text through the number filter and clears history, while InsertText is an
// ordinary undoable edit. SetSelection clamps both ends into the text and back to character
// boundaries, with the anchor at start and the caret at end, so start past end makes a backward
// selection. Selection and focus actions also work on read-only fields.
bool TextInput::perform_action(const SemanticAction& action) {
  restart_blink();
  switch (action.kind) {
    case SemanticActionKind::Activate:
    case SemanticActionKind::Focus:
      set_focused(true);
      return true;
    case SemanticActionKind::SetValue:
      if (read_only_) return false;
      set_text(filtered(action.text));
      return true;
    case SemanticActionKind::InsertText:
      if (read_only_) return false;
      insert(action.text, EditKind::Other);
      return true;
    case SemanticActionKind::SelectAll:
      anchor_ = 0;
      caret_ = text_.size();
      return true;
    case SemanticActionKind::SetSelection: {
      const std::size_t start = boundary_at_or_before(text_, std::min(action.start, text_.size()));
      const std::size_t end = boundary_at_or_before(text_, std::min(action.end, text_.size()));
      anchor_ = start;
      caret_ = end;
      return true;
    }
  }
  // Action kinds not handled in the switch return false.
  return false;
}

}  // namespace varo_ui
