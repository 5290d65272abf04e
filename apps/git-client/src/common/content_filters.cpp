#include "common/content_filters.hpp"

#include <git2/sys/filter.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "bounded_command/bounded_command.hpp"
#include "common/filter_driver.hpp"
#include "common/filter_process.hpp"
#include "common/git_handles.hpp"
#include "common/guarded.hpp"

namespace git_client {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex limits_mutex;
ContentFilterLimits current_limits;
std::atomic<int> registration_code{0};

// Long-running filter processes between files, keyed by work tree and command line. A process is
// taken out while it serves one file, so that two threads never share one.
class ProcessPool {
 public:
  std::unique_ptr<FilterProcess> take(const std::string& key, std::chrono::milliseconds idle) {
    std::vector<std::unique_ptr<FilterProcess>> stale;  // stopped outside the lock
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    std::unique_ptr<FilterProcess> found;
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - it->second.last_used > idle) {
        stale.push_back(std::move(it->second.process));
        it = idle_.erase(it);
      } else if (!found && it->first == key) {
        found = std::move(it->second.process);
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
    return found;
  }

  void give_back(const std::string& key, std::unique_ptr<FilterProcess> process) {
    std::lock_guard lock(mutex_);
    idle_.emplace(key, Idle{std::move(process), Clock::now()});
  }

  void clear() {
    std::multimap<std::string, Idle> stopped;
    std::lock_guard lock(mutex_);
    stopped.swap(idle_);
  }

 private:
  struct Idle {
    std::unique_ptr<FilterProcess> process;
    Clock::time_point last_used;
  };
  std::mutex mutex_;
  std::multimap<std::string, Idle> idle_;
};

ProcessPool& process_pool() {
  static ProcessPool pool;
  return pool;
}

// What the check found for one file, kept until libgit2 is done with the file.
struct FileJob {
  FilterDriver driver;
  FilterDirection direction;
  std::string path;
  std::string working_directory;
};

std::string failure_text(const FileJob& job, std::string_view verb, std::string_view reason) {
  std::string text = job.path + ": " + std::string(direction_name(job.direction)) + " filter '" +
                     job.driver.name + "' " + std::string(verb);
  if (!reason.empty()) text += ": " + std::string(reason);
  return text;
}

std::string mebibytes(size_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// Runs a clean or smudge command line once for one file.
Result<std::string> run_command(const FileJob& job, std::string_view input,
                                const ContentFilterLimits& limits) {
  const auto argv =
      filter_command_line(job.driver.command(job.direction), job.driver.name, job.path);
  auto run = bounded_command::run(argv.front(), {argv.begin() + 1, argv.end()}, input,
                                  limits.content_limit, limits.per_file, job.working_directory);
  if (!run) {
    using bounded_command::FailureKind;
    switch (run.error().kind) {
      case FailureKind::NotFound:
      case FailureKind::StartFailed:
        return fail(failure_text(job, "cannot be run", run.error().message));
      case FailureKind::TimedOut:
        return fail(failure_text(job, "failed", "no answer within the time limit"));
      case FailureKind::OutputTooLarge:
        return fail(
            failure_text(job, "failed", "output larger than " + mebibytes(limits.content_limit)));
      case FailureKind::Io:
        break;
    }
    return fail(failure_text(job, "failed", run.error().message));
  }
  // The shell's codes for a command it cannot find or execute.
  if (run->exit_status == 127) return fail(failure_text(job, "cannot be run", "command not found"));
  if (run->exit_status == 126) {
    return fail(failure_text(job, "cannot be run", "command cannot be executed"));
  }
  if (run->exit_status != 0) {
    return fail(failure_text(job, "failed", "exit status " + std::to_string(run->exit_status)));
  }
  return std::move(run->output);
}

// Hands one file to the driver's long-running process. Nothing means the process does not offer
// this direction and the driver is not required: the content passes unchanged, as with git.
Result<std::optional<std::string>> run_process(const FileJob& job, std::string_view input,
                                               const ContentFilterLimits& limits) {
  const auto deadline = Clock::now() + limits.per_file;
  const std::string key = job.working_directory + '\0' + job.driver.process;
  auto process = process_pool().take(key, limits.process_idle);
  if (!process) {
    auto started = FilterProcess::start(job.driver, job.working_directory, deadline);
    if (!started) return fail(failure_text(job, "cannot be run", started.error().full()));
    process = std::move(*started);
  }
  if (!process->supports(job.direction)) {
    const bool required = job.driver.required;
    process_pool().give_back(key, std::move(process));
    if (required) return fail(failure_text(job, "failed", "the filter process does not offer it"));
    return std::optional<std::string>();
  }
  auto output = process->filter(job.direction, job.path, input, limits.content_limit, deadline);
  if (process->usable()) process_pool().give_back(key, std::move(process));
  if (!output) return fail(failure_text(job, "failed", output.error().full()));
  return std::optional<std::string>(std::move(*output));
}

std::vector<std::string>& filter_warnings() {
  thread_local std::vector<std::string> warnings;
  return warnings;
}

int set_filter_error(const std::string& text) {
  git_error_set_str(GIT_ERROR_FILTER, text.c_str());
  return -1;
}

// The stream libgit2 writes a file's content into: the content is gathered, filtered once whole,
// and only a successful result goes on to `next`, never part of a failed filter's output.
struct DriverStream {
  git_writestream table;  // first: libgit2 sees only this
  FileJob* job;
  git_writestream* next;
  std::string input;
  size_t input_limit;
  bool next_closed = false;

  // Fails the file with `text`. The rest of the chain is closed all the same: libgit2's checkout
  // writer insists on being closed, and the error set last is the one the caller sees.
  int refuse(const std::string& text) {
    if (!next_closed) {
      next_closed = true;
      next->close(next);
    }
    return set_filter_error(text);
  }
};

static_assert(std::is_standard_layout_v<DriverStream>);

constexpr const char* kFilterFailure = "content filter failure";

DriverStream* driver_stream(git_writestream* table) {
  return reinterpret_cast<DriverStream*>(table);
}

int stream_write(git_writestream* table, const char* buffer, size_t length) noexcept {
  return guarded_git(GIT_ERROR_FILTER, kFilterFailure, [&] {
    DriverStream& stream = *driver_stream(table);
    if (length > stream.input_limit - stream.input.size()) {
      return stream.refuse(failure_text(*stream.job, "failed",
                                        "content larger than " + mebibytes(stream.input_limit)));
    }
    stream.input.append(buffer, length);
    return 0;
  });
}

int forward(DriverStream& stream, std::string_view content) {
  constexpr size_t kChunk = size_t{1} << 20;
  git_writestream* next = stream.next;
  while (!content.empty()) {
    const std::string_view part = content.substr(0, kChunk);
    if (int rc = next->write(next, part.data(), part.size()); rc < 0) {
      stream.next_closed = true;
      next->close(next);
      return rc;
    }
    content.remove_prefix(part.size());
  }
  stream.next_closed = true;
  return next->close(next);
}

int stream_close(git_writestream* table) noexcept {
  return guarded_git(GIT_ERROR_FILTER, kFilterFailure, [&] {
    DriverStream& stream = *driver_stream(table);
    if (stream.next_closed) return -1;  // refused while written to; the error is set
    const FileJob& job = *stream.job;
    const ContentFilterLimits limits = content_filter_limits();
    // A driver that is not required and fails lets the content through as it is, with a
    // warning, as git does; a required one refuses the file.
    auto unfiltered = [&](const Error& failure) {
      if (job.driver.required) return stream.refuse(failure.full());
      filter_warnings().push_back(failure.full() + "; " + job.path + " was used unfiltered");
      return forward(stream, stream.input);
    };
    if (!job.driver.process.empty()) {
      auto output = run_process(job, stream.input, limits);
      if (!output) return unfiltered(output.error());
      return forward(stream, *output ? std::string_view(**output) : stream.input);
    }
    auto output = run_command(job, stream.input, limits);
    if (!output) return unfiltered(output.error());
    return forward(stream, *output);
  });
}

void stream_free(git_writestream* table) noexcept {
  delete driver_stream(table);
}

int filter_check(git_filter*, void** payload, const git_filter_source* source,
                 const char** attribute_values) noexcept {
  return guarded_git(GIT_ERROR_FILTER, kFilterFailure, [&]() -> int {
    const char* name = attribute_values != nullptr ? attribute_values[0] : nullptr;
    if (name == nullptr || *name == '\0') return GIT_PASSTHROUGH;
    git_repository* repo = git_filter_source_repo(source);
    git_config* raw_config = nullptr;
    if (int rc = git_repository_config_snapshot(&raw_config, repo); rc < 0) return rc;
    ConfigPtr config(raw_config);

    auto job = std::make_unique<FileJob>();
    job->direction = git_filter_source_mode(source) == GIT_FILTER_TO_ODB ? FilterDirection::Clean
                                                                         : FilterDirection::Smudge;
    job->path = git_filter_source_path(source) != nullptr ? git_filter_source_path(source) : "";
    auto driver = read_filter_driver(config.get(), name);
    if (!driver) return set_filter_error(job->path + ": " + driver.error().full());
    job->driver = std::move(*driver);
    // A driver that is not configured is no filter, as with git.
    if (!job->driver.configured) return GIT_PASSTHROUGH;
    if (job->driver.process.empty() && job->driver.command(job->direction).empty()) {
      if (!job->driver.required) return GIT_PASSTHROUGH;
      return set_filter_error(failure_text(*job, "failed", "the required filter has no command"));
    }
    const char* workdir = git_repository_workdir(repo);
    job->working_directory = workdir != nullptr ? workdir : git_repository_path(repo);
    *payload = job.release();
    return 0;
  });
}

int filter_stream(git_writestream** out, git_filter*, void** payload, const git_filter_source*,
                  git_writestream* next) noexcept {
  return guarded_git(GIT_ERROR_FILTER, kFilterFailure, [&] {
    auto stream = std::make_unique<DriverStream>();
    stream->table.write = stream_write;
    stream->table.close = stream_close;
    stream->table.free = stream_free;
    stream->job = static_cast<FileJob*>(*payload);
    stream->next = next;
    stream->input_limit = content_filter_limits().content_limit;
    *out = &stream.release()->table;
    return 0;
  });
}

void filter_cleanup(git_filter*, void* payload) noexcept {
  delete static_cast<FileJob*>(payload);
}

void filter_shutdown(git_filter*) noexcept {
  process_pool().clear();
}

}  // namespace

ContentFilterLimits content_filter_limits() {
  std::lock_guard lock(limits_mutex);
  return current_limits;
}

void set_content_filter_limits(const ContentFilterLimits& limits) {
  std::lock_guard lock(limits_mutex);
  current_limits = limits;
}

int register_content_filters() {
  // libgit2 keeps the pointer: the definition lives as long as the process.
  static git_filter definition = [] {
    git_filter filter{};
    git_filter_init(&filter, GIT_FILTER_VERSION);
    filter.attributes = "filter=*";
    filter.check = filter_check;
    filter.stream = filter_stream;
    filter.cleanup = filter_cleanup;
    filter.shutdown = filter_shutdown;
    return filter;
  }();
  const int rc = git_filter_register("filter_driver", &definition, GIT_FILTER_DRIVER_PRIORITY);
  registration_code = rc;
  return rc;
}

int content_filters_registration() {
  return registration_code;
}

std::vector<std::string> take_content_filter_warnings() {
  return std::exchange(filter_warnings(), {});
}

void stop_filter_processes() {
  process_pool().clear();
}

}  // namespace git_client
