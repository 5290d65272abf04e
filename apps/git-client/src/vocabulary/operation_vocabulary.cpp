/*
 * Converts the repository commands and the view-setting commands between their variant form and an
 * externally tagged JSON form, and packs them as encoded actions. Name tables indexed by variant
 * position give each alternative its JSON name. for_each_field and for_each_optional_field list a
 * command's members by probing which member names its struct has; the writer (tagged_json) and the
 * reader (decode_tagged, decode_at, decode_alternative, read_member) both walk these same lists,
 * so names and field order agree in both directions. Decoding parses the text, finds the variant
 * name, maps it to an index, then rejects unknown, missing and wrongly typed fields.
 */
#include "vocabulary/operation_vocabulary.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <type_traits>
#include <utility>

namespace git_client {
namespace {

// Entry i is the JSON name of variant alternative i, so the order must follow GitClientOperation's
// declaration order exactly.
constexpr std::array<std::string_view, 37> OPERATION_NAMES = {"ShowChanges",
                                                              "ShowHistory",
                                                              "ShowBranches",
                                                              "OpenChange",
                                                              "OpenCommit",
                                                              "StageAll",
                                                              "UnstageAll",
                                                              "StageFile",
                                                              "UnstageFile",
                                                              "DiscardFile",
                                                              "Commit",
                                                              "CreateBranch",
                                                              "CheckoutBranch",
                                                              "DeleteBranch",
                                                              "SaveStash",
                                                              "ApplyStash",
                                                              "Fetch",
                                                              "Pull",
                                                              "Push",
                                                              "PopStash",
                                                              "DropStash",
                                                              "CreateTag",
                                                              "DeleteTag",
                                                              "Undo",
                                                              "Redo",
                                                              "UndoBackTo",
                                                              "RedoUpTo",
                                                              "Merge",
                                                              "CherryPick",
                                                              "Revert",
                                                              "Continue",
                                                              "Skip",
                                                              "Abort",
                                                              "TakeSide",
                                                              "MarkResolved",
                                                              "Rebase",
                                                              "TakeConflictHunk"};
// Only the count is checked: two names swapped in the table would still compile.
static_assert(OPERATION_NAMES.size() == std::variant_size_v<GitClientOperation>);

constexpr std::array<std::string_view, 4> ACTION_NAMES = {"SetDiffLayout", "SetShowWhitespace",
                                                          "SetSyntaxHighlight", "SetWrapLines"};
static_assert(ACTION_NAMES.size() == std::variant_size_v<GitClientAction>);

// Calls f(name, member) for each field of a command, in the order of the JSON form.
template <class T, class F>
void for_each_field(T& v, F&& f) {
  // The probes run from the most specific member set down, so order matters: TakeConflictHunk has
  // hunk, side and path and must be caught before the side test meant for TakeSide; CreateTag has
  // name and message, so target comes before both; OpenChange has path, so area comes before path.
  if constexpr (requires { v.hunk; }) {
    f("path", v.path);
    f("hunk", v.hunk);
    f("side", v.side);
  } else if constexpr (requires { v.side; }) {
    f("path", v.path);
    f("side", v.side);
  } else if constexpr (requires { v.onto; }) {
    f("onto", v.onto);
  } else if constexpr (requires { v.commits; }) {
    f("commits", v.commits);
  } else if constexpr (requires { v.branch; }) {
    f("branch", v.branch);
  } else if constexpr (requires { v.target; }) {
    f("name", v.name);
    f("target", v.target);
    f("message", v.message);
  } else if constexpr (requires { v.area; }) {
    f("area", v.area);
    f("path", v.path);
  } else if constexpr (requires { v.id; }) {
    f("id", v.id);
  } else if constexpr (requires { v.path; }) {
    f("path", v.path);
  } else if constexpr (requires { v.message; }) {
    f("message", v.message);
  } else if constexpr (requires { v.name; }) {
    f("name", v.name);
  } else if constexpr (requires { v.index; }) {
    f("index", v.index);
  } else if constexpr (requires { v.remote; }) {
    f("remote", v.remote);
  } else if constexpr (requires { v.layout; }) {
    f("layout", v.layout);
  } else if constexpr (requires { v.on; }) {
    f("on", v.on);
  } else {
    // A command whose members match no probe must be empty, so a new command with unlisted fields
    // fails to compile rather than losing its fields in JSON.
    static_assert(std::is_empty_v<std::remove_const_t<T>>, "a command with unlisted fields");
  }
}

// Calls f(name, member) for each optional member of a command: absent in JSON means false.
template <class T, class F>
void for_each_optional_field(T& v, F&& f) {
  // Optional members are written only when they differ from their default and may be absent when
  // reading; they include strings and the to-do list as well as booleans, and absence leaves the
  // default (false, empty).
  if constexpr (requires { v.force; }) {
    f("force", v.force);
  } else if constexpr (requires { v.detach; }) {
    f("detach", v.detach);
  } else if constexpr (requires { v.untracked; }) {
    f("untracked", v.untracked);
  } else if constexpr (requires { v.amend; }) {
    f("amend", v.amend);
    f("skip_hooks", v.skip_hooks);
  } else if constexpr (requires { v.hunk; }) {
    f("text", v.text);
  } else if constexpr (requires { v.how; }) {
    f("how", v.how);
  } else if constexpr (requires { v.no_ff; }) {
    f("no_ff", v.no_ff);
  } else if constexpr (requires { v.autosquash; }) {
    f("todo", v.todo);
    f("autosquash", v.autosquash);
  }
}

// A to-do entry always writes action and commit; message only when non-empty.
nlohmann::ordered_json json_of(const operation::RebaseTodoEntry& entry) {
  nlohmann::ordered_json out = {{"action", entry.action}, {"commit", entry.commit}};
  if (!entry.message.empty()) out["message"] = entry.message;
  return out;
}

template <class M>
nlohmann::ordered_json json_of(const std::vector<M>& members) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& member : members) out.push_back(json_of(member));
  return out;
}

// Any other member converts through nlohmann's own conversions; the non-template overload above
// wins for RebaseTodoEntry.
template <class M>
nlohmann::ordered_json json_of(const M& member) {
  return member;
}

// An empty struct is a unit variant, written as its bare name.
template <class T>
constexpr bool has_fields = !std::is_empty_v<T>;

template <class V, std::size_t N>
nlohmann::ordered_json tagged_json(const V& value, const std::array<std::string_view, N>& names) {
  return std::visit(
      [&](const auto& alternative) -> nlohmann::ordered_json {
        const std::string name(names[value.index()]);
        using T = std::decay_t<decltype(alternative)>;
        if constexpr (!has_fields<T>) {
          return nlohmann::ordered_json(name);
        } else {
          nlohmann::ordered_json fields = nlohmann::ordered_json::object();
          // Required fields are always written, even as empty strings or zero.
          for_each_field(alternative,
                         [&](const char* field, const auto& member) { fields[field] = member; });
          for_each_optional_field(alternative, [&](const char* field, const auto& member) {
            // Compared with a value-initialized member: Commit{"fix", true, false} gives
            // {"Commit":{"message":"fix","amend":true}}.
            if (member != std::decay_t<decltype(member)>{}) fields[field] = json_of(member);
          });
          nlohmann::ordered_json out = nlohmann::ordered_json::object();
          out[name] = std::move(fields);
          return out;
        }
      },
      value);
}

std::string ticked(std::string_view name) {
  return "`" + std::string(name) + "`";
}

template <std::size_t N>
std::string one_of(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) out += ", ";
    out += ticked(names[i]);
  }
  return out;
}

// Only strings, booleans, string arrays, to-do lists and unsigned 64-bit integers are readable;
// any other member type fails the static_assert below.
template <class M>
std::expected<void, std::string> read_member(const nlohmann::json& json, const char* field,
                                             M& member) {
  const auto mismatch = [&](const char* expected) {
    return std::unexpected("invalid type for field " + ticked(field) + ": " +
                           std::string(json.type_name()) + ", expected " + expected);
  };
  if constexpr (std::is_same_v<M, std::string>) {
    if (!json.is_string()) return mismatch("a string");
    member = json.get<std::string>();
  } else if constexpr (std::is_same_v<M, bool>) {
    if (!json.is_boolean()) return mismatch("a boolean");
    member = json.get<bool>();
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    if (!json.is_array()) return mismatch("an array of strings");
    member.clear();
    for (const auto& item : json) {
      if (!item.is_string()) return mismatch("an array of strings");
      member.push_back(item.get<std::string>());
    }
  } else if constexpr (std::is_same_v<M, std::vector<operation::RebaseTodoEntry>>) {
    if (!json.is_array()) return mismatch("an array of to-do entries");
    member.clear();
    for (const auto& item : json) {
      if (!item.is_object()) return mismatch("an array of to-do entries");
      operation::RebaseTodoEntry entry;
      // Each key of an entry must be action, commit or message, each a string; message may be
      // absent.
      for (const auto& [key, value] : item.items()) {
        std::string* text = key == "action"    ? &entry.action
                            : key == "commit"  ? &entry.commit
                            : key == "message" ? &entry.message
                                               : nullptr;
        if (!text) return std::unexpected("unknown field " + ticked(key) + " in a to-do entry");
        if (!value.is_string()) {
          return std::unexpected("invalid type for field " + ticked(key) + " of a to-do entry: " +
                                 std::string(value.type_name()) + ", expected a string");
        }
        *text = value.template get<std::string>();
      }
      if (entry.action.empty() || entry.commit.empty()) {
        return std::unexpected(std::string("a to-do entry needs `action` and `commit`"));
      }
      member.push_back(std::move(entry));
    }
  } else {
    static_assert(std::is_same_v<M, std::uint64_t>);
    // A negative or fractional number such as -1 or 1.5 is refused, since it is not stored as an
    // unsigned integer.
    if (!json.is_number_unsigned()) return mismatch("an unsigned 64-bit integer");
    member = json.get<std::uint64_t>();
  }
  return {};
}

// One alternative from its name's member value (absent for the string form).
template <class V, class T>
std::expected<V, std::string> decode_alternative(std::string_view name,
                                                 const nlohmann::json* fields) {
  // Value-initialized so that optional members left absent keep their defaults.
  T value{};
  if constexpr (!has_fields<T>) {
    // `{"Undo":{}}` is the form scripts write for every command; it means the same as "Undo".
    if (fields && !(fields->is_object() && fields->empty())) {
      return std::unexpected("invalid type: " + std::string(fields->type_name()) +
                             ", expected unit variant " + ticked(name) + " as a string");
    }
  } else {
    // A command with fields given as a bare string is refused.
    if (!fields)
      return std::unexpected("invalid type: unit variant, expected struct variant " + ticked(name));
    if (!fields->is_object()) {
      return std::unexpected("invalid type: " + std::string(fields->type_name()) +
                             ", expected struct variant " + ticked(name));
    }
    // All known names are gathered first, so an unknown key is reported before any field is read
    // or checked.
    std::vector<std::string> known;
    for_each_field(value, [&](const char* field, auto&) { known.emplace_back(field); });
    for_each_optional_field(value, [&](const char* field, auto&) { known.emplace_back(field); });
    for (const auto& [key, member] : fields->items()) {
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        return std::unexpected("unknown field " + ticked(key) + " in " + ticked(name));
      }
    }
    std::expected<void, std::string> status;
    // status stops the walk at the first failure, so the first missing or mistyped field in
    // declaration order is the one reported.
    for_each_field(value, [&](const char* field, auto& member) {
      if (!status) return;
      auto it = fields->find(field);
      if (it == fields->end()) {
        status = std::unexpected("missing field " + ticked(field));
        return;
      }
      status = read_member(*it, field, member);
    });
    for_each_optional_field(value, [&](const char* field, auto& member) {
      if (!status) return;
      if (auto it = fields->find(field); it != fields->end()) {
        status = read_member(*it, field, member);
      }
    });
    if (!status) return std::unexpected(status.error());
  }
  return V{std::move(value)};
}

template <class V, std::size_t... I>
std::expected<V, std::string> decode_at(std::size_t index, std::string_view name,
                                        const nlohmann::json* fields, std::index_sequence<I...>) {
  // The fold's || stops at the one alternative whose index matches; callers pass an index below N,
  // so the empty placeholder error is always replaced.
  std::expected<V, std::string> out = std::unexpected(std::string());
  (void)((I == index
              ? (out = decode_alternative<V, std::variant_alternative_t<I, V>>(name, fields), true)
              : false) ||
         ...);
  return out;
}

template <class V, std::size_t N>
std::expected<V, std::string> decode_tagged(std::string_view text,
                                            const std::array<std::string_view, N>& names) {
  nlohmann::json json;
  try {
    // Malformed text or anything after the value makes parse throw; the exception's text becomes
    // the error.
    json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  std::string name;
  const nlohmann::json* fields = nullptr;
  if (json.is_string()) {
    name = json.get<std::string>();
  } else if (json.is_object() && json.size() == 1) {
    name = json.begin().key();
    fields = &json.begin().value();
  } else {
    return std::unexpected("invalid type: " + std::string(json.type_name()) +
                           ", expected a variant name or an object with one variant member");
  }
  // A name matches only exactly, case included.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) {
      return decode_at<V>(i, names[i], fields, std::make_index_sequence<N>{});
    }
  }
  // The error lists every valid name, backticked and comma-separated.
  return std::unexpected("unknown variant " + ticked(name) + ", expected one of " + one_of(names));
}

}  // namespace

std::string_view operation_name(const GitClientOperation& op) {
  return OPERATION_NAMES[op.index()];
}

std::string_view action_name(const GitClientAction& action) {
  return ACTION_NAMES[action.index()];
}

bool is_navigation(const GitClientOperation& op) {
  // Relies on the first five alternatives (ShowChanges through OpenCommit) being the navigation
  // commands.
  return op.index() <= 4;
}

bool is_remote(const GitClientOperation& op) {
  return std::holds_alternative<operation::Fetch>(op) ||
         std::holds_alternative<operation::Pull>(op) || std::holds_alternative<operation::Push>(op);
}

nlohmann::ordered_json to_json(const GitClientOperation& op) {
  return tagged_json(op, OPERATION_NAMES);
}

nlohmann::ordered_json to_json(const GitClientAction& action) {
  return tagged_json(action, ACTION_NAMES);
}

std::expected<varo_actions::EncodedAction, std::string> encode_operation(
    const GitClientOperation& op) {
  // OPERATION_KIND tags the JSON so operations and view actions stay apart once encoded.
  return varo_actions::EncodedAction::encode(OPERATION_KIND, to_json(op));
}

std::expected<varo_actions::EncodedAction, std::string> encode_action(
    const GitClientAction& action) {
  return varo_actions::EncodedAction::encode(VIEW_ACTION_KIND, to_json(action));
}

Result<GitClientOperation> decode_operation(std::string_view json) {
  auto decoded = decode_tagged<GitClientOperation>(json, OPERATION_NAMES);
  // The decoder's text is passed through fail unchanged.
  if (!decoded) return fail(std::move(decoded.error()));
  return std::move(*decoded);
}

Result<GitClientAction> decode_action(std::string_view json) {
  auto decoded = decode_tagged<GitClientAction>(json, ACTION_NAMES);
  if (!decoded) return fail(std::move(decoded.error()));
  return std::move(*decoded);
}

}  // namespace git_client
