/*
 * Keeps an application's settings as one JSON object in memory, backed by a file under the user's
 * configuration folder. open finds the path and creates its folder, then open_file reads the file
 * within size and depth limits; a file it cannot use is renamed aside, or, if that fails, the
 * store stays memory-only. Callers change the document, then flush writes it only when it differs
 * from the last written copy, replacing the file atomically.
 */
#include "varo_ui/document_store.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

namespace varo_ui::persist {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreFileName = "store.json";
// Settings take a few hundred bytes and a few levels; anything far past that is damage or an
// attack, and reading it must neither stall nor exhaust the program at start-up.
constexpr std::size_t kLargestDocument = 1 << 20;
constexpr int kDeepestNesting = 64;

std::string too_large_text() {
  return fmt::format("is larger than {} MiB", kLargestDocument >> 20);
}

// Closes a file descriptor on every path out.
class FileDescriptor {
 public:
  // Owns fd; a negative value, as from a failed open or mkstemp, means nothing to close.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the outcome (close can report a failed write-back).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// Missing is a normal first start, not an error; only Unusable carries a problem text for a
// notice.
enum class ReadOutcome { Missing, Loaded, Unusable };

struct ReadResult {
  ReadOutcome outcome;
  nlohmann::json document;
  std::string problem;
};

ReadResult unusable(std::string problem) {
  return {ReadOutcome::Unusable, {}, std::move(problem)};
}

// At most kLargestDocument bytes and one more, to tell a file that grew past the limit.
ReadResult read_bounded(int fd, std::string& content) {
  char buffer[16384];
  // Stops only once content passes the limit: a 1048576-byte file reaches the limit, the next read
  // returns 0 and it loads; one byte more leaves the loop and is refused.
  while (content.size() <= kLargestDocument) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unusable("cannot be read (" + errno_text(errno) + ")");
    }
    if (n == 0) return {ReadOutcome::Loaded, {}, {}};
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return unusable(too_large_text());
}

// Parses `content`, leaving out what lies deeper than kDeepestNesting; `too_deep` says whether
// anything did. The parser keeps its own stack, so no depth costs recursion here.
nlohmann::json parse_shallow(const std::string& content, bool& too_deep) {
  // Returning false drops the element; once the flag is set every later element is dropped too, so
  // the partial result must not be used.
  const auto keep = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kDeepestNesting) too_deep = true;
    return !too_deep;
  };
  return nlohmann::json::parse(content, keep, false);
}

// Never blocks: a FIFO or a device at the store's path is refused, not waited on.
ReadResult read_document(const fs::path& file) {
  // O_NONBLOCK keeps open from waiting for a writer on a FIFO.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    // Any other open error, a permission failure for instance, makes the file Unusable, so
    // open_file tries to move it aside.
    if (err == ENOENT) return {ReadOutcome::Missing, {}, {}};
    return unusable("cannot be read (" + errno_text(err) + ")");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unusable("cannot be read (" + errno_text(errno) + ")");
  if (!S_ISREG(st.st_mode)) return unusable("is not a regular file");
  // Refuses most oversized files before reading; read_bounded still catches one that grows while
  // being read.
  if (static_cast<std::uintmax_t>(st.st_size) > kLargestDocument) {
    return unusable(too_large_text());
  }
  std::string content;
  if (ReadResult read = read_bounded(fd.get(), content); read.outcome != ReadOutcome::Loaded) {
    return read;
  }
  bool too_deep = false;
  nlohmann::json parsed = parse_shallow(content, too_deep);
  // Checked before is_discarded, so the more specific reason wins when both hold.
  if (too_deep) return unusable(fmt::format("nests deeper than {} levels", kDeepestNesting));
  if (parsed.is_discarded()) return unusable("is not valid JSON");
  if (!parsed.is_object()) return unusable("does not hold a JSON object");
  return {ReadOutcome::Loaded, std::move(parsed), {}};
}

// A name beside `file` that does not exist yet: "<name>.corrupt-<UTC timestamp>[-n]".
fs::path backup_name(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  fs::path candidate = file;
  candidate += fmt::format(".corrupt-{}", stamp);
  // Two backups within one second share a stamp, so the second gets -2 and the third -3.
  for (int n = 2; fs::exists(candidate); ++n) {
    candidate = file;
    candidate += fmt::format(".corrupt-{}-{}", stamp, n);
  }
  return candidate;
}

// Writes a hidden temporary file in the same folder and renames it over file, so the file holds
// either the old content or all of the new; rename replaces atomically only within one file
// system.
Status write_atomically(const fs::path& file, const std::string& content) {
  const fs::path dir = file.parent_path();
  std::string pattern = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkstemp(pattern.data()));
  if (fd.get() < 0) {
    return fail(
        fmt::format("cannot create a temporary file in {}: {}", dir.string(), errno_text(errno)));
  }
  const fs::path temp = pattern;
  // Saves errno before fs::remove can change it; every failure after mkstemp removes the temporary
  // file.
  auto abandon = [&](std::string what) {
    const int err = errno;
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(fmt::format("cannot write {}: {}: {}", file.string(), what, errno_text(err)));
  };
  ::fchmod(fd.get(), 0600);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write");
    }
    done += static_cast<std::size_t>(n);
  }
  // Before the rename, so the new name never points at unflushed data.
  if (::fsync(fd.get()) != 0) return abandon("fsync");
  if (!fd.close()) return abandon("close");
  if (::rename(temp.c_str(), file.c_str()) != 0) return abandon("rename");
  // The rename itself must reach the disk too.
  FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return {};
}

}  // namespace

// document is the live copy; written is the copy last saved or loaded, which flush compares
// against to skip needless writes.
struct DocumentStore::Documents {
  nlohmann::json document = nlohmann::json::object();
  nlohmann::json written = nlohmann::json::object();
};

DocumentStore::DocumentStore() : documents_(std::make_unique<Documents>()) {}
DocumentStore::DocumentStore(DocumentStore&&) noexcept = default;
DocumentStore& DocumentStore::operator=(DocumentStore&&) noexcept = default;
DocumentStore::~DocumentStore() = default;

const nlohmann::json& DocumentStore::document() const {
  return documents_->document;
}

nlohmann::json& DocumentStore::edit() {
  return documents_->document;
}

DocumentStore DocumentStore::in_memory() {
  return DocumentStore{};
}

DocumentStore DocumentStore::open_file(const fs::path& file) {
  DocumentStore store;
  store.path_ = file;
  ReadResult read = read_document(file);
  switch (read.outcome) {
    case ReadOutcome::Missing:
      break;
    case ReadOutcome::Loaded:
      store.documents_->document = std::move(read.document);
      store.documents_->written = store.documents_->document;
      break;
    case ReadOutcome::Unusable: {
      const fs::path backup = backup_name(file);
      std::error_code ec;
      // Moving the bad file aside keeps it for inspection and lets the next flush write a fresh
      // one.
      fs::rename(file, backup, ec);
      if (ec) {
        // It cannot be moved aside, so it must not be overwritten either: keep changes in memory.
        store.notices_.push_back(fmt::format(
            "{} {} and cannot be moved aside ({}); settings will not be saved this session",
            file.string(), read.problem, ec.message()));
        store.path_.reset();
      } else {
        store.notices_.push_back(
            fmt::format("{} {}; it was kept as {} and the settings start empty", file.string(),
                        read.problem, backup.string()));
      }
      break;
    }
  }
  return store;
}

// Never sets path_, so flush never writes and a bad file is neither moved nor replaced; a missing
// file gives an empty store without a notice.
DocumentStore DocumentStore::read_only(const fs::path& file) {
  DocumentStore store;
  ReadResult read = read_document(file);
  if (read.outcome == ReadOutcome::Loaded) {
    store.documents_->document = std::move(read.document);
    store.documents_->written = store.documents_->document;
  } else if (read.outcome == ReadOutcome::Unusable) {
    store.notices_.push_back(fmt::format("{} {}", file.string(), read.problem));
  }
  return store;
}

const nlohmann::json* DocumentStore::get(std::string_view key) const {
  const auto it = documents_->document.find(key);
  return it == documents_->document.end() ? nullptr : &*it;
}

void DocumentStore::set(std::string_view key, nlohmann::json value) {
  documents_->document[std::string(key)] = std::move(value);
}

// Inserts key if absent and replaces any non-object under it with an empty object, discarding a
// stored scalar or array.
nlohmann::json& DocumentStore::map_mut(std::string_view key) {
  nlohmann::json& member = documents_->document[std::string(key)];
  if (!member.is_object()) member = nlohmann::json::object();
  return member;
}

// Returns true after writing, false when nothing changed or there is no path, and an error when
// the document is too large or the write fails; written then stays unchanged, so the next flush
// tries again.
Result<bool> DocumentStore::flush() {
  // edit() can make the root a non-object; resetting it keeps the file something read_document
  // accepts.
  if (!documents_->document.is_object()) documents_->document = nlohmann::json::object();
  if (documents_->document == documents_->written) return false;
  if (!path_) {
    documents_->written = documents_->document;
    return false;
  }
  std::string content = documents_->document.dump(2) + "\n";
  if (content.size() > kLargestDocument) {
    // It could not be read back: keep the last good file and say why.
    return fail(fmt::format("the document for {} is {} KiB, more than the {} KiB it may hold",
                            path_->string(), content.size() / 1024, kLargestDocument / 1024));
  }
  if (Status s = write_atomically(*path_, content); !s) {
    return std::unexpected(s.error());
  }
  documents_->written = documents_->document;
  return true;
}

Result<fs::path> store_path_for(std::string_view app_id) {
  // Rejects names that are empty, would leave the configuration folder or would split into several
  // folders, such as ".." or "a/b".
  if (app_id.empty() || app_id == "." || app_id == ".." ||
      app_id.find_first_of("/\\") != std::string_view::npos ||
      app_id.find('\0') != std::string_view::npos) {
    return fail(
        fmt::format("application identifier \"{}\" is not usable as a folder name", app_id));
  }
  fs::path base;
  // A relative XDG_CONFIG_HOME is ignored. Example: XDG_CONFIG_HOME unset, HOME=/home/user and
  // app_id "notes" give /home/user/.config/notes/store.json.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = fs::path(home) / ".config";
  } else {
    return fail("neither XDG_CONFIG_HOME nor HOME names an absolute folder");
  }
  return base / std::string(app_id) / kStoreFileName;
}

// Each failure before open_file still yields a working in-memory store with a notice, so the
// program starts without its file.
DocumentStore open(std::string_view app_id) {
  Result<fs::path> file = store_path_for(app_id);
  if (!file) {
    DocumentStore store = DocumentStore::in_memory();
    store.add_notice(file.error().message + "; settings will not be saved this session");
    return store;
  }
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) {
    DocumentStore store = DocumentStore::in_memory();
    store.add_notice(fmt::format("cannot create {} ({}); settings will not be saved this session",
                                 file->parent_path().string(), ec.message()));
    return store;
  }
  return DocumentStore::open_file(*file);
}

}  // namespace varo_ui::persist
