/*
 * Exercises a value holder guarded by a lock, first on one thread and then on several. The
 * single-threaded tests check what set, take and take_if leave behind, and that a value the slot
 * lets go of dies only once the lock is free. For that, Probe's destructor copies WatchedMutex's
 * count into a Released record that outlives the probe. The threaded tests run get, set, update
 * and take against each other and look for stale, lost, repeated or mixed values.
 */
#include "core/guarded_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

// Counts how often it is locked, so a destructor can tell whether it runs under the slot's lock.
struct WatchedMutex {
  // Static, so ~Probe can read it without reaching the slot's own mutex. All WatchedMutex objects
  // share it, so it gives a clear answer only while one such slot is in use.
  static inline int held = 0;
  void lock() {
    inner.lock();
    ++held;
  }
  void unlock() {
    --held;
    inner.unlock();
  }
  std::mutex inner;
};

struct Released {
  bool destroyed = false;
  // The count does not reach -1, so a destructor that did not run cannot pass for one that ran
  // unlocked.
  int locks_held_then = -1;
};

// Records, when the slot lets go of it, whether the slot's lock was still held.
struct Probe {
  explicit Probe(Released& released) : released(released) {}
  ~Probe() {
    released.destroyed = true;
    released.locks_held_then = WatchedMutex::held;
  }
  Released& released;
};

using ProbeSlot = GuardedSlot<std::shared_ptr<Probe>, WatchedMutex>;

TEST(GuardedSlot, AValueTheSlotLetsGoOfIsDestroyedAfterTheLockIsReleased) {
  struct Case {
    const char* name;
    std::function<void(ProbeSlot&)> let_go;
  };
  const Case cases[] = {
      {"replaced", [](ProbeSlot& slot) { slot.set(nullptr); }},
      {"taken", [](ProbeSlot& slot) { (void)slot.take(); }},
      {"cleared while held",
       [](ProbeSlot& slot) { (void)slot.take_if([](const auto&) { return true; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the slot and so destroyed after it: a probe still held at the end of the
    // pass writes into a living record.
    Released released;
    ProbeSlot slot;
    // The slot ends up with the only reference, so letting go of it runs ~Probe inside let_go.
    slot.set(std::make_shared<Probe>(released));
    c.let_go(slot);
    EXPECT_TRUE(released.destroyed);
    // A slot that overwrote its value while locked would record 1 here.
    EXPECT_EQ(released.locks_held_then, 0);
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_EQ(WatchedMutex::held, 0);
  }
}

TEST(GuardedSlot, TakeIfClearsOnlyWhileTheSlotStillHoldsTheValue) {
  const auto a = std::make_shared<int>(1);
  const auto b = std::make_shared<int>(2);
  struct Case {
    const char* name;
    std::shared_ptr<int> held;
    // The address the predicate looks for. In the second case the slot already holds b, so a's
    // address does not match and b stays.
    const int* clear;
    std::shared_ptr<int> taken;
    std::shared_ptr<int> left;
  };
  const Case cases[] = {
      {"holds it", a, a.get(), a, nullptr},
      {"replaced since", b, a.get(), nullptr, b},
      {"already empty", nullptr, a.get(), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedSlot<std::shared_ptr<int>> slot;
    slot.set(c.held);
    const std::shared_ptr<int> taken =
        slot.take_if([&](const std::shared_ptr<int>& value) { return value.get() == c.clear; });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(slot.get(), c.left);
  }
}

TEST(GuardedSlot, ACallbackClearedOnOneThreadIsNotHandedOutAfterwards) {
  GuardedSlot<std::shared_ptr<std::function<void()>>> slot;
  slot.set(std::make_shared<std::function<void()>>([] {}));
  std::atomic<bool> cleared{false};
  std::atomic<int> handed_out_after_clear{0};
  std::thread caller([&] {
    for (int i = 0; i < 20000; ++i) {
      // The flag is read first: once it is set, the clear has returned and no copy may follow.
      const bool was_cleared = cleared.load();
      if (slot.get() != nullptr && was_cleared) ++handed_out_after_clear;
    }
  });
  slot.set(nullptr);
  // Stored only after set(nullptr) has returned, so a caller that loads true must also find the
  // slot empty.
  cleared.store(true);
  caller.join();
  EXPECT_EQ(handed_out_after_clear.load(), 0);
  EXPECT_EQ(slot.get(), nullptr);
}

TEST(GuardedSlot, ConcurrentWritersAndATakerLoseAndRepeatNothing) {
  GuardedSlot<std::vector<int>> queue;
  GuardedSlot<std::string> label;
  constexpr int kWriters = 4;
  constexpr int kEach = 2000;
  std::atomic<int> writers_done{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Each push has its own number: writer 2's item 5 is 4005, and the four writers together
        // cover 0 to 7999 once.
        queue.update([&](std::vector<int>& items) { items.push_back(w * kEach + i); });
        label.set(std::string(40, static_cast<char>('a' + w)));
      }
      ++writers_done;
    });
  }
  // A multiset keeps duplicates, so an item handed out twice shows up in its count.
  std::multiset<int> seen;
  std::set<std::string> labels;
  while (writers_done.load() < kWriters) {
    for (int item : queue.take()) seen.insert(item);
    labels.insert(label.get());
  }
  for (std::thread& writer : writers) writer.join();
  // Items pushed after the loop's last take are still queued; with the writers joined, this take
  // gets the rest.
  for (int item : queue.take()) seen.insert(item);

  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kEach));
  for (int item = 0; item < kWriters * kEach; ++item) EXPECT_EQ(seen.count(item), 1u) << item;
  // A read never sees a half-written label.
  for (const std::string& text : labels) {
    // The label may be read before any writer has set it.
    if (text.empty()) continue;
    EXPECT_EQ(text, std::string(40, text.front()));
  }
  EXPECT_TRUE(queue.take().empty());
}

}  // namespace
}  // namespace quellmark
