/*
 * Keeps a repository's undo log as a file of JSON event lines in the git folder, guarded by an
 * flock on undo.lock, and stores saved states as git trees. open takes the lock, then read replays
 * every line into the undo and redo stacks. begin, finish, drop, mark_undone and mark_redone each
 * append one event, then change the in-memory stacks the way a replay of that event would.
 * save_state writes a state and its blobs into a tree and adds reflog lines for a keeper ref so
 * that git's pruning keeps those objects. read_undo_history replays the log without the lock, for
 * display.
 */
#include "operations/undo_log.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace git_client {
namespace {

using nlohmann::json;

// The reflog entries of this ref are what keep saved trees and the objects they name from pruning.
constexpr const char* KEEPER_REF = "refs/git-client/undo";
// Thirty days in seconds (2,592,000). Records begun earlier than this are dropped on replay.
constexpr std::int64_t KEPT_SECONDS = 30 * 24 * 3600;
// Upper limit on descriptions per stack returned by read_undo_history.
constexpr std::size_t SHOWN_ACTIONS = 50;
// 1,048,576 bytes. A log smaller than this is never rewritten.
constexpr off_t COMPACT_ABOVE_BYTES = 1 << 20;

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A slash is added only when missing, so "/r/.git" and "/r/.git/" both give
// "/r/.git/git-client/undo.log".
std::string log_file(const std::string& git_dir) {
  std::string dir = git_dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "git-client/undo.log";
}

// The stacks in replay order. undoable ends with the newest action and redoable ends with the next
// to redo; UndoLog::read reverses both.
struct Stacks {
  std::vector<UndoRecord> undoable;  // oldest first while replaying
  std::vector<UndoRecord> redoable;  // next last while replaying
  std::uint64_t last_number = 0;
};

// Replays the log's events. A line that does not parse (torn by a crash) is skipped; actions
// older than git keeps their objects are dropped.
Stacks replay(std::istream& in) {
  Stacks stacks;
  std::map<std::uint64_t, UndoRecord> records;
  std::string line;
  // take pops a record only when its number is on top of the stack. An event naming any other
  // record is ignored rather than searched for.
  auto take = [](std::vector<UndoRecord>& from, std::uint64_t number) -> std::optional<UndoRecord> {
    if (from.empty() || from.back().number != number) return std::nullopt;
    UndoRecord record = std::move(from.back());
    from.pop_back();
    return record;
  };
  while (std::getline(in, line)) {
    // Parsing does not throw here: a torn line comes back discarded and is skipped.
    json event = json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object()) continue;
    // A line that parses but lacks a field or has a wrong type throws from at or get and is
    // skipped whole. A begin missing "before" therefore adds nothing.
    try {
      if (event.contains("begin")) {
        UndoRecord record;
        record.number = event.at("begin").get<std::uint64_t>();
        record.time = event.at("time").get<std::int64_t>();
        record.action = event.at("action").get<std::string>();
        record.description = event.at("description").get<std::string>();
        record.before = event.at("before").get<std::string>();
        // The highest number seen is kept, so begin's next number stays above every number in the
        // file.
        stacks.last_number = std::max(stacks.last_number, record.number);
        stacks.undoable.push_back(record);
        // A new action takes the place of whatever was undone before it.
        stacks.redoable.clear();
      } else if (event.contains("end")) {
        const auto number = event.at("end").get<std::uint64_t>();
        // An end event searches the whole undo stack, not only its top.
        for (auto& record : stacks.undoable) {
          if (record.number == number) record.after = event.at("after").get<std::string>();
        }
      } else if (event.contains("void")) {
        take(stacks.undoable, event.at("void").get<std::uint64_t>());
      } else if (event.contains("undone")) {
        if (auto record = take(stacks.undoable, event.at("undone").get<std::uint64_t>())) {
          stacks.redoable.push_back(std::move(*record));
        }
      } else if (event.contains("redone")) {
        if (auto record = take(stacks.redoable, event.at("redone").get<std::uint64_t>())) {
          stacks.undoable.push_back(std::move(*record));
        }
      }
    } catch (const json::exception&) {
      continue;
    }
  }
  // Expiry comes after the full replay, so undone and redone events still move old records before
  // they are dropped. A record begun 31 days ago leaves both stacks.
  const std::int64_t oldest = now_seconds() - KEPT_SECONDS;
  auto expired = [&](const UndoRecord& r) { return r.time < oldest; };
  std::erase_if(stacks.undoable, expired);
  std::erase_if(stacks.redoable, expired);
  return stacks;
}

// Creates each parent folder of file in turn, starting after position 0 so that a leading "/" is
// not tried. For "/r/.git/git-client/undo.log" it makes /r, /r/.git and /r/.git/git-client, and
// folders that already exist are accepted. The last component is never created.
Status make_folders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    if (::mkdir(file.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) {
      return fail("create " + file.substr(0, slash) + ": " + std::strerror(errno));
    }
  }
  return {};
}

Status append_bytes(const std::string& file, const std::string& bytes) {
  // With O_APPEND each write lands at the current end of the file; the file is created when
  // missing.
  OwnedFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return fail("open " + file + ": " + std::strerror(errno));
  size_t written = 0;
  // write may take fewer bytes than asked, so the loop continues from where it stopped. EINTR
  // retries the same call.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write " + file + ": " + std::strerror(errno));
    written += static_cast<size_t>(n);
  }
  return {};
}

// Appends reflog lines for `ids` to the keeper reference's log, under the reference's lock as
// git takes it, so that a `git reflog expire` running at the same time loses nothing.
Status keep_objects(git_repository* repo, const std::vector<std::string>& ids,
                    const std::string& message) {
  // Linked worktrees share the common folder, so all of them use one keeper ref and one reflog.
  const std::string common = git_repository_commondir(repo);
  const std::string ref_file = common + KEEPER_REF;
  const std::string log = common + "logs/" + KEEPER_REF;
  if (auto ok = make_folders(log); !ok) return ok;
  if (auto ok = make_folders(ref_file); !ok) return ok;
  // The reference names a commit that HEAD reaches anyway, so that `git log --all` shows nothing
  // new, and git's reflog expiry reads it without complaint. Entries naming objects it does not
  // reach expire after gc.reflogExpireUnreachable, the others after gc.reflogExpire. Without a
  // commit yet there is nothing to name: git's prune grace period keeps the objects meanwhile.
  git_oid head;
  if (git_reference_name_to_id(&head, repo, "HEAD") < 0) {
    git_error_clear();
    return {};
  }
  git_oid current;
  // The ref is set only when it is missing or not at HEAD. Force is 1, so an existing ref is
  // overwritten.
  if (git_reference_name_to_id(&current, repo, KEEPER_REF) < 0 || !git_oid_equal(&current, &head)) {
    git_error_clear();
    git_reference* raw = nullptr;
    if (int rc = git_reference_create(&raw, repo, KEEPER_REF, &head, 1, "git-client: kept");
        rc < 0) {
      return fail_git(KEEPER_REF, rc);
    }
    // Wrapping raw only frees the reference handle at the end of the block.
    ReferencePtr updated(raw);
  }
  const std::string lock = ref_file + ".lock";
  OwnedFd held;
  // Takes git's own lock file for the ref: up to 50 attempts 20 ms apart, about one second. Any
  // error other than EEXIST stops at once.
  for (int attempt = 0; attempt < 50; ++attempt) {
    held = OwnedFd(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (held.valid() || errno != EEXIST) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!held.valid()) return fail("lock " + std::string(KEEPER_REF) + ": " + std::strerror(errno));
  // Deletes the lock file on every return after it is taken, including a failed append.
  struct LockRemover {
    std::string path;
    ~LockRemover() { ::unlink(path.c_str()); }
  } remove_lock{lock};

  std::string lines;
  // The old-id column is as wide as the first id. This needs ids to be non-empty, which save_state
  // guarantees by always passing the tree.
  const std::string zero(ids.front().size(), '0');
  const auto when = now_seconds();
  for (const auto& id : ids) {
    // One reflog line per id, all with the same time and message, in git's reflog line layout.
    lines += zero + " " + id + " git-client <git-client@localhost> " + std::to_string(when) +
             " +0000\t" + message + "\n";
  }
  return append_bytes(log, lines);
}

Result<git_oid> parse_id(const std::string& hex) {
  git_oid id;
  if (int rc = git_oid_fromstr(&id, hex.c_str()); rc < 0) return fail_git("object id " + hex, rc);
  return id;
}

}  // namespace

UndoLog::UndoLog(git_repository* repo, std::string file, OwnedFd lock)
    : repo_(repo), file_(std::move(file)), lock_(std::move(lock)) {}

Result<UndoLog> UndoLog::open(git_repository* repo) {
  const std::string file = log_file(git_repository_path(repo));
  if (auto ok = make_folders(file); !ok) return fail(ok.error());
  // The lock file sits in the same folder as the log.
  const std::string lock_file = file.substr(0, file.rfind('/') + 1) + "undo.lock";
  OwnedFd lock(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!lock.valid()) return fail("open " + lock_file + ": " + std::strerror(errno));
  // Another process records or undoes an action: wait for it, a while.
  bool locked = false;
  // A non-blocking flock is retried up to 300 times at 50 ms, about 15 seconds, before failing
  // with a user sentence.
  for (int attempt = 0; attempt < 300 && !locked; ++attempt) {
    locked = ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!locked) {
    return fail_told(Error("lock " + lock_file),
                     "Another process is changing this repository's undo log; try again");
  }
  UndoLog log(repo, file, std::move(lock));
  // The log is read only once the lock is held, so the stacks include every event written by
  // earlier holders.
  if (auto ok = log.read(); !ok) return fail(ok.error());
  return log;
}

Status UndoLog::read() {
  // When the log file does not exist, the stream is unreadable and replay returns empty stacks, so
  // a repository starts with nothing to undo.
  std::ifstream in(file_, std::ios::binary);
  Stacks stacks = replay(in);
  // Reversed so that index 0 is the newest undoable action and the next redoable one.
  undoable_.assign(stacks.undoable.rbegin(), stacks.undoable.rend());
  redoable_.assign(stacks.redoable.rbegin(), stacks.redoable.rend());
  last_number_ = stacks.last_number;
  return {};
}

Status UndoLog::append(const std::string& line) {
  return append_bytes(file_, line + "\n");
}

Result<std::string> UndoLog::save_state(const UndoState& state) {
  git_odb* raw_odb = nullptr;
  if (int rc = git_repository_odb(&raw_odb, repo_); rc < 0) return fail_git("object store", rc);
  OdbPtr odb(raw_odb);
  git_treebuilder* raw_builder = nullptr;
  if (int rc = git_treebuilder_new(&raw_builder, repo_, nullptr); rc < 0) {
    return fail_git("save state", rc);
  }
  std::unique_ptr<git_treebuilder, decltype(&git_treebuilder_free)> builder(raw_builder,
                                                                            git_treebuilder_free);
  // The state's JSON is stored as a blob named "state". Every blob the state names goes into the
  // same tree under its hex id, so the tree reaches all of them.
  const std::string text = to_json(state).dump();
  git_oid text_id;
  if (int rc = git_blob_create_from_buffer(&text_id, repo_, text.data(), text.size()); rc < 0) {
    return fail_git("save state", rc);
  }
  if (int rc = git_treebuilder_insert(nullptr, builder.get(), "state", &text_id, GIT_FILEMODE_BLOB);
      rc < 0) {
    return fail_git("save state", rc);
  }
  std::vector<std::string> others;
  for (const auto& hex : state.objects()) {
    auto id = parse_id(hex);
    if (!id) return fail(id.error());
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    // Only the header is read, which gives the type without loading the object.
    if (git_odb_read_header(&size, &type, odb.get(), &*id) < 0) {
      git_error_clear();  // not here (a partial clone's missing blob): nothing to keep
      continue;
    }
    // Objects that are not blobs are not put in the tree; only the reflog lines keep them.
    if (type != GIT_OBJECT_BLOB) {
      others.push_back(hex);
      continue;
    }
    if (int rc =
            git_treebuilder_insert(nullptr, builder.get(), hex.c_str(), &*id, GIT_FILEMODE_BLOB);
        rc < 0) {
      return fail_git("save state", rc);
    }
  }
  git_oid tree;
  if (int rc = git_treebuilder_write(&tree, builder.get()); rc < 0) {
    return fail_git("save state", rc);
  }
  const std::string tree_hex = oid_hex(tree);
  // The tree goes first, so the list passed to keep_objects is never empty.
  others.insert(others.begin(), tree_hex);
  if (auto ok = keep_objects(repo_, others, "git-client: saved state"); !ok) {
    return fail(Error::wrap("keep the saved state", ok.error()));
  }
  return tree_hex;
}

// Reads back what save_state wrote: the tree's "state" entry, parsed as JSON. A missing entry or
// unparsable text is reported with the tree id.
Result<UndoState> UndoLog::saved_state(const std::string& tree_hex) const {
  auto id = parse_id(tree_hex);
  if (!id) return fail(id.error());
  git_tree* raw_tree = nullptr;
  if (int rc = git_tree_lookup(&raw_tree, repo_, &*id); rc < 0) return fail_git("saved state", rc);
  TreePtr tree(raw_tree);
  const git_tree_entry* entry = git_tree_entry_byname(tree.get(), "state");
  if (entry == nullptr) return fail("saved state " + tree_hex + " holds no state");
  git_blob* raw_blob = nullptr;
  if (int rc = git_blob_lookup(&raw_blob, repo_, git_tree_entry_id(entry)); rc < 0) {
    return fail_git("saved state", rc);
  }
  std::unique_ptr<git_blob, decltype(&git_blob_free)> blob(raw_blob, git_blob_free);
  const std::string_view text(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                              static_cast<size_t>(git_blob_rawsize(blob.get())));
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return fail("saved state " + tree_hex + " is damaged");
  return undo_state_from_json(parsed);
}

// A log of many actions is written again with only those still on its stacks.
Status UndoLog::compact_when_large() {
  struct stat st;
  // Nothing happens when stat fails or the file is under the threshold.
  if (::stat(file_.c_str(), &st) != 0 || st.st_size < COMPACT_ABOVE_BYTES) return {};
  std::vector<UndoRecord> records(undoable_.begin(), undoable_.end());
  records.insert(records.end(), redoable_.begin(), redoable_.end());
  // Records are sorted by number, so their begin lines come back in the order they were first
  // logged.
  std::sort(records.begin(), records.end(),
            [](const UndoRecord& a, const UndoRecord& b) { return a.number < b.number; });
  std::string text;
  for (const auto& r : records) {
    // The replace handler turns invalid UTF-8 in a description into replacement characters instead
    // of throwing.
    text += json{{"begin", r.number},
                 {"time", r.time},
                 {"action", r.action},
                 {"description", r.description},
                 {"before", r.before}}
                .dump(-1, ' ', false, json::error_handler_t::replace) +
            "\n";
    // Unfinished records get no end line, so they are still unfinished after compaction.
    if (!r.after.empty()) text += json{{"end", r.number}, {"after", r.after}}.dump() + "\n";
  }
  // Undone oldest-undone first, so that replaying rebuilds the redo stack in its order.
  for (auto it = redoable_.rbegin(); it != redoable_.rend(); ++it) {
    text += json{{"undone", it->number}}.dump() + "\n";
  }
  // Writes to a side file, then renames it over the log, so a crash leaves one complete log or the
  // other. A .new file left by an earlier crash is removed first.
  const std::string temp = file_ + ".new";
  ::unlink(temp.c_str());
  if (auto ok = append_bytes(temp, text); !ok) return ok;
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    return fail("rewrite " + file_ + ": " + std::strerror(errno));
  }
  return {};
}

Result<std::uint64_t> UndoLog::begin(const std::string& action, const std::string& description,
                                     const UndoState& before) {
  // Compaction runs before the new begin is added, while the lock is held.
  if (auto ok = compact_when_large(); !ok) return fail(ok.error());
  auto saved = save_state(before);
  if (!saved) return fail(saved.error());
  // The number is one above the highest ever seen: after 7 comes 8, even if 7 was voided.
  UndoRecord record{last_number_ + 1, now_seconds(), action, description, *saved, {}};
  const json event{{"begin", record.number},
                   {"time", record.time},
                   {"action", action},
                   {"description", description},
                   {"before", record.before}};
  if (auto ok = append(event.dump(-1, ' ', false, json::error_handler_t::replace)); !ok)
    return fail(ok.error());
  last_number_ = record.number;
  undoable_.insert(undoable_.begin(), record);
  // A new action clears the redo stack, the same rule replay applies to a begin line.
  redoable_.clear();
  return record.number;
}

Status UndoLog::finish(std::uint64_t number, const UndoState& after) {
  auto saved = save_state(after);
  if (!saved) return fail(saved.error());
  // The event is appended before memory changes, so a failed write leaves memory matching the
  // file.
  if (auto ok = append(json{{"end", number}, {"after", *saved}}.dump()); !ok) return ok;
  for (auto& record : undoable_) {
    if (record.number == number) record.after = *saved;
  }
  return {};
}

Status UndoLog::drop(std::uint64_t number) {
  if (auto ok = append(json{{"void", number}}.dump()); !ok) return ok;
  // Memory changes only when the number is at the front of the stack, the rule take applies during
  // replay; mark_undone and mark_redone follow it too.
  if (!undoable_.empty() && undoable_.front().number == number) undoable_.erase(undoable_.begin());
  return {};
}

Status UndoLog::mark_undone(std::uint64_t number) {
  if (auto ok = append(json{{"undone", number}}.dump()); !ok) return ok;
  if (!undoable_.empty() && undoable_.front().number == number) {
    redoable_.insert(redoable_.begin(), undoable_.front());
    undoable_.erase(undoable_.begin());
  }
  return {};
}

Status UndoLog::mark_redone(std::uint64_t number) {
  if (auto ok = append(json{{"redone", number}}.dump()); !ok) return ok;
  if (!redoable_.empty() && redoable_.front().number == number) {
    undoable_.insert(undoable_.begin(), redoable_.front());
    redoable_.erase(redoable_.begin());
  }
  return {};
}

// Reads without the lock, so a half-written last line may be seen and skipped. A missing log gives
// an empty history. Each list holds at most SHOWN_ACTIONS descriptions, newest or next first.
UndoHistory read_undo_history(git_repository* repo) {
  std::ifstream in(log_file(git_repository_path(repo)), std::ios::binary);
  UndoHistory history;
  if (!in) return history;
  Stacks stacks = replay(in);
  for (auto it = stacks.undoable.rbegin();
       it != stacks.undoable.rend() && history.undoable.size() < SHOWN_ACTIONS; ++it) {
    history.undoable.push_back(it->description);
  }
  for (auto it = stacks.redoable.rbegin();
       it != stacks.redoable.rend() && history.redoable.size() < SHOWN_ACTIONS; ++it) {
    history.redoable.push_back(it->description);
  }
  return history;
}

}  // namespace git_client
