/*
 * Tests a one-shot result channel: the receiver sees Empty until the sender's single result
 * arrives, Received once when it takes it, and Closed after that, while dropping the sender unsent
 * closes the channel and sending after the receiver is gone reports failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "transport/result_channel.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;
using State = ResultReceiver::State;

TEST(ResultChannel, EmptyThenReceivedThenClosed) {
  auto [sender, receiver] = make_result_channel();
  EXPECT_EQ(receiver.try_receive().state, State::Empty);
  EXPECT_FALSE(receiver.wait_for(0ms));
  EXPECT_TRUE(std::move(sender).send(std::unexpected(Error("boom"))));
  EXPECT_TRUE(receiver.wait_for(0ms));
  auto receipt = receiver.try_receive();
  ASSERT_EQ(receipt.state, State::Received);
  ASSERT_TRUE(receipt.result.has_value());
  EXPECT_EQ(receipt.result->error().full(), "boom");
  // Taking the result empties the channel for good, so a second poll reports Closed rather than
  // handing the result out again.
  EXPECT_EQ(receiver.try_receive().state, State::Closed);
}

TEST(ResultChannel, SenderDroppedUnsentClosesChannel) {
  auto [sender, receiver] = make_result_channel();
  { ResultSender gone = std::move(sender); }
  auto receipt = receiver.try_receive();
  EXPECT_EQ(receipt.state, State::Closed);
  EXPECT_FALSE(receipt.result.has_value());
}

TEST(ResultChannel, SendWithoutReceiverIsDropped) {
  auto [sender, receiver] = make_result_channel();
  { ResultReceiver gone = std::move(receiver); }
  EXPECT_FALSE(std::move(sender).send({}));
}

TEST(ResultChannel, WaitReturnsWhenOtherThreadSends) {
  auto [sender, receiver] = make_result_channel();
  // The sender is moved into the thread, so the send happens off the test thread and wait_for must
  // block until it lands.
  std::thread producer([s = std::move(sender)]() mutable { std::move(s).send({}); });
  EXPECT_TRUE(receiver.wait_for(30s));
  producer.join();
  auto receipt = receiver.try_receive();
  ASSERT_EQ(receipt.state, State::Received);
  EXPECT_TRUE(receipt.result->has_value());
}

}  // namespace
}  // namespace git_client
