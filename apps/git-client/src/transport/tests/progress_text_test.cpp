/*
 * Checks, row by row, the status text and the completion fraction derived from a TransferProgress.
 * While receiving, download and indexing count as halves: 1,234 of 5,000 received gives 0.1234,
 * and all 5,000 received plus 2,500 indexed gives 0.75, then labelled "Resolving"; while sending,
 * only objects sent over the total count.
 */
#include "transport/progress_text.hpp"

#include <gtest/gtest.h>

namespace git_client {
namespace {

using Direction = TransferProgress::Direction;

TEST(ProgressText, NumbersSizesAndRates) {
  struct Row {
    TransferProgress progress;
    std::string text;
    double fraction;
  };
  // Sizes use binary units with one decimal (3355443 bytes is 3.2 MiB), a zero rate is left out,
  // and 0 of 0 gives a fraction of 0.
  const Row rows[] = {
      {{Direction::Receiving, 0, 0, 0, 0, 0}, "Receiving objects \u2014 0 / 0", 0.0},
      {{Direction::Receiving, 1234, 0, 5000, 3355443, 1153433},
       "Receiving objects \u2014 1,234 / 5,000 \u00b7 3.2 MiB \u00b7 1.1 MiB/s",
       0.1234},
      {{Direction::Receiving, 5000, 2500, 5000, 900, 0},
       "Resolving objects \u2014 2,500 / 5,000 \u00b7 900 B",
       0.75},
      {{Direction::Receiving, 1000000, 1000000, 1000000, 2048, 1536},
       "Receiving objects \u2014 1,000,000 / 1,000,000 \u00b7 2.0 KiB \u00b7 1.5 KiB/s",
       1.0},
      {{Direction::Sending, 3, 0, 3, 5ull << 30, 0},
       "Pushing objects \u2014 3 / 3 \u00b7 5.0 GiB",
       1.0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(progress_text(row.progress), row.text);
    EXPECT_DOUBLE_EQ(progress_fraction(row.progress), row.fraction) << row.text;
  }
}

}  // namespace
}  // namespace git_client
