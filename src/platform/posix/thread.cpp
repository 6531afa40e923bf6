// Host back end of the thread and fault services, for the native test build.

#include "platform/thread.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quellmark::platform {

void name_current_thread(std::string_view name) {
  // Linux keeps at most 15 bytes of a thread name.
  std::string shortened(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortened.c_str());
}

std::string capture_backtrace() {
  void* frames[64];
  const int count = backtrace(frames, 64);
  if (count <= 0) return "backtrace: unavailable";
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

void on_signal(int signal_number) {
  if (g_handler) g_handler(std::string("fatal signal ") + strsignal(signal_number));
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void install_fatal_fault_handler(FatalFaultHandler handler) {
  g_handler = handler;
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace quellmark::platform
