/*
 * Speaks git's long-running filter protocol over pkt-line framing to one child process. start
 * launches the shell command and runs handshake. filter then sends one request per file and reads
 * a status list, the content packets up to a flush, and a final status list. Reads and writes go
 * through send and receive, which clear usable_ when the stream can no longer be trusted, such as
 * after a failed transfer or a malformed length. A status other than success leaves usable_ set.
 */
#include "common/filter_process.hpp"

#include <algorithm>

#include "common/pkt_line.hpp"

namespace git_client {
namespace {

// The status a list carries ("status=success", "status=error", "status=abort"), or nothing when
// it carries none, which keeps the status seen before.
std::optional<std::string> status_in(const std::vector<std::string>& list) {
  std::optional<std::string> status;
  for (const auto& line : list) {
    // A later status line replaces an earlier one, so the last one in the list counts.
    if (line.starts_with("status=")) status = line.substr(7);
  }
  return status;
}

Error protocol_error(std::string text) {
  return Error("the filter process broke the protocol: " + std::move(text));
}

}  // namespace

Result<std::unique_ptr<FilterProcess>> FilterProcess::start(const FilterDriver& driver,
                                                            const std::string& working_directory,
                                                            Clock::time_point deadline) {
  const auto argv = filter_process_command_line(driver.process, driver.name);
  auto started = bounded_command::LongRunningProcess::start(
      argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), working_directory);
  if (!started) return fail(started.error().message);
  std::unique_ptr<FilterProcess> process(new FilterProcess(std::move(*started)));
  if (auto shaken = process->handshake(deadline); !shaken) {
    // The shell's "command not found" and "not executable" explain a silent end best.
    auto status = process->process_->exit_status(Clock::now() + std::chrono::milliseconds(200));
    if (status == 127) return fail("command not found: " + driver.process);
    if (status == 126) return fail("command cannot be executed: " + driver.process);
    return fail(shaken.error());
  }
  return process;
}

Status FilterProcess::send(std::string_view bytes, Clock::time_point deadline) {
  if (auto sent = process_->write_all(bytes, deadline); !sent) {
    usable_ = false;
    return fail(sent.error().message);
  }
  return {};
}

Result<std::optional<std::string>> FilterProcess::receive(Clock::time_point deadline) {
  char header[pkt_line::kHeaderSize];
  if (auto got = process_->read_exact(header, sizeof header, deadline); !got) {
    usable_ = false;
    return fail(got.error().message);
  }
  // A malformed length leaves no way to find the next packet, so the process cannot be used again.
  auto size = pkt_line::data_size(std::string_view(header, sizeof header));
  if (!size) {
    usable_ = false;
    return fail(protocol_error("bad packet length"));
  }
  // Size 0 marks a flush packet, which ends a list or the content.
  if (*size == 0) return std::optional<std::string>();
  std::string data(*size, '\0');
  if (auto got = process_->read_exact(data.data(), data.size(), deadline); !got) {
    usable_ = false;
    return fail(got.error().message);
  }
  return std::optional<std::string>(std::move(data));
}

Result<std::vector<std::string>> FilterProcess::receive_list(Clock::time_point deadline) {
  std::vector<std::string> lines;
  for (;;) {
    auto packet = receive(deadline);
    if (!packet) return fail(packet.error());
    if (!*packet) return lines;
    lines.emplace_back(pkt_line::text_of(**packet));
  }
}

Status FilterProcess::handshake(Clock::time_point deadline) {
  std::string hello = pkt_line::packet("git-filter-client\n") + pkt_line::packet("version=2\n");
  hello += pkt_line::kFlush;
  if (auto sent = send(hello, deadline); !sent) return sent;
  auto welcome = receive_list(deadline);
  if (!welcome) return fail(welcome.error());
  // The welcome must be exactly these two lines, in this order.
  if (welcome->size() != 2 || (*welcome)[0] != "git-filter-server" ||
      (*welcome)[1] != "version=2") {
    usable_ = false;
    return fail(protocol_error("unexpected welcome"));
  }
  std::string wanted =
      pkt_line::packet("capability=clean\n") + pkt_line::packet("capability=smudge\n");
  wanted += pkt_line::kFlush;
  if (auto sent = send(wanted, deadline); !sent) return sent;
  auto capabilities = receive_list(deadline);
  if (!capabilities) return fail(capabilities.error());
  // Only capabilities the process echoes back are recorded. A process that advertises neither
  // still completes the handshake, and supports() then reports false for both directions.
  for (const auto& line : *capabilities) {
    if (line == "capability=clean") clean_ = true;
    if (line == "capability=smudge") smudge_ = true;
  }
  return {};
}

Result<std::string> FilterProcess::filter(FilterDirection direction, std::string_view path,
                                          std::string_view content, size_t output_limit,
                                          Clock::time_point deadline) {
  // A line feed would end the pathname early and a NUL cannot be sent: such a name cannot be
  // handed over faithfully.
  if (path.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos) {
    return fail("the file name cannot be passed to a filter process");
  }
  // The whole request, content included, is written before any answer is read.
  std::string request =
      pkt_line::packet("command=" + std::string(direction_name(direction)) + "\n");
  request += pkt_line::packet("pathname=" + std::string(path) + "\n");
  request += pkt_line::kFlush;
  request += pkt_line::packets(content);
  request += pkt_line::kFlush;
  if (auto sent = send(request, deadline); !sent) return fail(sent.error());

  auto first = receive_list(deadline);
  if (!first) return fail(first.error());
  std::optional<std::string> status = status_in(*first);
  // A missing status also counts as a failure, shown as "(none)".
  if (status != "success") {
    // An error or abort answers this file only; the process goes on serving others.
    return fail("the filter process answered status " + status.value_or("(none)"));
  }
  std::string output;
  for (;;) {
    auto packet = receive(deadline);
    if (!packet) return fail(packet.error());
    if (!*packet) break;
    // Written this way, the check cannot wrap below zero. Example: with limit 10, output so far 8
    // and a packet of 3, 3 > 10 - 8, so it fails. The unread packets remain on the stream, so the
    // process is marked unusable.
    if ((*packet)->size() > output_limit - std::min(output_limit, output.size())) {
      usable_ = false;
      return fail("the filter's output exceeds the limit");
    }
    output += **packet;
  }
  auto last = receive_list(deadline);
  if (!last) return fail(last.error());
  // An empty final list keeps the earlier success; only an explicit other status fails the file
  // after its content was read.
  if (auto final_status = status_in(*last); final_status && *final_status != "success") {
    return fail("the filter process answered status " + *final_status);
  }
  return output;
}

}  // namespace git_client
