#include "operations/rebase.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/checkout_watch.hpp"
#include "common/repository_open.hpp"
#include "operations/abort_merge.hpp"
#include "operations/commit.hpp"
#include "operations/hooks.hpp"
#include "operations/locked_index.hpp"
#include "operations/merge_branch.hpp"
#include "operations/message_cleanup.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"
#include "operations/stopped_operation.hpp"
#include "operations/stopped_operation_author.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// The trailing slash lets a state file's name be appended directly, as in "rebase-merge/done".
constexpr const char* STATE = "rebase-merge/";
// Messages chosen in the window for rewords and squashes further down the list, by commit id:
// git's list has no place for them, and git ignores (and removes) a file it does not know.
constexpr const char* CHOSEN_MESSAGES = "git-client-messages";

// The files of one stop: what it was picking and with which author and message.
const std::vector<std::string> STOP_FILES = {"author-script",  "message",      "stopped-sha",
                                             "amend",          "patch",        "current-fixups",
                                             "message-squash", "message-fixup"};

std::string state_file(git_repository* repo, const std::string& name) {
  return std::string(git_repository_path(repo)) + STATE + name;
}

// The rebase counts as running exactly while the rebase-merge folder exists, whatever it contains.
bool rebase_in_progress(git_repository* repo) {
  return exists_on_disk(std::string(git_repository_path(repo)) + "rebase-merge");
}

// The whole file is read as raw bytes. A missing file yields nullopt, which callers can tell apart
// from an empty file.
std::optional<std::string> read_state(git_repository* repo, const std::string& name) {
  std::ifstream in(state_file(repo, name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the first line without trailing carriage returns or spaces. For example,
// "refs/heads/main\r\nx" becomes "refs/heads/main".
std::string first_line(std::string text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

Status write_state(git_repository* repo, const std::string& name, const std::string& text) {
  return write_git_file(repo, std::string(STATE) + name, text);
}

// A file that is already gone counts as removed. Only other unlink failures are reported.
Status remove_git_file(git_repository* repo, const std::string& name) {
  const std::string file = std::string(git_repository_path(repo)) + name;
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return fail("cannot remove " + name);
  return {};
}

// Files are removed in order and the first failure stops the rest. Files removed before the
// failure stay removed.
Status remove_stop_files(git_repository* repo) {
  for (const auto& name : STOP_FILES) {
    if (auto ok = remove_git_file(repo, std::string(STATE) + name); !ok) return ok;
  }
  if (auto ok = remove_git_file(repo, "REBASE_HEAD"); !ok) return ok;
  return remove_operation_state(repo);
}

// One line of git-rebase-todo: a command with its commit, or a comment, blank or other line.
struct TodoLine {
  // The line exactly as read, so rewriting the list keeps comments, blank lines and spacing.
  std::string text;
  std::string command;  // empty for a comment or a blank line
  // Everything after the command with its leading blanks dropped. For "pick abc123 subject", this
  // is "abc123 subject".
  std::string argument;
};

// Leading spaces and tabs are skipped. For "  fixup -C abc x", the command is "fixup" and the
// argument is "-C abc x". A line that is blank or starts with "#" keeps an empty command.
TodoLine parse_todo_line(const std::string& text) {
  TodoLine line{text, {}, {}};
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos || text[start] == '#') return line;
  const size_t end = text.find_first_of(" \t", start);
  line.command = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (end != std::string::npos) {
    const size_t rest = text.find_first_not_of(" \t", end);
    if (rest != std::string::npos) line.argument = text.substr(rest);
  }
  return line;
}

// A missing state file reads as an empty list.
std::vector<TodoLine> read_todo(git_repository* repo, const std::string& name) {
  std::vector<TodoLine> lines;
  std::istringstream in(read_state(repo, name).value_or(""));
  std::string text;
  while (std::getline(in, text)) lines.push_back(parse_todo_line(text));
  return lines;
}

// Every line, including the last, ends with a newline.
std::string todo_text(const std::vector<TodoLine>& lines) {
  std::string text;
  for (const auto& line : lines) text += line.text + "\n";
  return text;
}

size_t command_count(const std::vector<TodoLine>& lines) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                           [](const TodoLine& l) { return !l.command.empty(); }));
}

// For example, "squash <full id> subject". parse_todo_line later splits this into command and
// argument.
std::string step_line(const RebaseStep& step) {
  return std::string(rebase_action_name(step.action)) + " " + step.commit + " " + step.summary;
}

std::string summary_of(git_commit* commit) {
  const char* summary = git_commit_summary(commit);
  return summary ? summary : "";
}

using ChosenMessages = std::map<std::string, std::string>;

// An unreadable file, JSON that is not an object, or a value that is not a string is ignored,
// leaving fewer or no messages instead of an error.
ChosenMessages read_chosen_messages(git_repository* repo) {
  ChosenMessages messages;
  auto text = read_state(repo, CHOSEN_MESSAGES);
  if (!text) return messages;
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return messages;
  for (const auto& [id, message] : json.items()) {
    if (message.is_string()) messages[id] = message.get<std::string>();
  }
  return messages;
}

// With no chosen messages, no file is written at all.
Status write_chosen_messages(git_repository* repo, const ChosenMessages& messages) {
  if (messages.empty()) return {};
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [id, message] : messages) json[id] = message;
  return write_state(repo, CHOSEN_MESSAGES, json.dump() + "\n");
}

Status move_head_detached(git_repository* repo, const git_oid& target, const std::string& log) {
  git_reference* raw = nullptr;
  // Overwriting HEAD with a direct reference detaches it at `target`. The returned handle is only
  // freed.
  if (int rc = git_reference_create(&raw, repo, "HEAD", &target, 1, log.c_str()); rc < 0) {
    return fail_git("move HEAD", rc);
  }
  ReferencePtr moved(raw);
  return {};
}

// HEAD detached at `target`, the index and work tree moved there from HEAD's tree; refused where
// that would overwrite local changes.
Status check_out_detached(git_repository* repo, git_commit* target, const std::string& log,
                          const std::string& action) {
  {
    // The lock lives in this block, so it is released before HEAD moves. A refused checkout
    // returns with HEAD and the index unchanged.
    auto locked = LockedIndex::acquire(repo);
    if (!locked) return fail(locked.error());
    git_checkout_options checkout;
    git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
    checkout.checkout_strategy = GIT_CHECKOUT_SAFE;
    CheckoutWatch watch(repo);
    watch.watch(checkout);
    // The checkout moves from HEAD's tree to the target's tree, and SAFE stops it where local
    // modifications would be overwritten.
    if (int rc = git_checkout_tree(repo, reinterpret_cast<git_object*>(target), &checkout);
        rc < 0) {
      Error error = Error::wrap("cannot " + action + " over local changes", git_error(rc));
      const std::string cause = watch.describe_conflicts();
      return fail_told(error,
                       "Cannot " + action + ": " + (cause.empty() ? error.cause_message() : cause));
    }
    if (auto ok = locked->write_and_publish(); !ok) return ok;
  }
  return move_head_detached(repo, *git_commit_id(target), log);
}

std::string with_final_newline(std::string text) {
  // For example, "msg" becomes "msg\n". An empty text stays empty, so no lone newline is added.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

std::string label_of(git_commit* commit) {
  // For example, "abc1234 (subject)", the form git uses on conflict markers.
  return short_id(*git_commit_id(commit)) + " (" + summary_of(commit) + ")";
}

// Applies `picked` onto HEAD in the index and the work tree, with git's rebase labels on the
// conflict markers ("HEAD" and "abc1234 (subject)"); the paths left in conflict. Refused where
// it would overwrite local changes.
Result<std::vector<std::string>> apply_onto_head(git_repository* repo, git_commit* picked,
                                                 git_commit* head) {
  auto locked = LockedIndex::acquire(repo);
  if (!locked) return fail(locked.error());
  git_merge_options merge;
  git_merge_options_init(&merge, GIT_MERGE_OPTIONS_VERSION);
  git_index* raw = nullptr;
  const std::string label = label_of(picked);
  // git_cherrypick_commit merges the commit onto `head` in memory, with mainline 0 for a commit
  // with one parent. It writes no CHERRY_PICK_HEAD, unlike git_cherrypick.
  if (int rc = git_cherrypick_commit(&raw, repo, picked, head, 0, &merge); rc < 0) {
    return fail_git("pick " + label, rc);
  }
  IndexPtr merged(raw);
  git_checkout_options checkout;
  git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
  checkout.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_ALLOW_CONFLICTS;
  const std::string parent = "parent of " + label;
  checkout.our_label = "HEAD";
  checkout.their_label = label.c_str();
  checkout.ancestor_label = parent.c_str();
  CheckoutWatch watch(repo);
  watch.watch(checkout);
  // The merged index is checked out into the work tree. The conflicts are then read from the
  // locked index, which that checkout writes.
  if (int rc = git_checkout_index(repo, merged.get(), &checkout); rc < 0) {
    Error error = Error::wrap("pick " + label, git_error(rc));
    const std::string cause = watch.describe_conflicts();
    return fail_told(
        error, "Cannot pick " + label + ": " + (cause.empty() ? error.cause_message() : cause));
  }
  auto conflicts = conflicted_paths(locked->index());
  if (auto ok = locked->write_and_publish(); !ok) return fail(ok.error());
  return conflicts;
}

// What a stop leaves for Continue, `git rebase --continue` and `git status`: the commit being
// picked, the author and the message its commit gets.
Status record_stop(git_repository* repo, git_commit* picked, const git_signature* author,
                   const std::string& message) {
  // stopped-sha and REBASE_HEAD both hold the picked commit's full id. The author goes through
  // author_script into the format the author-script file uses.
  const std::string id = oid_hex(*git_commit_id(picked)) + "\n";
  if (auto ok = write_state(repo, "stopped-sha", id); !ok) return ok;
  if (auto ok = write_git_file(repo, "REBASE_HEAD", id); !ok) return ok;
  if (auto ok = write_state(repo, "author-script", author_script(author)); !ok) return ok;
  return write_state(repo, "message", message);
}

// Appends an "old new" pair of full ids for the post-rewrite hook. Nothing is written while HEAD
// has no commit.
Status append_rewritten(git_repository* repo, git_commit* picked) {
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return {};
  std::ofstream out(state_file(repo, "rewritten-list"), std::ios::binary | std::ios::app);
  out << oid_hex(*git_commit_id(picked)) << ' ' << oid_hex(*git_commit_id(head->get())) << '\n';
  if (!out) return fail("cannot write rebase-merge/rewritten-list");
  return {};
}

// Runs one command of the list. Empty when the rebase goes on; otherwise the sentence of the stop.
Result<std::string> run_step(const std::string& repo_path, git_repository* repo,
                             RebaseAction action, git_commit* picked, bool fixup_keeps_message) {
  // A drop applies nothing and adds no pair to rewritten-list.
  if (action == RebaseAction::Drop) return std::string();
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return fail_told(Error("no HEAD"), HEAD_UNREADABLE_SENTENCE);
  const std::string id = oid_hex(*git_commit_id(picked));
  // Squash and fixup both amend HEAD rather than add a commit.
  const bool squashing = action == RebaseAction::Squash || action == RebaseAction::Fixup;

  // The message git gives it without an editor: a squash adds the picked message to the one it
  // melds into, a fixup keeps that one.
  std::string message = git_commit_message(picked);
  const std::string head_message = git_commit_message(head->get());
  // With "fixup -C" or "-c", the picked commit's message is kept. For example, a squash of "B\n"
  // into "A" gives "A\n\nB\n".
  if (action == RebaseAction::Fixup && !fixup_keeps_message) message = head_message;
  if (action == RebaseAction::Squash) message = with_final_newline(head_message) + "\n" + message;
  // A message chosen in the window overrides the computed one for reword and squash only.
  const ChosenMessages chosen = read_chosen_messages(repo);
  if (auto it = chosen.find(id);
      it != chosen.end() && (action == RebaseAction::Reword || action == RebaseAction::Squash)) {
    message = it->second;
  }

  // The picked commit's only parent is already HEAD, as for the first pick when its parent is the
  // rebase target.
  const bool fast_forward =
      !squashing && git_commit_parentcount(picked) == 1 &&
      git_oid_equal(git_commit_parent_id(picked, 0), git_commit_id(head->get()));
  CommitOptions options;
  options.skip_hooks = true;  // as git's picks run no pre-commit hook
  options.rebase_step = true;
  options.reflog_action = "rebase (" + std::string(rebase_action_name(action)) + ")";
  if (fast_forward) {
    // The commit already sits on HEAD: it is reused as it is, as git reuses it.
    if (auto ok =
            check_out_detached(repo, picked, "rebase (pick): " + summary_of(picked), "rebase");
        !ok) {
      return fail(ok.error());
    }
    // A reused commit is amended only when its message must change, as for a reword. Otherwise it
    // stays with its original id.
    if (message != git_commit_message(picked)) {
      options.amend = true;
      auto made = commit(repo_path, message, options);
      if (!made) return fail(made.error());
    }
  } else {
    auto conflicts = apply_onto_head(repo, picked, head->get());
    if (!conflicts) return fail(conflicts.error());
    // A squash keeps the author of the commit it melds into, as an amend does.
    const git_signature* author =
        squashing ? git_commit_author(head->get()) : git_commit_author(picked);
    if (!conflicts->empty()) {
      // git's message file ends with a blank line here; the commit's cleanup takes it off again.
      if (auto ok = record_stop(repo, picked, author, message + "\n"); !ok) {
        return fail(ok.error());
      }
      if (auto ok = write_merge_message(repo, message, *conflicts); !ok) return fail(ok.error());
      // For a stopped squash, the "amend" file names the HEAD being squashed into, so Continue
      // amends that commit rather than adding one.
      if (squashing) {
        const std::string target = oid_hex(*git_commit_id(head->get())) + "\n";
        if (auto ok = write_state(repo, "amend", target); !ok) return fail(ok.error());
      }
      return "Rebase stopped on conflicts in " + name_list(*conflicts) + " while picking " +
             label_of(picked) + ": settle them, mark them resolved, then continue";
    }
    auto empty = index_matches_head(repo);
    if (!empty) return fail(empty.error());
    // An empty squash is still committed as an amend, so its message merges into the target.
    if (*empty && action != RebaseAction::Squash) {
      // Its changes are already there: git drops such a commit.
      if (auto ok = remove_operation_state(repo); !ok) return fail(ok.error());
    } else {
      // author-script is removed right after the commit, before its result is checked, so a failed
      // commit leaves no stale author for the next step.
      if (auto ok = write_state(repo, "author-script", author_script(author)); !ok) {
        return fail(ok.error());
      }
      options.amend = squashing;
      auto made = commit(repo_path, message, options);
      if (auto ok = remove_git_file(repo, std::string(STATE) + "author-script"); !ok) {
        return fail(ok.error());
      }
      if (!made) return fail(made.error());
    }
  }
  // This also runs after an emptied pick is dropped, where it maps the picked commit to the
  // unchanged HEAD.
  if (auto ok = append_rewritten(repo, picked); !ok) return fail(ok.error());
  // After an edit, the commit just made is recorded as the stop, with "amend" naming it, so
  // Continue amends what the user stages into it.
  if (action == RebaseAction::Edit) {
    auto now = read_head_commit(repo);
    if (!now) return fail(now.error());
    if (auto ok = record_stop(repo, picked, git_commit_author(now->get()),
                              git_commit_message(now->get()));
        !ok) {
      return fail(ok.error());
    }
    const std::string target = oid_hex(*git_commit_id(now->get())) + "\n";
    if (auto ok = write_state(repo, "amend", target); !ok) return fail(ok.error());
    return "Rebase stopped at " + label_of(picked) +
           " for editing: change and stage what you want, then continue";
  }
  return std::string();
}

// Moves the rebased branch to where HEAD ended and checks it out again, then clears the state.
Result<std::string> finish_rebase(git_repository* repo) {
  // head-name holds a branch reference, or something not starting with "refs/" when the rebase
  // began on a detached HEAD. In that case HEAD stays detached where it ended.
  const std::string head_name = first_line(read_state(repo, "head-name").value_or(""));
  const std::string onto = first_line(read_state(repo, "onto").value_or(""));
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return fail_told(Error("no HEAD"), HEAD_UNREADABLE_SENTENCE);
  const git_oid* id = git_commit_id(head->get());
  std::string branch = "HEAD";
  if (head_name.starts_with("refs/")) {
    git_reference* raw = nullptr;
    const std::string log = "rebase (finish): " + head_name + " onto " + onto;
    // The branch is forced onto HEAD's commit first, and only then is HEAD made to point at it
    // symbolically. For example, "refs/heads/topic" is reported as "topic".
    if (int rc = git_reference_create(&raw, repo, head_name.c_str(), id, 1, log.c_str()); rc < 0) {
      return fail_git("move " + head_name, rc);
    }
    ReferencePtr moved(raw);
    git_reference* raw_head = nullptr;
    const std::string back = "rebase (finish): returning to " + head_name;
    if (int rc = git_reference_symbolic_create(&raw_head, repo, "HEAD", head_name.c_str(), 1,
                                               back.c_str());
        rc < 0) {
      return fail_git("check out " + head_name, rc);
    }
    ReferencePtr checked_out(raw_head);
    branch = head_name.starts_with("refs/heads/") ? head_name.substr(11) : head_name;
  }
  // post-rewrite hears which commits became which, as after `git rebase`; it changes nothing.
  const std::string rewritten = read_state(repo, "rewritten-list").value_or("");
  std::error_code ec;
  std::filesystem::remove_all(std::string(git_repository_path(repo)) + "rebase-merge", ec);
  if (ec) return fail("cannot remove the rebase's state: " + ec.message());
  if (auto ok = remove_git_file(repo, "REBASE_HEAD"); !ok) return fail(ok.error());
  if (auto ok = remove_operation_state(repo); !ok) return fail(ok.error());
  // The hook runs only when hooks can be found and something was rewritten. Its result is ignored,
  // because the rebase is already finished.
  if (auto hooks = Hooks::of(repo); hooks && !rewritten.empty()) {
    (void)hooks->run("post-rewrite", {"rebase"}, std::string(git_repository_path(repo)) + "index",
                     rewritten);
  }
  return "Rebased " + branch + " onto " + short_id(onto);
}

// Runs the list from its first command until it is done or something stops it. Each command
// moves to `done` before it runs, as git moves it, so a stop leaves the state git reads.
Result<std::string> run_rebase(const std::string& repo_path) {
  // Each round reopens the repository and rereads the list from disk, so the files are the only
  // state carried from one step to the next.
  for (;;) {
    auto repo = open_repository(repo_path);
    if (!repo) return fail(repo.error());
    git_repository* r = repo->get();
    std::vector<TodoLine> todo = read_todo(r, "git-rebase-todo");
    const auto next = std::find_if(todo.begin(), todo.end(),
                                   [](const TodoLine& l) { return !l.command.empty(); });
    // With no command left, including an empty or missing list, the rebase finishes.
    if (next == todo.end()) return finish_rebase(r);
    const TodoLine line = *next;
    const auto action = rebase_action_named(line.command);
    const bool is_break = line.command == "break" || line.command == "b";
    // Commands such as exec, label or merge are left for git to run. A noop is accepted and simply
    // moved to done.
    if (!action && !is_break && line.command != "noop") {
      return fail_told(Error("rebase command " + line.command),
                       "The rebase's list has \"" + line.command +
                           "\", which only git runs; continue it with `git rebase --continue`");
    }
    CommitPtr picked;
    bool fixup_keeps_message = false;
    if (action) {
      std::istringstream words(line.argument);
      std::string word;
      words >> word;
      // "fixup -C id" and "fixup -c id" keep the picked commit's message; the next word is the
      // commit.
      if (*action == RebaseAction::Fixup && (word == "-C" || word == "-c")) {
        fixup_keeps_message = true;
        words >> word;
      }
      auto found = commit_named(r, word);
      if (!found) return fail(found.error());
      picked = std::move(*found);
    }
    std::vector<TodoLine> done = read_todo(r, "done");
    done.push_back(line);
    todo.erase(next);
    if (auto ok = write_state(r, "git-rebase-todo", todo_text(todo)); !ok) return fail(ok.error());
    if (auto ok = write_state(r, "done", todo_text(done)); !ok) return fail(ok.error());
    // msgnum counts the commands done, and end counts done plus those left. For example, with five
    // commands and the first moved, msgnum is 1 and end is 5.
    const size_t count = command_count(done);
    if (auto ok = write_state(r, "msgnum", std::to_string(count) + "\n"); !ok) {
      return fail(ok.error());
    }
    if (auto ok = write_state(r, "end", std::to_string(count + command_count(todo)) + "\n"); !ok) {
      return fail(ok.error());
    }
    // The break is already in done, so a later continue goes on past it.
    if (is_break) return std::string("The rebase stopped at a break: continue when ready");
    if (!action) continue;
    auto stopped = run_step(repo_path, r, *action, picked.get(), fixup_keeps_message);
    if (!stopped) return fail(stopped.error());
    if (!stopped->empty()) return *stopped;
  }
}

// The status covers index-against-HEAD and workdir-against-index. Untracked files are not
// included, since INCLUDE_UNTRACKED is not set, and submodules are excluded.
Status refuse_local_changes(git_repository* repo) {
  git_status_options options;
  git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
  git_status_list* raw = nullptr;
  if (int rc = git_status_list_new(&raw, repo, &options); rc < 0) {
    return fail_git("read the local changes", rc);
  }
  StatusListPtr status(raw);
  if (git_status_list_entrycount(status.get()) == 0) return {};
  return fail_told(Error("local changes"),
                   "Cannot rebase: commit or stash your local changes first");
}

// A direct HEAD gives "detached HEAD". That text does not start with "refs/", so later checks
// treat the rebase as detached.
Result<std::string> branch_head_name(git_repository* repo) {
  git_reference* raw = nullptr;
  if (int rc = git_reference_lookup(&raw, repo, "HEAD"); rc < 0) return fail_git("HEAD", rc);
  ReferencePtr head(raw);
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::string("detached HEAD");
  return std::string(git_reference_symbolic_target(head.get()));
}

// "fixup! fixup! subject" is a fixup of "subject".
std::optional<std::pair<RebaseAction, std::string>> squash_target(const std::string& summary) {
  std::optional<RebaseAction> action;
  std::string_view rest = summary;
  for (;;) {
    if (rest.starts_with("fixup! ")) {
      if (!action) action = RebaseAction::Fixup;
      rest.remove_prefix(7);
    } else if (rest.starts_with("squash! ")) {
      if (!action) action = RebaseAction::Squash;
      rest.remove_prefix(8);
    } else {
      break;
    }
  }
  if (!action) return std::nullopt;
  return std::pair{*action, std::string(rest)};
}

}  // namespace

// Only steps earlier in the list can be targets. A target is matched first by exact summary, then
// by commit-id prefix when the text has at least four characters, then by summary prefix, taking
// the first match each time. A step with no target keeps its place and action. Example: [A,
// "fixup! A", B, "squash! A"] becomes [A, fixup, squash, B].
std::vector<RebaseStep> autosquashed(std::vector<RebaseStep> steps) {
  std::vector<RebaseStep> out;
  // For each entry of `out`, the entry its group began with: fixups go after their whole group.
  std::vector<size_t> group;
  // group values are labels, not positions. A root's label is the size of `out` when it was
  // appended, which no other root shares, so insertions elsewhere leave them valid.
  for (auto& step : steps) {
    const auto target = squash_target(step.summary);
    std::optional<size_t> found;
    if (target) {
      const auto match = [&](auto&& test) -> std::optional<size_t> {
        for (size_t i = 0; i < out.size(); ++i) {
          if (test(out[i])) return i;
        }
        return std::nullopt;
      };
      found = match([&](const RebaseStep& s) { return s.summary == target->second; });
      if (!found && target->second.size() >= 4) {
        found = match([&](const RebaseStep& s) { return s.commit.starts_with(target->second); });
      }
      if (!found) {
        found = match([&](const RebaseStep& s) { return s.summary.starts_with(target->second); });
      }
    }
    if (!found) {
      group.push_back(out.size());
      out.push_back(std::move(step));
      continue;
    }
    // The step goes after the last entry of the target's whole group, so a fixup of a fixup lands
    // after its siblings.
    const size_t root = group[*found];
    size_t at = *found + 1;
    while (at < out.size() && group[at] == root) ++at;
    step.action = target->first;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
    group.insert(group.begin() + static_cast<std::ptrdiff_t>(at), root);
  }
  return out;
}

std::string_view rebase_action_name(RebaseAction action) {
  switch (action) {
    case RebaseAction::Pick:
      return "pick";
    case RebaseAction::Reword:
      return "reword";
    case RebaseAction::Edit:
      return "edit";
    case RebaseAction::Squash:
      return "squash";
    case RebaseAction::Fixup:
      return "fixup";
    case RebaseAction::Drop:
      return "drop";
  }
  // Reached only by a value outside the enumeration.
  return "pick";
}

// Full names and one-letter forms are matched exactly. "break", "exec" and "noop" give nullopt.
std::optional<RebaseAction> rebase_action_named(std::string_view name) {
  static constexpr std::pair<std::string_view, RebaseAction> NAMES[] = {
      {"pick", RebaseAction::Pick},     {"p", RebaseAction::Pick},
      {"reword", RebaseAction::Reword}, {"r", RebaseAction::Reword},
      {"edit", RebaseAction::Edit},     {"e", RebaseAction::Edit},
      {"squash", RebaseAction::Squash}, {"s", RebaseAction::Squash},
      {"fixup", RebaseAction::Fixup},   {"f", RebaseAction::Fixup},
      {"drop", RebaseAction::Drop},     {"d", RebaseAction::Drop}};
  for (const auto& [text, action] : NAMES) {
    if (text == name) return action;
  }
  return std::nullopt;
}

Result<std::vector<RebaseStep>> rebase_todo(const std::string& repo_path, const std::string& onto,
                                            bool autosquash) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  auto base = commit_named(r, onto);
  if (!base) return fail(base.error());
  git_revwalk* raw_walk = nullptr;
  if (int rc = git_revwalk_new(&raw_walk, r); rc < 0) return fail_git("list the commits", rc);
  RevwalkPtr walk(raw_walk);
  // The walk lists commits reachable from HEAD but not from `onto`, oldest first and with parents
  // before children, which is the order they are replayed in.
  git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE);
  if (int rc = git_revwalk_push_head(walk.get()); rc < 0) return fail_git("list the commits", rc);
  if (int rc = git_revwalk_hide(walk.get(), git_commit_id(base->get())); rc < 0) {
    return fail_git("list the commits", rc);
  }
  std::vector<RebaseStep> steps;
  git_oid id;
  // Any nonzero result from git_revwalk_next ends the listing.
  while (git_revwalk_next(&id, walk.get()) == 0) {
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, r, &id); rc < 0) return fail_git("list the commits", rc);
    CommitPtr commit(raw);
    // Merge commits are skipped, so their changes come only through the other commits on the list.
    if (git_commit_parentcount(commit.get()) > 1) continue;  // git's list leaves merges out
    steps.push_back({RebaseAction::Pick, oid_hex(id), summary_of(commit.get()), {}});
  }
  // This clears the error libgit2 left when the walk ran out.
  git_error_clear();
  return autosquash ? autosquashed(std::move(steps)) : steps;
}

Result<std::string> rebase_branch(const std::string& repo_path, const std::string& onto,
                                  const std::optional<std::vector<RebaseStep>>& todo) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  // Checks run in order: nothing else stopped, HEAD has a commit, no local changes, and `onto` and
  // HEAD's name can be read. Nothing is written until they all pass.
  if (const auto stopped = stopped_operation(r); stopped != StoppedOperation::None) {
    return fail_told(Error("busy"), busy_sentence(stopped));
  }
  auto head = read_head_commit(r);
  if (!head) return fail(head.error());
  if (!*head) return fail_told(Error("no commit yet"), "Cannot rebase: HEAD has no commit");
  if (auto ok = refuse_local_changes(r); !ok) return fail(ok.error());
  auto base = commit_named(r, onto);
  if (!base) return fail(base.error());
  auto head_name = branch_head_name(r);
  if (!head_name) return fail(head_name.error());
  // A detached HEAD is called "HEAD" in the sentences.
  const std::string branch =
      head_name->starts_with("refs/heads/") ? head_name->substr(11) : std::string("HEAD");
  const git_oid head_id = *git_commit_id(head->get());
  const git_oid onto_id = *git_commit_id(base->get());

  std::vector<RebaseStep> steps;
  if (todo) {
    steps = *todo;
  } else {
    git_oid merge_base;
    if (int rc = git_merge_base(&merge_base, r, &head_id, &onto_id); rc < 0) {
      // Unrelated histories have no merge base. That is not an error: the full list is planned
      // below.
      if (rc != GIT_ENOTFOUND) return fail_git("find where the histories meet", rc);
      git_error_clear();
    } else if (git_oid_equal(&merge_base, &onto_id)) {
      return branch + " is up to date with " + onto;
    } else if (git_oid_equal(&merge_base, &head_id) && head_name->starts_with("refs/")) {
      if (auto ok = fast_forward_branch(
              r, *head_name, onto_id,
              "rebase (finish): " + *head_name + " onto " + oid_hex(onto_id), "rebase");
          !ok) {
        return fail(ok.error());
      }
      return "Fast-forwarded " + branch + " to " + onto;
    }
    auto planned = rebase_todo(repo_path, onto, false);
    if (!planned) return fail(planned.error());
    steps = std::move(*planned);
  }
  // An empty list is refused before pre-rebase runs or any state is written.
  if (steps.empty()) return fail_told(Error("nothing to rebase"), "Nothing to rebase");
  // pre-rebase may refuse it before anything moves, as with `git rebase ONTO`.
  auto hooks = Hooks::of(r);
  if (!hooks) return fail(hooks.error());
  // If the hook cannot be run, the rebase goes on. Only a nonzero exit refuses it, with the hook's
  // output, trimmed of trailing newlines and spaces, in the sentence.
  if (auto ran = hooks->run("pre-rebase", {onto}, std::string(git_repository_path(r)) + "index");
      ran && ran->exit_status != 0) {
    std::string said = ran->output;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    return fail_told(Error("pre-rebase refused"),
                     "The pre-rebase hook refused the rebase" + (said.empty() ? "" : ": " + said));
  }

  std::vector<TodoLine> lines;
  ChosenMessages chosen;
  // Every step's commit is rewritten as a full id with a fresh summary, whatever the caller sent.
  // Chosen messages are kept, each with a final newline, only for reword and squash.
  for (auto& step : steps) {
    auto commit = commit_named(r, step.commit);
    if (!commit) return fail(commit.error());
    step.commit = oid_hex(*git_commit_id(commit->get()));
    step.summary = summary_of(commit->get());
    if (!step.message.empty()) {
      if (auto ok = reject_nul(step.message, "message"); !ok) return fail(ok.error());
      if (step.action == RebaseAction::Reword || step.action == RebaseAction::Squash) {
        chosen[step.commit] = with_final_newline(step.message);
      }
    }
    lines.push_back(parse_todo_line(step_line(step)));
  }

  const std::string dir = std::string(git_repository_path(r)) + "rebase-merge";
  // mkdir fails when the folder already exists, so leftover rebase state stops a new start.
  if (::mkdir(dir.c_str(), 0777) != 0) return fail("cannot create " + dir);
  // All state is written before HEAD moves. "interactive" is an empty marker file, and end starts
  // as the number of lines.
  const auto started = [&]() -> Status {
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"head-name", *head_name + "\n"},
             {"onto", oid_hex(onto_id) + "\n"},
             {"orig-head", oid_hex(head_id) + "\n"},
             {"interactive", ""},
             {"git-rebase-todo", todo_text(lines)},
             {"git-rebase-todo.backup", todo_text(lines)},
             {"done", ""},
             {"end", std::to_string(lines.size()) + "\n"}}) {
      if (auto ok = write_state(r, name, text); !ok) return ok;
    }
    if (auto ok = write_chosen_messages(r, chosen); !ok) return ok;
    if (auto ok = write_git_file(r, "ORIG_HEAD", oid_hex(head_id) + "\n"); !ok) return ok;
    return check_out_detached(r, base->get(), "rebase (start): checkout " + onto,
                              "rebase onto " + onto);
  }();
  // This also covers a checkout refused over local changes.
  if (!started) {
    // Nothing was moved yet: without its state nobody takes the rebase for running.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return fail(started.error());
  }
  return run_rebase(repo_path);
}

namespace operations_detail {

Result<std::string> continue_rebase(const std::string& repo_path) {
  {
    // The repository is closed at the end of this block, before run_rebase reopens it.
    auto repo = open_repository(repo_path);
    if (!repo) return fail(repo.error());
    git_repository* r = repo->get();
    if (!rebase_in_progress(r)) {
      return fail_told(Error("no rebase"), "No rebase is in progress to continue");
    }
    git_index* raw_index = nullptr;
    if (int rc = git_repository_index(&raw_index, r); rc < 0) return fail_git("index", rc);
    IndexPtr index(raw_index);
    if (auto ok = refuse_unresolved_conflicts(index.get()); !ok) return fail(ok.error());
    auto head = read_head_commit(r);
    if (!head) return fail(head.error());
    if (!*head) return fail_told(Error("no HEAD"), HEAD_UNREADABLE_SENTENCE);
    auto unchanged = index_matches_head(r);
    if (!unchanged) return fail(unchanged.error());
    // staged means the index differs from HEAD.
    const bool staged = !*unchanged;
    const auto amend = read_state(r, "amend");
    const auto message = read_state(r, "message");
    const std::string head_id = oid_hex(*git_commit_id(head->get()));
    CommitOptions options;
    options.rebase_step = true;
    options.reflog_action = "rebase (continue)";
    // The "amend" file holds the commit the stop was recorded at. If HEAD has moved and something
    // is staged, it is refused rather than amended into the wrong commit.
    if (amend) {
      // After an edit or a stopped squash: what is staged goes into the commit it stopped at.
      if (staged && first_line(*amend) != head_id) {
        return fail_told(Error("HEAD moved"),
                         "HEAD is no longer the commit the rebase stopped at; commit what is "
                         "staged first, then continue");
      }
      const std::string text = message.value_or(git_commit_message(head->get()));
      // The amend happens only while HEAD is still the stop's commit and there is either something
      // staged or a message that differs. A moved HEAD with nothing staged is left as it is.
      if (first_line(*amend) == head_id && (staged || text != git_commit_message(head->get()))) {
        options.amend = true;
        auto made = commit(repo_path, text, options);
        if (!made) return fail(made.error());
      }
    } else if (staged) {
      // The stopped pick, settled: committed with its author (author-script) and message.
      auto made = commit(repo_path, message.value_or(git_commit_message(head->get())), options);
      if (!made) return fail(made.error());
    }
    if (auto ok = remove_stop_files(r); !ok) return fail(ok.error());
  }
  return run_rebase(repo_path);
}

Result<std::string> skip_rebase_commit(const std::string& repo_path) {
  {
    auto repo = open_repository(repo_path);
    if (!repo) return fail(repo.error());
    git_repository* r = repo->get();
    if (!rebase_in_progress(r)) {
      return fail_told(Error("no rebase"), "No rebase is in progress to skip a commit of");
    }
    // Resetting to HEAD throws away the stopped pick's changes. The skipped commit gets no
    // rewritten-list pair.
    auto head = commit_named(r, "HEAD");
    if (!head) return fail(head.error());
    if (auto ok = reset_to_commit(r, head->get(), "cannot skip the commit"); !ok) {
      return fail(ok.error());
    }
    if (auto ok = remove_stop_files(r); !ok) return fail(ok.error());
  }
  return run_rebase(repo_path);
}

Result<std::string> abort_rebase(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  if (!rebase_in_progress(r)) {
    return fail_told(Error("no rebase"), "No rebase is in progress to abort");
  }
  const std::string head_name = first_line(read_state(r, "head-name").value_or(""));
  const std::string orig_head = first_line(read_state(r, "orig-head").value_or(""));
  // An empty or unreadable orig-head makes commit_named fail before anything is reset.
  auto original = commit_named(r, orig_head);
  if (!original) return fail(original.error());
  if (auto ok = reset_to_commit(r, original->get(), "cannot abort the rebase"); !ok) {
    return fail(ok.error());
  }
  std::string branch = "HEAD";
  // A branch rebase puts HEAD back on its branch. A detached one detaches HEAD at orig-head again.
  if (head_name.starts_with("refs/")) {
    git_reference* raw = nullptr;
    const std::string log = "rebase (abort): returning to " + head_name;
    if (int rc = git_reference_symbolic_create(&raw, r, "HEAD", head_name.c_str(), 1, log.c_str());
        rc < 0) {
      return fail_git("check out " + head_name, rc);
    }
    ReferencePtr checked_out(raw);
    branch = head_name.starts_with("refs/heads/") ? head_name.substr(11) : head_name;
  } else if (auto ok = move_head_detached(r, *git_commit_id(original->get()), "rebase (abort)");
             !ok) {
    return fail(ok.error());
  }
  std::error_code ec;
  std::filesystem::remove_all(std::string(git_repository_path(r)) + "rebase-merge", ec);
  if (ec) return fail("cannot remove the rebase's state: " + ec.message());
  if (auto ok = remove_git_file(r, "REBASE_HEAD"); !ok) return fail(ok.error());
  return "Rebase aborted; " + branch + " is back at " + short_id(orig_head);
}

const std::vector<std::string>& rebase_state_files() {
  // Built once and then shared: REBASE_HEAD, git's rebase-merge file names, this client's message
  // file and the stop files, each as a path relative to the git directory.
  static const std::vector<std::string> files = [] {
    std::vector<std::string> names = {"REBASE_HEAD"};
    for (const char* name : {"head-name",
                             "onto",
                             "orig-head",
                             "interactive",
                             "git-rebase-todo",
                             "git-rebase-todo.backup",
                             "done",
                             "msgnum",
                             "end",
                             "rewritten-list",
                             "rewritten-pending",
                             "drop_redundant_commits",
                             "keep_redundant_commits",
                             "no-reschedule-failed-exec",
                             "reschedule-failed-exec",
                             "allow_rerere_autoupdate",
                             "gpg_sign_opt",
                             "signoff",
                             "quiet",
                             "verbose",
                             "strategy",
                             "strategy_opts",
                             "autostash",
                             "dropped",
                             "refs-to-update",
                             CHOSEN_MESSAGES}) {
      names.push_back(std::string(STATE) + name);
    }
    for (const auto& name : STOP_FILES) names.push_back(std::string(STATE) + name);
    return names;
  }();
  return files;
}

// Empty when no rebase is running or it began on a detached HEAD.
std::string rebased_branch(git_repository* repo) {
  if (!rebase_in_progress(repo)) return {};
  const std::string name = first_line(read_state(repo, "head-name").value_or(""));
  return name.starts_with("refs/") ? name : std::string();
}

std::vector<std::string> rebase_commits_left(git_repository* repo) {
  std::vector<std::string> ids;
  if (!rebase_in_progress(repo)) return ids;
  for (const auto& line : read_todo(repo, "git-rebase-todo")) {
    // Only lines with a known action count. For "fixup -C id", the id after the flag is used.
    if (line.command.empty() || !rebase_action_named(line.command)) continue;
    std::istringstream words(line.argument);
    std::string word;
    words >> word;
    if (word == "-C" || word == "-c") words >> word;
    auto commit = commit_named(repo, word);
    // Ids that no longer resolve are skipped, and their libgit2 error is cleared after the loop.
    if (commit) ids.push_back(oid_hex(*git_commit_id(commit->get())));
  }
  git_error_clear();
  return ids;
}

}  // namespace operations_detail
}  // namespace git_client
