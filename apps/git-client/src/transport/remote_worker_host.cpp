/*
 * Maps each remote text to its catalog key and to its en-US wording, the fallback for hosts
 * without a catalog.
 */
#include "transport/remote_worker_host.hpp"

namespace git_client {

std::string_view remote_text_key(RemoteText text) {
  switch (text) {
    case RemoteText::Running:
      return "git-remote-running";
    case RemoteText::Busy:
      return "git-remote-busy";
    case RemoteText::WorkerStopped:
      return "git-remote-worker-stopped";
  }
  // Reached only for a value outside the three enumerators; the empty view then means no text.
  return {};
}

std::string_view remote_text_en_us(RemoteText text) {
  switch (text) {
    case RemoteText::Running:
      return "Working with remote…";
    case RemoteText::Busy:
      return "Wait for the current remote operation to finish.";
    case RemoteText::WorkerStopped:
      return "The remote worker stopped unexpectedly. Check repository state before retrying.";
  }
  return {};
}

}  // namespace git_client
