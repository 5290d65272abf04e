#pragma once

#include <optional>
#include <string>
#include <vector>

#include "varo_actions/params.hpp"
#include "varo_actions/resource.hpp"
#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/text_input.hpp"
#include "views/scroll_area.hpp"

namespace git_client {

// One action of the resource tree as the palette lists it.
struct PaletteEntry {
  std::string resource_id;
  std::string resource_label;  // empty for the repository's own actions
  varo_actions::resource::ActionSpec spec;
  std::string search_text;       // what the query is matched against: both labels
  std::u32string search_points;  // the same, decoded once for matching
  std::string shortcut;          // the window's key for the action ("Space"), or empty
};

// The actions of a resource tree, depth first in tree order.
std::vector<PaletteEntry> palette_entries(const varo_actions::resource::Resource& tree);

// What the user asked to run: an action and the parameters typed for it.
struct PaletteRequest {
  varo_actions::resource::ActionSpec spec;
  varo_actions::params::ActionArgs args;
};

// Clickable places of the last drawn frame, for pointer input.
struct PaletteHits {
  varo_ui::Rect panel;
  std::vector<std::pair<varo_ui::Rect, std::size_t>> rows;  // row rectangle, position in visible()
  std::optional<varo_ui::Rect> confirm_button;
  std::optional<varo_ui::Rect> cancel_button;
  std::optional<ScrollArea> list;  // the rows shown, for the scrollbar
};

// The command palette: a type-to-filter list of every action the application offers, over the
// window. Choosing a fixed action runs it; a parameterized one first asks for its text; a
// destructive one first asks for confirmation. The palette only decides what to run: its owner
// dispatches the request and closes or refreshes it.
class CommandPalette {
 public:
  enum class Mode { Closed, Browse, Parameter, Confirm };

  CommandPalette();

  // Opens on the actions of `tree` with an empty query and the first entry selected.
  void open(const varo_actions::resource::Resource& tree);
  void close();
  bool is_open() const { return mode_ != Mode::Closed; }
  Mode mode() const { return mode_; }

  // Routes an event while open; returns whether it was used (an open palette uses all input
  // but window events, so nothing reaches the window underneath). `run` receives a request
  // when the user chose to run something.
  bool handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                    std::optional<PaletteRequest>& run);

  // The open palette as accessibility nodes: a group "git.palette" holding the query field and
  // the shown rows ("git.palette.item:{position}"), the prompt's field, or the confirmation's
  // buttons ("git.palette.confirm", "git.palette.cancel").
  varo_ui::AccessNode accessibility() const;
  // Performs a semantic action on one of those nodes; returns whether the identifier was one of
  // them. `run` receives a request as for input events.
  bool perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                               std::optional<PaletteRequest>& run);

  void set_query(std::string_view text);
  const std::string& query() const { return query_input_.text(); }
  // Positions in entries(), best match first; ties keep tree order.
  const std::vector<std::size_t>& visible() const { return visible_; }
  const std::vector<PaletteEntry>& entries() const { return entries_; }
  std::size_t selected() const { return selected_; }
  void move_selection(int delta);
  // The entry the prompt or the confirmation is about.
  const PaletteEntry* chosen() const;

  // Enter in each mode.
  std::optional<PaletteRequest> choose();
  std::optional<PaletteRequest> submit();
  // Escape: from the prompt or the confirmation back to the list, from the list closed.
  void back();

  varo_ui::TextInput& query_input() { return query_input_; }
  varo_ui::TextInput& parameter_input() { return parameter_input_; }
  const varo_ui::TextInput& parameter_input() const { return parameter_input_; }
  PaletteHits& hits() { return hits_; }
  const PaletteHits& hits() const { return hits_; }
  // First visible row of the list, kept so that the selection stays in view.
  std::size_t scroll() const { return scroll_; }
  void keep_selection_visible(std::size_t rows_shown);

 private:
  void refilter();
  std::optional<PaletteRequest> request_for(const PaletteEntry& entry, std::string value) const;

  Mode mode_ = Mode::Closed;
  std::vector<PaletteEntry> entries_;
  std::vector<std::size_t> visible_;
  std::size_t selected_ = 0;
  std::size_t scroll_ = 0;
  std::optional<std::size_t> chosen_;
  varo_ui::TextInput query_input_;
  varo_ui::TextInput parameter_input_;
  PaletteHits hits_;
  // The scrollbar's thumb held by the pointer: where it was grabbed, and the offset then.
  std::optional<std::pair<double, double>> thumb_grab_;
  // Scrolls the list to `offset` pixels, taking the selection along into the rows shown.
  void scroll_list_to(double offset);
  bool scrollbar_event(const varo_ui::Event& event);
};

}  // namespace git_client
