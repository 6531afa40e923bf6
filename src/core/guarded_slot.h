#pragma once

// One value shared between threads behind its own lock. Whatever the slot lets go of (a replaced,
// taken or cleared value) is destroyed after the lock is released: a callback's destructor may
// then use the slot again, and a slow one holds up no other thread.

#include <mutex>
#include <utility>

namespace quellmark {

template <class T, class Mutex = std::mutex>
class GuardedSlot {
 public:
  GuardedSlot() = default;
  explicit GuardedSlot(T initial) : value_(std::move(initial)) {}
  GuardedSlot(const GuardedSlot&) = delete;
  GuardedSlot& operator=(const GuardedSlot&) = delete;

  // A copy of what the slot holds; a callback copied out is called without the lock.
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T value) {
    {
      std::lock_guard lock(mutex_);
      using std::swap;
      swap(value_, value);
    }
  }

  // What the slot holds; an empty value stays behind.
  T take() { return take_if([](const T&) { return true; }); }

  // Takes the value only while `holds(value)` is true; otherwise takes nothing and returns an
  // empty value.
  template <class Predicate>
  T take_if(Predicate&& holds) {
    T taken{};
    {
      std::lock_guard lock(mutex_);
      if (!holds(std::as_const(value_))) return taken;
      using std::swap;
      swap(value_, taken);
    }
    return taken;
  }

  // Changes the value in place under the lock; `change` must not use this slot.
  template <class Change>
  decltype(auto) update(Change&& change) {
    std::lock_guard lock(mutex_);
    return std::forward<Change>(change)(value_);
  }

 private:
  mutable Mutex mutex_;
  T value_{};
};

}  // namespace quellmark
