/*
 * Exercises a channel through its sender and receiver ends: order of delivery, blocking receives
 * and refused sends. The expectations tie closing to sender lifetime, so each test controls when
 * its senders disappear.
 */
#include "core/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quellmark {
namespace {

TEST(Channel, MessagesArriveInOrderAndTheChannelClosesWithTheLastSender) {
  auto [sender, receiver] = make_channel<std::string>();
  ChannelSender<std::string> copy = sender;
  EXPECT_TRUE(sender.send("a"));
  EXPECT_TRUE(copy.send("b"));
  // Overwriting this sender gives up its hold, so the next send shows that one remaining copy
  // keeps the channel open.
  sender = ChannelSender<std::string>();
  EXPECT_TRUE(copy.send("c"));
  std::thread later([moved = std::move(copy)]() mutable { moved.send("d"); });
  later.join();
  EXPECT_EQ(receiver.receive(), "a");
  EXPECT_EQ(receiver.receive(), "b");
  EXPECT_EQ(receiver.receive(), "c");
  EXPECT_EQ(receiver.receive(), "d");
  // Every sender is gone: the channel is closed and empty.
  EXPECT_FALSE(receiver.receive().has_value());
}

TEST(Channel, AReceiveWaitsForAnotherThread) {
  auto [sender, receiver] = make_channel<int>();
  // The closure owns the only sender. Once the thread is joined, the final receive reports closure
  // instead of waiting.
  std::thread producer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.send(7);
  });
  EXPECT_EQ(receiver.receive(), 7);
  producer.join();
  EXPECT_FALSE(receiver.receive().has_value());
}

TEST(Channel, SendingToAGoneReceiverOrAClosedChannelFails) {
  auto [sender, receiver] = make_channel<int>();
  {
    ChannelReceiver<int> gone = std::move(receiver);
  }
  EXPECT_FALSE(sender.send(1));

  auto [open, end] = make_channel<int>();
  ChannelSender<int> other = open;
  EXPECT_TRUE(open.send(1));
  // Closing through one copy makes sends through the other fail too.
  other.close();
  EXPECT_FALSE(open.send(2));
  // What was queued before the close still arrives.
  EXPECT_EQ(end.receive(), 1);
  EXPECT_FALSE(end.receive().has_value());
}

}  // namespace
}  // namespace quellmark
