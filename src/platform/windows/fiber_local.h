#pragma once

// A value for each thread, made on its first use and destroyed when the thread ends. It lives in
// a fiber-local slot: a thread_local object with a destructor is unsafe under mingw's emulated
// TLS, whose destructors run after the thread's TLS block was freed.

#include <windows.h>

#include <new>

namespace quellmark::platform::windows {

template <class T>
class FiberLocal {
 public:
  FiberLocal() : slot_(FlsAlloc(&destroy)) {}
  // The slot is never given back: threads may still end after static destruction.
  FiberLocal(const FiberLocal&) = delete;
  FiberLocal& operator=(const FiberLocal&) = delete;

  // The calling thread's value, made now when it has none; null when none can be kept.
  T* get() {
    if (T* value = peek()) return value;
    if (slot_ == FLS_OUT_OF_INDEXES) return nullptr;
    T* made = new (std::nothrow) T();
    if (made && !FlsSetValue(slot_, made)) {
      delete made;
      return nullptr;
    }
    return made;
  }
  // The calling thread's value if it has one (none any more once the thread's end freed it).
  T* peek() const {
    return slot_ == FLS_OUT_OF_INDEXES ? nullptr : static_cast<T*>(FlsGetValue(slot_));
  }

 private:
  static void WINAPI destroy(void* value) { delete static_cast<T*>(value); }

  DWORD slot_;
};

// One slot for the process, never destroyed.
template <class T>
FiberLocal<T>& fiber_local() {
  static FiberLocal<T>* const local = new FiberLocal<T>();
  return *local;
}

}  // namespace quellmark::platform::windows
