#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/error.hpp"

namespace git_client {

// What a remote job tells the main thread: what it did ("Pulled 3 commits"; empty to say
// nothing), or its failure (the status line shows its sentence, the remote worker's report the
// whole chain).
using RemoteJobResult = std::expected<std::string, Error>;

namespace detail {
struct ResultChannelState;
}

// The worker's end of a job's result channel. Sending consumes it, so a job can send at most
// once; dropping it unsent closes the channel, which tells the receiver the worker died.
class ResultSender {
 public:
  explicit ResultSender(std::shared_ptr<detail::ResultChannelState> state);
  ResultSender(ResultSender&&) noexcept = default;
  ResultSender& operator=(ResultSender&&) noexcept;
  ResultSender(const ResultSender&) = delete;
  ResultSender& operator=(const ResultSender&) = delete;
  ~ResultSender();

  // Hands over the job's result and closes this end. A result nobody receives any more is
  // dropped; returns whether the receiving end still existed.
  bool send(RemoteJobResult result) &&;

 private:
  void close();
  std::shared_ptr<detail::ResultChannelState> state_;
};

// The main thread's end of a job's result channel.
class ResultReceiver {
 public:
  enum class State { Empty, Closed, Received };
  struct Receipt {
    State state = State::Empty;
    std::optional<RemoteJobResult> result;  // set when state is Received
  };

  explicit ResultReceiver(std::shared_ptr<detail::ResultChannelState> state);
  ResultReceiver(ResultReceiver&&) noexcept = default;
  ResultReceiver& operator=(ResultReceiver&&) noexcept;
  ResultReceiver(const ResultReceiver&) = delete;
  ResultReceiver& operator=(const ResultReceiver&) = delete;
  ~ResultReceiver();

  // Never blocks. Closed means the sender went away without sending.
  Receipt try_receive();

  // Blocks until a result is there or the sender is gone, at most `bound`; true when one of
  // them happened. For callers that may wait (tests, shutdown), never for the UI thread.
  bool wait_for(std::chrono::milliseconds bound) const;

 private:
  void detach();
  std::shared_ptr<detail::ResultChannelState> state_;
};

// A fresh channel for one job.
std::pair<ResultSender, ResultReceiver> make_result_channel();

}  // namespace git_client
