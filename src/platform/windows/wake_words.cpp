// WaitOnAddress and its wake calls, resolved at run time. Where they are missing, a wait polls
// its word (and the wake counter) at most every 10 ms, so it still returns promptly.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/wake_word.h"
#include "platform/windows/dynamic_function.h"

namespace quellmark::platform::windows {

namespace {

using WaitOnAddressFn = BOOL WINAPI(volatile VOID*, PVOID, SIZE_T, DWORD);
using WakeByAddressFn = VOID WINAPI(PVOID);

constexpr auto kPollStep = std::chrono::milliseconds(10);

template <class Fn>
Fn* resolve_synch_function(const char* name) {
  if (Fn* fn = resolve_function<Fn>(L"api-ms-win-core-synch-l1-2-0.dll", name)) return fn;
  return resolve_function<Fn>(L"kernelbase.dll", name);
}

DWORD timeout_ms(std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return INFINITE;
  const auto count = timeout->count();
  if (count <= 0) return 0;
  // INFINITE itself is reserved for "no limit", which is also what a longer wait means.
  if (static_cast<unsigned long long>(count) >= INFINITE) return INFINITE;
  return static_cast<DWORD>(count);
}

class WindowsWakeWords final : public WakeWords {
 public:
  WindowsWakeWords()
      : wait_(resolve_synch_function<WaitOnAddressFn>("WaitOnAddress")),
        wake_single_(resolve_synch_function<WakeByAddressFn>("WakeByAddressSingle")),
        wake_all_(resolve_synch_function<WakeByAddressFn>("WakeByAddressAll")) {
    if (!wait_ || !wake_single_ || !wake_all_) wait_ = nullptr;
  }

  void wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
            std::optional<std::chrono::milliseconds> timeout) override {
    if (wait_) {
      wait_(address(word), &expected, sizeof expected, timeout_ms(timeout));
      return;
    }
    poll(word, expected, timeout);
  }

  void wake_one(const std::atomic<std::uint32_t>& word) override {
    if (wait_) {
      wake_single_(address(word));
    } else {
      wakes_.fetch_add(1);
    }
  }

  void wake_all(const std::atomic<std::uint32_t>& word) override {
    if (wait_) {
      wake_all_(address(word));
    } else {
      wakes_.fetch_add(1);
    }
  }

 private:
  static void* address(const std::atomic<std::uint32_t>& word) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return const_cast<std::atomic<std::uint32_t>*>(&word);
  }

  void poll(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
            std::optional<std::chrono::milliseconds> timeout) {
    const std::uint64_t seen = wakes_.load();
    const auto start = std::chrono::steady_clock::now();
    while (word.load() == expected && wakes_.load() == seen) {
      auto step = std::chrono::steady_clock::duration(kPollStep);
      if (timeout) {
        const auto left = start + *timeout - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        step = std::min(step, left);
      }
      std::this_thread::sleep_for(step);
    }
  }

  WaitOnAddressFn* wait_;
  WakeByAddressFn* wake_single_;
  WakeByAddressFn* wake_all_;
  std::atomic<std::uint64_t> wakes_{0};
};

}  // namespace

}  // namespace quellmark::platform::windows

namespace quellmark::platform {

WakeWords& system_wake_words() {
  static windows::WindowsWakeWords words;
  return words;
}

}  // namespace quellmark::platform
