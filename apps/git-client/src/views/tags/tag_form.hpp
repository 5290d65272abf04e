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
struct TagFormHits {
  varo_ui::Rect panel;
  std::optional<varo_ui::Rect> create;
  std::optional<varo_ui::Rect> cancel;
};

// What "Create tag" asks for: a tag `name` on the commit `target`, annotated when `message` is
// not blank.
struct TagRequest {
  std::string name;
  std::string target;
  std::string message;
  bool operator==(const TagRequest&) const = default;
};

// The form that tags a commit of History: the tag's name and an optional message. It only
// collects the request: its owner checks and creates the tag, and either closes the form or
// shows why not in it, with what was typed kept.
class TagForm {
 public:
  enum class Focus { Name, Message };

  TagForm();

  // Opens for the commit `target` (its full id); `title` names it for the user.
  void open(std::string target, std::string title);
  void close();
  bool is_open() const { return target_.has_value(); }
  const std::string& title() const { return title_; }

  // Routes an event while open; returns whether it was used (an open form uses all input but
  // window events). Enter or "Create tag" puts the request in `submitted` and leaves the form
  // open; Escape or "Cancel" closes it.
  bool handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                    std::optional<TagRequest>& submitted);

  // The open form as accessibility nodes: a group "git.tag-form" holding the two fields and the
  // buttons "git.tag-form.create" and "git.tag-form.cancel".
  varo_ui::AccessNode accessibility() const;
  bool perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                               std::optional<TagRequest>& submitted);

  // The request as typed; nothing (and the name focused) while the name is blank.
  std::optional<TagRequest> request();
  bool can_submit() const;
  // Why the last request was not carried out, shown in the form until the next edit.
  void show_error(std::string error) { error_ = std::move(error); }
  const std::optional<std::string>& error() const { return error_; }

  void set_focus(Focus focus);
  Focus focus() const { return focus_; }
  varo_ui::TextInput& name_input() { return name_; }
  const varo_ui::TextInput& name_input() const { return name_; }
  varo_ui::TextInput& message_input() { return message_; }
  const varo_ui::TextInput& message_input() const { return message_; }
  TagFormHits& hits() { return hits_; }
  const TagFormHits& hits() const { return hits_; }

 private:
  std::optional<std::string> target_;
  std::string title_;
  varo_ui::TextInput name_;
  varo_ui::TextInput message_;
  Focus focus_ = Focus::Name;
  std::optional<std::string> error_;
  TagFormHits hits_;
};

}  // namespace git_client
