#include "varo_ui/text_input.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "utf8.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace varo_ui {

namespace {

constexpr double kPadding = 10.0;
constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(530);
constexpr auto kBlinkFor = std::chrono::seconds(10);
constexpr const char* kMaskCharacter = "\u2022";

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
  if (pos >= text.size()) return text.size();
  std::size_t b = 0;
  while (true) {
    const std::size_t n = utf8::next(text, b);
    if (n > pos) return b;
    b = n;
  }
}

}  // namespace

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

void TextInput::set_text(std::string_view text) {
  text_.assign(text);
  caret_ = text_.size();
  anchor_.reset();
  preedit_.clear();
}

std::optional<std::pair<std::size_t, std::size_t>> TextInput::selection() const {
  if (!anchor_ || *anchor_ == caret_) return std::nullopt;
  return std::pair{std::min(*anchor_, caret_), std::max(*anchor_, caret_)};
}

std::string TextInput::selected_text() const {
  const auto sel = selection();
  return sel ? text_.substr(sel->first, sel->second - sel->first) : std::string{};
}

void TextInput::set_focused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  restart_blink();
  if (!focused_) {
    preedit_.clear();
    anchor_.reset();
  }
}

std::string TextInput::filtered(std::string_view text) const {
  if (kind_ != InputKind::Number) return std::string(text);
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ',') out += c;
  }
  return out;
}

void TextInput::insert(std::string_view raw) {
  const std::string text = filtered(raw);
  delete_selection();
  text_.insert(caret_, text);
  caret_ += text.size();
  anchor_.reset();
}

void TextInput::delete_range(std::size_t from, std::size_t to) {
  if (to <= from) return;
  text_.erase(from, to - from);
  caret_ = from;
  anchor_.reset();
}

bool TextInput::delete_selection() {
  const auto sel = selection();
  if (!sel) return false;
  delete_range(sel->first, sel->second);
  return true;
}

void TextInput::move_caret(std::size_t to, bool extend) {
  if (extend) {
    if (!anchor_) anchor_ = caret_;
  } else {
    anchor_.reset();
  }
  caret_ = to;
}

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
  const bool used = handle_event_inner(event, context);
  if (used) restart_blink();
  return used;
}

bool TextInput::handle_event_inner(const Event& event, EventContext& context) {
  if (const auto* press = std::get_if<PointerPressed>(&event)) {
    if (!rect_.contains(press->position) || press->button != PointerButton::Left) return false;
    const std::size_t at = caret_from_x(press->position.x);
    if (press->clicks >= 2) {
      anchor_ = word_left(at == text_.size() ? at : utf8::next(text_, at));
      caret_ = word_right(*anchor_);
    } else {
      move_caret(at, press->modifiers.shift);
    }
    return true;
  }
  if (!focused_) return false;

  if (const auto* committed = std::get_if<TextCommitted>(&event)) {
    preedit_.clear();
    insert(committed->text);
    return true;
  }
  if (const auto* preedit = std::get_if<PreeditChanged>(&event)) {
    preedit_ = preedit->text;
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
      move_caret(0, shift);
      return true;
    case Key::End:
      move_caret(text_.size(), shift);
      return true;
    case Key::Backspace:
      if (!delete_selection()) {
        delete_range(word ? word_left(caret_) : utf8::prev(text_, caret_), caret_);
      }
      return true;
    case Key::Delete:
      if (shift && !word) {  // Shift+Delete cuts, as on every desktop
        if (sel && kind_ != InputKind::Password) {
          context.clipboard.set_text(selected_text());
          delete_selection();
        }
        return true;
      }
      if (!delete_selection()) {
        const std::size_t end = word ? word_right(caret_) : utf8::next(text_, caret_);
        const std::size_t from = caret_;
        delete_range(from, end);
      }
      return true;
    case Key::Insert:
      if (shift)
        insert(context.clipboard.text());
      else if (word && sel && kind_ != InputKind::Password)
        context.clipboard.set_text(selected_text());
      return true;
    case Key::Character: {
      if (!key->modifiers.ctrl || key->modifiers.alt || key->modifiers.super) return false;
      switch (key->character) {
        case U'a':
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
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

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

void TextInput::draw(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect) {
  rect_ = rect;
  scene.fill_rounded_rect(rect, 6, theme.sidebar_background);
  scene.stroke_rounded_rect(rect, 6, focused_ ? theme.accent : theme.separator, 1.0);

  const double line_h = text.line_height(text_size_);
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
  node.value = kind_ == InputKind::Password ? std::string() : text_;
  node.description = placeholder_;
  node.focused = focused_;
  return node;
}

bool TextInput::caret_visible(std::chrono::steady_clock::time_point now) const {
  if (!focused_) return false;
  const auto elapsed = now - blink_start_;
  if (elapsed >= kBlinkFor || elapsed < elapsed.zero()) return true;
  return (elapsed / kBlinkHalfPeriod) % 2 == 0;
}

std::optional<std::chrono::milliseconds> TextInput::redraw_after(
    std::chrono::steady_clock::time_point now) const {
  if (!focused_) return std::nullopt;
  const auto elapsed = now - blink_start_;
  if (elapsed >= kBlinkFor || elapsed < elapsed.zero()) return std::nullopt;
  const auto into = elapsed % kBlinkHalfPeriod;
  return std::chrono::ceil<std::chrono::milliseconds>(kBlinkHalfPeriod - into);
}

bool TextInput::perform_action(const SemanticAction& action) {
  restart_blink();
  switch (action.kind) {
    case SemanticActionKind::Activate:
    case SemanticActionKind::Focus:
      set_focused(true);
      return true;
    case SemanticActionKind::SetValue:
      set_text(filtered(action.text));
      return true;
    case SemanticActionKind::InsertText:
      insert(action.text);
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
  return false;
}

}  // namespace varo_ui
