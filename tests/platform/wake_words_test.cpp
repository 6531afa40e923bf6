#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/wake_word.h"

namespace quellmark::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds every wait of these tests, so a broken wake fails instead of hanging.
constexpr auto kSafetyLimit = std::chrono::milliseconds(5000);

TEST(WakeWordsTest, WaitReturnsWhenAnotherThreadChangesTheWordAndWakes) {
  WakeWords& words = system_wake_words();
  std::atomic<std::uint32_t> word{0};
  const auto start = Clock::now();
  std::thread waker([&] {
    std::this_thread::sleep_for(30ms);
    word.store(1);
    words.wake_one(word);
  });
  // Spurious returns are allowed; the caller re-checks, as the runner does.
  while (word.load() == 0 && Clock::now() - start < kSafetyLimit) {
    words.wait(word, 0, kSafetyLimit);
  }
  const auto elapsed = Clock::now() - start;
  waker.join();
  EXPECT_EQ(word.load(), 1u);
  EXPECT_GE(elapsed, 25ms);
  EXPECT_LT(elapsed, 2000ms);
}

TEST(WakeWordsTest, WaitWithoutLimitReturnsOnWake) {
  WakeWords& words = system_wake_words();
  std::atomic<std::uint32_t> word{7};
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    while (word.load() == 7)
      words.wait(word, 7, std::nullopt);
    returned.store(true);
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(returned.load());
  word.store(8);
  words.wake_one(word);
  const auto start = Clock::now();
  while (!returned.load() && Clock::now() - start < kSafetyLimit)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(returned.load());
  if (!returned.load()) {
    // Let the thread go before failing for good.
    word.store(9);
    words.wake_all(word);
  }
  waiter.join();
}

TEST(WakeWordsTest, WakeAllReleasesEveryWaiter) {
  WakeWords& words = system_wake_words();
  std::atomic<std::uint32_t> word{0};
  std::atomic<int> released{0};
  const auto start = Clock::now();
  auto wait_for_change = [&] {
    while (word.load() == 0 && Clock::now() - start < kSafetyLimit) {
      words.wait(word, 0, kSafetyLimit);
    }
    released.fetch_add(1);
  };
  std::thread a(wait_for_change);
  std::thread b(wait_for_change);
  std::this_thread::sleep_for(30ms);
  word.store(1);
  words.wake_all(word);
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_LT(Clock::now() - start, 2000ms);
}

TEST(WakeWordsTest, WaitWithALimitReturnsAfterAboutThatLong) {
  WakeWords& words = system_wake_words();
  std::atomic<std::uint32_t> word{3};
  const auto start = Clock::now();
  words.wait(word, 3, 30ms);
  const auto elapsed = Clock::now() - start;
  // Windows timers tick in steps of about 15.6 ms, so allow a little early.
  EXPECT_GE(elapsed, 25ms);
  EXPECT_LT(elapsed, 1000ms);
  EXPECT_EQ(word.load(), 3u);
}

TEST(WakeWordsTest, WaitOnAWordThatAlreadyDiffersReturnsAtOnce) {
  WakeWords& words = system_wake_words();
  std::atomic<std::uint32_t> word{5};
  const auto start = Clock::now();
  words.wait(word, 4, kSafetyLimit);
  EXPECT_LT(Clock::now() - start, 500ms);

  // The same without a limit, on a thread so a fault cannot hang the test run.
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    words.wait(word, 4, std::nullopt);
    returned.store(true);
  });
  const auto unlimited_start = Clock::now();
  while (!returned.load() && Clock::now() - unlimited_start < 500ms) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(returned.load());
  if (!returned.load()) words.wake_all(word);
  waiter.join();
}

}  // namespace
}  // namespace quellmark::platform
