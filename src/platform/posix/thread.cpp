// Host back end of the thread and fault services, for the native test build.

#include "platform/thread.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/diagnostics_log.h"

namespace quellmark::platform {

// The copy also supplies the terminating NUL that a string_view need not have. A longer name would
// be refused whole, not cut: "diagnostics-writer" is set as "diagnostics-wri".
void name_current_thread(std::string_view name) {
  // Linux keeps at most 15 bytes of a thread name.
  std::string shortened(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortened.c_str());
}

std::string capture_backtrace() {
  void* frames[64];
  // A deeper stack is cut to its 64 innermost frames.
  const int count = backtrace(frames, 64);
  if (count <= 0) return "backtrace: unavailable";
  // The pointers and their texts share one allocation, so a single free releases them all and no
  // text may be freed by itself.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                       &std::free);
  if (!symbols) return "backtrace: unavailable";
  std::string out = "backtrace:";
  for (int i = 0; i < count; ++i) {
    out += "\n  ";
    out += symbols.get()[i];
  }
  return out;
}

namespace {

FatalFaultHandler g_handler = nullptr;

// After the report the default action is restored and the same signal raised again, so the process
// still ends by that signal and its parent sees which one.
void on_signal(int signal_number) {
  if (g_handler) g_handler(std::string("fatal signal ") + strsignal(signal_number));
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void install_fatal_fault_handler(FatalFaultHandler handler) {
  // Set before the signals are hooked, so a fault right after the first sigaction already finds
  // it.
  g_handler = handler;
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // The default action returns on entry, so a second fault of the same kind during the report
    // ends the process instead of reporting again.
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace quellmark::platform

namespace quellmark::platform {

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

// Takes ownership of the ThreadStart, which is freed when the thread function returns. An
// exception leaving this function would terminate the process, so both kinds are reported here.
void* run_started_thread(void* parameter) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  name_current_thread(start->name);
  try {
    start->body();
  } catch (const std::exception& e) {
    report_panic("exception in thread " + start->name + ": " + e.what());
  } catch (...) {
    report_panic("exception of unknown type in thread " + start->name);
  }
  return nullptr;
}

class PosixThreadStarter final : public ThreadStarter {
 public:
  std::optional<std::string> start_detached(std::string_view name, std::size_t stack_reservation,
                                            std::function<void()> body) override {
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::string(name), std::move(body)});
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached because no one joins the thread; the system reclaims its resources when it ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stack_reservation != 0) {
      // A size below PTHREAD_STACK_MIN would be refused and leave the default in force, so it is
      // raised to the minimum; 0 asks for the default.
      pthread_attr_setstacksize(&attributes,
                                std::max<std::size_t>(stack_reservation, PTHREAD_STACK_MIN));
    }
    pthread_t thread;
    // Passed without giving up ownership, so a failed creation still frees it on return.
    const int code = pthread_create(&thread, &attributes, &run_started_thread, start.get());
    pthread_attr_destroy(&attributes);
    if (code != 0) return thread_start_failure_text(std::strerror(code), static_cast<unsigned>(code));
    // The new thread owns the object now and may already have deleted it, so it must not be read
    // from here on.
    start.release();
    return std::nullopt;
  }
};

}  // namespace

struct WaitLock::State {
  std::mutex lock;
  std::condition_variable condition;
};

WaitLock::WaitLock() : state_(std::make_unique<State>()) {}
WaitLock::~WaitLock() = default;
void WaitLock::lock() { state_->lock.lock(); }
void WaitLock::unlock() { state_->lock.unlock(); }
void WaitLock::notify_one() { state_->condition.notify_one(); }
void WaitLock::notify_all() { state_->condition.notify_all(); }

// The lock must be held on entry and is held again on return, but free during the sleep. The wait
// has no predicate and may end without a notify, so the caller has to re-check its condition.
void WaitLock::sleep(std::unique_lock<WaitLock>& held) {
  // The caller holds this lock through `held`; the condition sleeps on the mutex inside it.
  std::unique_lock<std::mutex> inner(state_->lock, std::adopt_lock);
  state_->condition.wait(inner);
  // Gives the mutex back still locked; otherwise inner would unlock it on leaving while `held`
  // still counts as its owner.
  inner.release();
  (void)held;
}

ThreadStarter& system_thread_starter() {
  static PosixThreadStarter starter;
  return starter;
}

}  // namespace quellmark::platform
