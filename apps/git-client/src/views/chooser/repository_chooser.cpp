/*
 * Holds the chooser's state and turns keys, pointer presses, field edits and accessibility actions
 * into a path to open. Changes to the path field drive refresh_rows, which rebuilds the rows as
 * matching folders followed by the remembered repositories. It also drops the selection and
 * scroll, so any change to the text clears the chosen row. An empty selection stands for the field
 * itself. Pointer handling and accessibility read hits, which only the drawing code fills, so they
 * reflect the last drawn frame.
 */
#include "views/chooser/repository_chooser.hpp"

#include <algorithm>
#include <charconv>

#include "common/text.hpp"
#include "views/overlay_events.hpp"

namespace git_client {
namespace {

constexpr std::string_view ROW_PREFIX = "git.chooser.row:";

}  // namespace

RepositoryChooser::RepositoryChooser()
    : path_input_(varo_ui::TextInput::local()
                      .with_id("git.chooser.path")
                      .with_kind(varo_ui::InputKind::Path)
                      .with_label("Repository path")
                      .with_placeholder("/path/to/repository")) {}

void RepositoryChooser::open(const std::vector<std::string>& recent) {
  open_ = true;
  // Checked once per opening; a repository that disappears while the chooser is open keeps the
  // state it had then.
  recent_ = recent_repositories_on_disk(recent);
  path_input_.set_text("");
  path_input_.set_focused(true);
  hits_ = {};
  refresh_rows();
}

void RepositoryChooser::close() {
  open_ = false;
  path_input_.set_focused(false);
  rows_.clear();
  recent_.clear();
  hits_ = {};
}

void RepositoryChooser::set_path(std::string_view text) {
  path_input_.set_text(text);
  refresh_rows();
}

void RepositoryChooser::complete() {
  const auto completion = complete_folder(path_input_.text());
  if (completion.common != path_input_.text()) set_path(completion.common);
}

void RepositoryChooser::refresh_rows() {
  rows_.clear();
  // An empty field offers the remembered repositories alone, not the current folder.
  if (!path_input_.text().empty()) {
    for (auto& folder : complete_folder(path_input_.text()).folders) {
      rows_.push_back({RowKind::Folder, std::move(folder), false});
    }
  }
  folder_count_ = rows_.size();
  for (const auto& recent : recent_)
    rows_.push_back({RowKind::Recent, recent.root, recent.missing});
  // Positions refer to the rebuilt list, so a kept selection could point at a different row.
  selected_.reset();
  scroll_ = 0;
}

void RepositoryChooser::move_selection(int delta) {
  if (rows_.empty()) return;
  const long last = static_cast<long>(rows_.size()) - 1;
  // Down from the field reaches the first row; Up from the first row returns to the field.
  const long from = selected_ ? static_cast<long>(*selected_) : -1;
  // Example: with three rows and nothing selected, PageDown goes from -1 to 7, clamped to 2. Up
  // from row 0 reaches -1 and clears the selection.
  const long to = std::clamp(from + delta, -1L, last);
  if (to < 0) {
    selected_.reset();
  } else {
    selected_ = static_cast<std::size_t>(to);
  }
}

void RepositoryChooser::keep_selection_visible(std::size_t rows_shown) {
  if (rows_shown == 0) return;
  // With no selection, the first row is kept visible, which scrolls back to the top.
  const std::size_t at = selected_.value_or(0);
  if (at < scroll_) scroll_ = at;
  // Example: with 20 rows, 5 shown and row 12 selected from scroll 0, the scroll becomes 8. The
  // clamp keeps the last page full, at most 15 here.
  if (at >= scroll_ + rows_shown) scroll_ = at + 1 - rows_shown;
  const std::size_t max_scroll = rows_.size() > rows_shown ? rows_.size() - rows_shown : 0;
  scroll_ = std::min(scroll_, max_scroll);
}

std::optional<std::string> RepositoryChooser::open_typed() const {
  // Surrounding whitespace is dropped, so a field holding only spaces opens nothing.
  std::string typed(trim_unicode(path_input_.text()));
  if (typed.empty()) return std::nullopt;
  return typed;
}

std::optional<std::string> RepositoryChooser::choose_row(std::size_t position) {
  if (position >= rows_.size()) return std::nullopt;
  // Copied, because set_path rebuilds rows_ and would leave a reference dangling.
  const Row row = rows_[position];
  if (row.kind == RowKind::Folder) {
    set_path(row.path);
    return std::nullopt;
  }
  // A missing repository is only selected, so Enter on it leaves the chooser open.
  if (row.missing) {
    selected_ = position;
    return std::nullopt;
  }
  return row.path;
}

std::optional<std::string> RepositoryChooser::choose() {
  if (selected_) return choose_row(*selected_);
  return open_typed();
}

bool RepositoryChooser::handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                                     std::optional<std::string>& chosen) {
  if (!open_) return false;
  // Events that passes_under_overlay accepts are left for whatever lies under the chooser.
  if (passes_under_overlay(event)) return false;
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    switch (key->key) {
      case varo_ui::Key::Escape:
        close();
        return true;
      case varo_ui::Key::Enter:
        chosen = choose();
        return true;
      case varo_ui::Key::Tab:
        complete();
        return true;
      case varo_ui::Key::Up:
        move_selection(-1);
        return true;
      case varo_ui::Key::Down:
        move_selection(1);
        return true;
      case varo_ui::Key::PageUp:
        move_selection(-8);
        return true;
      case varo_ui::Key::PageDown:
        move_selection(8);
        return true;
      default:
        break;
    }
  }
  if (const auto* wheel = std::get_if<varo_ui::WheelScrolled>(&event)) {
    // Each wheel step moves the selection by one row whatever its size, and the event counts as
    // used even with no vertical motion.
    if (wheel->dy != 0) move_selection(wheel->dy > 0 ? 1 : -1);
    return true;
  }
  if (const auto* press = std::get_if<varo_ui::PointerPressed>(&event)) {
    // A press outside the panel's last drawn rectangle closes the chooser without choosing
    // anything.
    if (!hits_.panel.contains(press->position)) {
      close();
      return true;
    }
    if (hits_.open_button && hits_.open_button->contains(press->position)) {
      chosen = open_typed();
      return true;
    }
    for (const auto& [rect, position] : hits_.rows) {
      if (rect.contains(press->position)) {
        chosen = choose_row(position);
        return true;
      }
    }
  }
  // Everything else goes to the field. Rows are rebuilt only when its text actually changed, so
  // input that leaves the text alone keeps the selection.
  const std::string before = path_input_.text();
  path_input_.handle_event(event, context);
  if (path_input_.text() != before) refresh_rows();
  return true;
}

varo_ui::AccessNode RepositoryChooser::accessibility() const {
  auto group = varo_ui::AccessNode::make("git.chooser", varo_ui::AccessRole::Group,
                                         "Open repository", hits_.panel);
  group.children.push_back(path_input_.accessibility());
  for (const auto& [rect, position] : hits_.rows) {
    // Hits come from the last frame and the rows may have been rebuilt since, so stale positions
    // are skipped.
    if (position >= rows_.size()) continue;
    const Row& row = rows_[position];
    std::string label = row.path;
    if (row.missing) label += " (missing)";
    auto item = varo_ui::AccessNode::make(std::string(ROW_PREFIX) + std::to_string(position),
                                          varo_ui::AccessRole::ListItem, label, rect);
    item.description = row.kind == RowKind::Folder ? "Folder" : "Recent repository";
    item.focused = selected_ == position;
    item.disabled = row.missing;
    group.children.push_back(std::move(item));
  }
  auto open = varo_ui::AccessNode::make("git.chooser.open", varo_ui::AccessRole::Button, "Open",
                                        hits_.open_button.value_or(varo_ui::Rect{}));
  open.disabled = !open_typed();
  group.children.push_back(std::move(open));
  return group;
}

bool RepositoryChooser::perform_semantic_action(std::string_view id,
                                                const varo_ui::SemanticAction& action,
                                                std::optional<std::string>& chosen) {
  if (!open_) return false;
  if (id == path_input_.id()) {
    const std::string before = path_input_.text();
    const bool done = path_input_.perform_action(action);
    if (path_input_.text() != before) refresh_rows();
    return done;
  }
  if (id == "git.chooser.open") {
    // Any action on the button counts as handled, but only Activate opens.
    if (action.kind == varo_ui::SemanticActionKind::Activate) chosen = open_typed();
    return true;
  }
  if (id.starts_with(ROW_PREFIX)) {
    const auto digits = id.substr(ROW_PREFIX.size());
    std::size_t position = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), position);
    // The whole suffix must be a decimal number, so an id such as "git.chooser.row:3x" is
    // rejected.
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    if (position >= rows_.size()) return false;
    // Any action selects the row; Activate also chooses it, as Enter would.
    selected_ = position;
    if (action.kind == varo_ui::SemanticActionKind::Activate) chosen = choose_row(position);
    return true;
  }
  return false;
}

}  // namespace git_client
