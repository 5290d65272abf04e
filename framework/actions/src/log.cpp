/*
 * Holds one process-wide diagnostic sink behind a mutex, with standard error as the fallback.
 */
#include "varo_actions/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace varo_actions::log {
namespace {

void to_standard_error(std::string_view name, std::string_view detail) {
  std::string line = "varo: ";
  line.append(name).append(": ").append(detail).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

Sink& current_sink() {
  static Sink sink = to_standard_error;
  return sink;
}

}  // namespace

Sink set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex());
  Sink previous = std::move(current_sink());
  // An empty sink is replaced by the standard-error writer, so the current sink is never empty.
  current_sink() = sink ? std::move(sink) : Sink(to_standard_error);
  return previous;
}

void event(std::string_view name, std::string_view detail) {
  Sink sink;
  {
    std::lock_guard lock(sink_mutex());
    // The sink is copied under the lock and called after the lock is released. This lets a sink
    // call set_sink itself without locking the non-recursive mutex twice.
    sink = current_sink();
  }
  sink(name, detail);
}

}  // namespace varo_actions::log
