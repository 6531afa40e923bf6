#include "platform/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quellmark::platform {
namespace {

using namespace std::chrono_literals;

// A wake-up that is lost leaves a sleeper asleep: every wait below is bounded from outside.
constexpr auto kLongEnough = 20s;

TEST(WaitLock, ASleeperWakesForWhatAnotherThreadHandsIt) {
  WaitLock lock;
  bool ready = false;
  int seen = 0;
  auto sleeper = std::async(std::launch::async, [&] {
    std::unique_lock held(lock);
    lock.wait(held, [&] { return ready; });
    seen = 42;
  });
  std::this_thread::sleep_for(20ms);  // most often asleep by now, but either order must work
  {
    std::lock_guard held(lock);
    ready = true;
  }
  lock.notify_one();
  ASSERT_EQ(sleeper.wait_for(kLongEnough), std::future_status::ready);
  std::lock_guard held(lock);
  EXPECT_EQ(seen, 42);
}

TEST(WaitLock, NotifyAllWakesEverySleeper) {
  WaitLock lock;
  bool go = false;
  int woken = 0;
  std::vector<std::future<void>> sleepers;
  for (int i = 0; i < 4; ++i) {
    sleepers.push_back(std::async(std::launch::async, [&] {
      std::unique_lock held(lock);
      lock.wait(held, [&] { return go; });
      ++woken;
    }));
  }
  std::this_thread::sleep_for(20ms);
  {
    std::lock_guard held(lock);
    go = true;
  }
  lock.notify_all();
  for (auto& s : sleepers)
    ASSERT_EQ(s.wait_for(kLongEnough), std::future_status::ready);
  EXPECT_EQ(woken, 4);
}

TEST(WaitLock, AThousandHandOffsBackAndForthLoseNone) {
  WaitLock lock;
  int turn = 0;  // even: the main thread's, odd: the other's
  constexpr int kRounds = 1000;
  auto other = std::async(std::launch::async, [&] {
    for (int i = 0; i < kRounds; ++i) {
      std::unique_lock held(lock);
      lock.wait(held, [&] { return turn % 2 == 1; });
      ++turn;
      held.unlock();
      lock.notify_one();
    }
  });
  bool stuck = false;
  for (int i = 0; i < kRounds && !stuck; ++i) {
    {
      std::unique_lock held(lock);
      ++turn;
    }
    lock.notify_one();
    std::unique_lock held(lock);
    // Bounded: the other side may have failed, and the test must end.
    const auto until = std::chrono::steady_clock::now() + kLongEnough;
    while (turn % 2 == 1 && !stuck) {
      held.unlock();
      std::this_thread::yield();
      held.lock();
      stuck = std::chrono::steady_clock::now() > until;
    }
  }
  ASSERT_FALSE(stuck);
  ASSERT_EQ(other.wait_for(kLongEnough), std::future_status::ready);
  EXPECT_EQ(turn, 2 * kRounds);
}

}  // namespace
}  // namespace quellmark::platform
