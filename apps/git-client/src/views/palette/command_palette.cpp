/*
 * Implements the command palette. palette_entries flattens a resource tree into searchable
 * entries, and CommandPalette moves through Closed, Browse, Parameter and Confirm as the user
 * filters, picks, types a parameter and confirms. handle_event routes keys, the wheel, scrollbar
 * drags, clicks and text editing by mode, using the rectangles kept in hits_ from the last drawn
 * frame. choose and submit turn the chosen entry into a PaletteRequest. Any change to the query
 * must be followed by refilter.
 */
#include "views/palette/command_palette.hpp"

#include <algorithm>
#include <cmath>

#include "views/overlay_events.hpp"
#include "views/palette/action_shortcuts.hpp"
#include "views/palette/fuzzy_match.hpp"

namespace git_client {
namespace {

using varo_actions::resource::Resource;

// Root actions get no resource label and are searched by their own label; a child's label is
// appended so that a query can match either. The recursion is depth first, so children follow
// their parent's actions.
void collect(const Resource& resource, bool root, std::vector<PaletteEntry>& out) {
  for (const auto& spec : resource.actions()) {
    // The two empty fields are the search text and its decoded points, filled just below.
    PaletteEntry entry{resource.id(),
                       root ? std::string() : resource.label(),
                       spec,
                       {},
                       {},
                       std::string(action_shortcut(spec.id()))};
    entry.search_text = root ? spec.label() : spec.label() + " " + resource.label();
    entry.search_points = fuzzy_text(entry.search_text);
    out.push_back(std::move(entry));
  }
  for (const auto& child : resource.children()) collect(child, false, out);
}

}  // namespace

std::vector<PaletteEntry> palette_entries(const Resource& tree) {
  std::vector<PaletteEntry> entries;
  collect(tree, true, entries);
  return entries;
}

CommandPalette::CommandPalette()
    : query_input_(varo_ui::TextInput::local()
                       .with_id("git.palette.query")
                       .with_kind(varo_ui::InputKind::Search)
                       .with_label("Search actions")
                       .with_placeholder("Type to search actions")),
      parameter_input_(varo_ui::TextInput::local().with_id("git.palette.parameter")) {}

void CommandPalette::open(const Resource& tree) {
  entries_ = palette_entries(tree);
  mode_ = Mode::Browse;
  chosen_.reset();
  query_input_.set_text("");
  query_input_.set_focused(true);
  parameter_input_.set_text("");
  parameter_input_.set_focused(false);
  hits_ = {};
  refilter();
}

void CommandPalette::close() {
  mode_ = Mode::Closed;
  chosen_.reset();
  query_input_.set_focused(false);
  parameter_input_.set_focused(false);
  parameter_input_.set_text("");
  hits_ = {};
}

void CommandPalette::set_query(std::string_view text) {
  query_input_.set_text(text);
  refilter();
}

void CommandPalette::refilter() {
  // Pairs of (score, entry index); stable_sort by descending score keeps tree order among equal
  // scores.
  std::vector<std::pair<int, std::size_t>> scored;
  const FuzzyQuery query(query_input_.text());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (auto score = query.score(entries_[i].search_points)) {
      scored.emplace_back(*score, i);
    }
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  visible_.clear();
  for (const auto& [score, index] : scored) visible_.push_back(index);
  // Selection and scroll return to the top on every refilter, since old positions in visible_ no
  // longer name the same entries.
  selected_ = 0;
  scroll_ = 0;
}

void CommandPalette::move_selection(int delta) {
  if (visible_.empty()) return;
  // Signed arithmetic lets a negative delta clamp to 0 instead of wrapping; with 5 visible and
  // selection 2, delta -8 gives 0 and delta 8 gives 4.
  const auto last = static_cast<long>(visible_.size()) - 1;
  selected_ = static_cast<std::size_t>(std::clamp(static_cast<long>(selected_) + delta, 0L, last));
}

void CommandPalette::scroll_list_to(double offset) {
  if (!hits_.list || visible_.empty()) return;
  // Rows are taken as equal in height; e.g. 400 pixels of content over 10 rows gives 40, so a
  // 120-pixel viewport shows 3.
  const double row = hits_.list->content_height / static_cast<double>(visible_.size());
  const auto shown = static_cast<std::size_t>(std::max(1.0, hits_.list->viewport.height() / row));
  scroll_ = static_cast<std::size_t>(std::lround(hits_.list->clamped(offset) / row));
  // Pulls the selection into the rows now shown.
  selected_ = std::clamp(selected_, scroll_, scroll_ + shown - 1);
}

bool CommandPalette::scrollbar_event(const varo_ui::Event& event) {
  if (const auto* press = std::get_if<varo_ui::PointerPressed>(&event)) {
    if (!hits_.list || !hits_.list->grab_strip().contains(press->position)) return false;
    const auto thumb = hits_.list->thumb();
    if (!thumb) return false;
    // A press on the thumb starts a drag, remembering the pointer's y and the offset at that
    // moment; a press elsewhere in the strip pages towards it.
    if (press->position.y >= thumb->y0 && press->position.y <= thumb->y1) {
      thumb_grab_ = std::pair{press->position.y, hits_.list->offset};
    } else {
      scroll_list_to(hits_.list->paged_towards(press->position.y));
    }
    return true;
  }
  if (const auto* moved = std::get_if<varo_ui::PointerMoved>(&event)) {
    if (!thumb_grab_ || !hits_.list) return false;
    // The drag applies the pointer's travel since the grab to the offset at the grab, not to the
    // current offset.
    scroll_list_to(
        hits_.list->dragged(thumb_grab_->second, moved->position.y - thumb_grab_->first));
    return true;
  }
  if (std::holds_alternative<varo_ui::PointerReleased>(event) && thumb_grab_) {
    thumb_grab_.reset();
    return true;
  }
  return false;
}

void CommandPalette::keep_selection_visible(std::size_t rows_shown) {
  if (rows_shown == 0) return;
  if (selected_ < scroll_) scroll_ = selected_;
  // E.g. 5 rows shown, scroll 0, selection 7: scroll becomes 3, which puts row 7 last in view.
  if (selected_ >= scroll_ + rows_shown) scroll_ = selected_ + 1 - rows_shown;
  // Scroll never goes past the last full page, and is 0 when all rows fit.
  const std::size_t max_scroll = visible_.size() > rows_shown ? visible_.size() - rows_shown : 0;
  scroll_ = std::min(scroll_, max_scroll);
}

const PaletteEntry* CommandPalette::chosen() const {
  if (!chosen_ || *chosen_ >= entries_.size()) return nullptr;
  return &entries_[*chosen_];
}

std::optional<PaletteRequest> CommandPalette::request_for(const PaletteEntry& entry,
                                                          std::string value) const {
  PaletteRequest request{entry.spec, {}};
  // Every parameter receives the same typed text; with no parameters the args stay empty.
  for (const auto& parameter : entry.spec.parameters()) {
    request.args.with_text(parameter.name, value);
  }
  return request;
}

std::optional<PaletteRequest> CommandPalette::choose() {
  if (mode_ != Mode::Browse || selected_ >= visible_.size()) return std::nullopt;
  chosen_ = visible_[selected_];
  const PaletteEntry& entry = entries_[*chosen_];
  query_input_.set_focused(false);
  // The prompt takes its label and placeholder from the first parameter, or the action's label if
  // the parameter list is empty.
  if (entry.spec.takes_parameters()) {
    const auto& parameters = entry.spec.parameters();
    parameter_input_.set_text("");
    parameter_input_.with_label(parameters.empty() ? entry.spec.label() : parameters[0].label)
        .with_placeholder(parameters.empty() ? std::string() : parameters[0].placeholder);
    parameter_input_.set_focused(true);
    mode_ = Mode::Parameter;
    return std::nullopt;
  }
  // Destructive actions without parameters go straight to Confirm; nothing runs until submit.
  if (entry.spec.is_destructive()) {
    mode_ = Mode::Confirm;
    return std::nullopt;
  }
  return request_for(entry, {});
}

std::optional<PaletteRequest> CommandPalette::submit() {
  const PaletteEntry* entry = chosen();
  if (!entry) return std::nullopt;
  if (mode_ == Mode::Parameter) {
    // A destructive parameterized action is confirmed after its text is typed; the text stays in
    // parameter_input_ for the Confirm submit.
    if (entry->spec.is_destructive()) {
      parameter_input_.set_focused(false);
      mode_ = Mode::Confirm;
      return std::nullopt;
    }
    return request_for(*entry, parameter_input_.text());
  }
  if (mode_ == Mode::Confirm) return request_for(*entry, parameter_input_.text());
  return std::nullopt;
}

void CommandPalette::back() {
  switch (mode_) {
    case Mode::Parameter:
    case Mode::Confirm:
      mode_ = Mode::Browse;
      chosen_.reset();
      parameter_input_.set_focused(false);
      parameter_input_.set_text("");
      query_input_.set_focused(true);
      break;
    case Mode::Browse:
      close();
      break;
    case Mode::Closed:
      break;
  }
}

bool CommandPalette::handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                                  std::optional<PaletteRequest>& run) {
  if (!is_open()) return false;
  if (passes_under_overlay(event)) return false;
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    switch (key->key) {
      case varo_ui::Key::Escape:
        back();
        return true;
      case varo_ui::Key::Enter:
        run = mode_ == Mode::Browse ? choose() : submit();
        return true;
      case varo_ui::Key::Up:
        if (mode_ == Mode::Browse) move_selection(-1);
        return true;
      case varo_ui::Key::Down:
        if (mode_ == Mode::Browse) move_selection(1);
        return true;
      case varo_ui::Key::PageUp:
        if (mode_ == Mode::Browse) move_selection(-8);
        return true;
      case varo_ui::Key::PageDown:
        if (mode_ == Mode::Browse) move_selection(8);
        return true;
      case varo_ui::Key::Tab:
        return true;
      default:
        break;
    }
  }
  if (const auto* wheel = std::get_if<varo_ui::WheelScrolled>(&event)) {
    // A wheel notch moves the selection by three rows, a row's height of pixels by one.
    const double rows = wheel->unit == varo_ui::WheelUnit::Lines ? wheel->dy * WHEEL_LINES_PER_NOTCH
                                                                 : wheel->dy / 32;
    // Rounds to whole rows, but any nonzero movement moves at least one; e.g. 10 pixels is 0.31
    // rows, which rounds to 0 and is then made 1.
    int steps = static_cast<int>(std::lround(rows));
    if (steps == 0 && rows != 0) steps = rows > 0 ? 1 : -1;
    if (mode_ == Mode::Browse) move_selection(steps);
    return true;
  }
  // Scrollbar input is handled before row clicks and the text field, so a press on the strip is
  // not also taken as choosing a row.
  if (mode_ == Mode::Browse && scrollbar_event(event)) return true;
  if (const auto* press = std::get_if<varo_ui::PointerPressed>(&event)) {
    // A press outside the panel closes the palette in any mode.
    if (!hits_.panel.contains(press->position)) {
      close();
      return true;
    }
    if (mode_ == Mode::Browse) {
      for (const auto& [rect, position] : hits_.rows) {
        if (rect.contains(press->position)) {
          selected_ = position;
          run = choose();
          return true;
        }
      }
    } else if (mode_ == Mode::Confirm) {
      if (hits_.confirm_button && hits_.confirm_button->contains(press->position)) {
        run = submit();
        return true;
      }
      if (hits_.cancel_button && hits_.cancel_button->contains(press->position)) {
        back();
        return true;
      }
    }
  }
  if (mode_ == Mode::Browse) {
    // Remaining events go to the field of the current mode; the list is refiltered only when the
    // query text actually changed.
    const std::string before = query_input_.text();
    query_input_.handle_event(event, context);
    if (query_input_.text() != before) refilter();
  } else if (mode_ == Mode::Parameter) {
    parameter_input_.handle_event(event, context);
  }
  // Consumed even when unused, so no input reaches the window below.
  return true;
}

}  // namespace git_client
