#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "varo_ui/geometry.hpp"

// Input events as the root object receives them. Every position and distance is in logical
// pixels: the window has already divided device coordinates by its scale factor.
namespace varo_ui {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool super = false;

  bool any_command() const { return ctrl || alt || super; }
};

enum class PointerButton { Left, Middle, Right, Other };

enum class Key {
  Unknown,
  Character,  // a printable key; see KeyPressed::character
  Enter,
  Escape,
  Tab,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct PointerMoved {
  Point position{};
};

struct PointerPressed {
  Point position{};
  PointerButton button = PointerButton::Left;
  int clicks = 1;  // 2 for a double click
  Modifiers modifiers{};
  // When it happened, on the event source's clock, and how close a second press must follow to
  // count as a double click there.
  std::chrono::milliseconds time{0};
  std::chrono::milliseconds double_click_interval{500};
};

struct PointerReleased {
  Point position{};
  PointerButton button = PointerButton::Left;
  Modifiers modifiers{};
};

// The pointer left the window.
struct PointerLeft {};

enum class WheelUnit { Lines, Pixels };

// dx > 0 scrolls towards the right, dy > 0 towards the end of the content (down).
struct WheelScrolled {
  Point position;  // pointer position when the wheel turned
  double dx = 0;
  double dy = 0;
  WheelUnit unit = WheelUnit::Lines;
};

// Printable keys arrive both as KeyPressed (character = the key's unshifted character, such as
// 'd' or '1') and, when text input is active, as TextCommitted with the produced text. Text
// fields take the text from TextCommitted only.
struct KeyPressed {
  Key key = Key::Unknown;
  char32_t character = 0;
  Modifiers modifiers{};
  bool repeat = false;
};

struct KeyReleased {
  Key key = Key::Unknown;
  char32_t character = 0;
  Modifiers modifiers{};
};

// Text produced by the keyboard or an input method, ready to insert.
struct TextCommitted {
  std::string text;
};

// The input method's composition in progress; empty text ends it. `cursor` is a byte offset
// into `text`.
struct PreeditChanged {
  std::string text;
  std::size_t cursor = 0;
};

struct WindowResized {
  Size size;
  double scale = 1.0;
};

struct WindowFocusChanged {
  bool focused = false;
};

using Event = std::variant<PointerMoved, PointerPressed, PointerReleased, PointerLeft,
                           WheelScrolled, KeyPressed, KeyReleased, TextCommitted, PreeditChanged,
                           WindowResized, WindowFocusChanged>;

}  // namespace varo_ui
