/*
 * Turns a TransferProgress snapshot into the header's status line and a completion fraction. The
 * line's verb follows the direction and, while receiving, whether every object has arrived but not
 * all are indexed yet. Counts are digit-grouped and byte figures are scaled to binary units.
 */
#include "transport/progress_text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace git_client {
namespace {

std::string grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas are inserted from the right, so the earlier indices stay valid. For 1234567: i=7
  // inserts at 4, giving "1234,567"; i=4 inserts at 1, giving "1,234,567"; at i=1 the loop stops.
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string size_text(uint64_t bytes) {
  // Each unit is picked by the first bound the value falls under: 1023 gives "1023 B", 1536 gives
  // "1.5 KiB", and 3355443 gives "3.2 MiB".
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes < 1024 * 1024) return fmt::format("{:.1f} KiB", static_cast<double>(bytes) / 1024);
  if (bytes < 1024ull * 1024 * 1024) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1024 * 1024));
  }
  return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
}

}  // namespace

std::string progress_text(const TransferProgress& progress) {
  const bool receiving = progress.direction == TransferProgress::Direction::Receiving;
  // Once every object arrived, the remaining work is resolving deltas.
  const bool resolving = receiving && progress.objects_total > 0 &&
                         progress.objects_done == progress.objects_total &&
                         progress.objects_indexed < progress.objects_total;
  std::string text = resolving   ? "Resolving objects"
                     : receiving ? "Receiving objects"
                                 : "Pushing objects";
  // While resolving, the count shown switches from objects received to objects indexed.
  const uint64_t done = resolving ? progress.objects_indexed : progress.objects_done;
  text += " \u2014 " + grouped(done) + " / " + grouped(progress.objects_total);
  // Size and speed are left out while they are zero.
  if (progress.bytes > 0) text += " \u00b7 " + size_text(progress.bytes);
  if (progress.bytes_per_second > 0)
    text += " \u00b7 " + size_text(progress.bytes_per_second) + "/s";
  return text;
}

double progress_fraction(const TransferProgress& progress) {
  if (progress.objects_total == 0) return 0;
  const bool receiving = progress.direction == TransferProgress::Direction::Receiving;
  // Receiving and indexing each count for half of a fetch.
  const double done =
      receiving ? static_cast<double>(progress.objects_done + progress.objects_indexed) / 2
                : static_cast<double>(progress.objects_done);
  return std::clamp(done / static_cast<double>(progress.objects_total), 0.0, 1.0);
}

}  // namespace git_client
