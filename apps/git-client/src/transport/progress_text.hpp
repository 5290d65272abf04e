#pragma once

#include <string>

#include "smart_transport/transfer_control.hpp"

namespace git_client {

// The header's line for a running transfer, e.g.
// "Receiving objects — 1,234 / 5,000 · 3.2 MiB · 1.1 MiB/s".
std::string progress_text(const TransferProgress& progress);
// Done share of the transfer in [0, 1]; 0 while the total is unknown.
double progress_fraction(const TransferProgress& progress);

}  // namespace git_client
