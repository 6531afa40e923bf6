#include "platform/thread.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "core/diagnostics_log.h"
#include "platform/windows/dynamic_function.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform {

void name_current_thread(std::string_view name) {
  using SetThreadDescriptionFn = HRESULT WINAPI(HANDLE, PCWSTR);
  static auto* set_description =
      windows::resolve_function<SetThreadDescriptionFn>(L"kernel32.dll", "SetThreadDescription");
  if (set_description) set_description(GetCurrentThread(), windows::to_wide(name).c_str());
}

std::string capture_backtrace() {
  void* frames[62];
  const USHORT count = RtlCaptureStackBackTrace(0, 62, frames, nullptr);
  if (count == 0) return "backtrace: unavailable";
  std::string out = "backtrace:";
  for (USHORT i = 0; i < count; ++i) {
    char line[600];
    HMODULE module = nullptr;
    wchar_t module_path[MAX_PATH] = L"?";
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frames[i]), &module)) {
      GetModuleFileNameW(module, module_path, MAX_PATH);
    }
    std::wstring_view path(module_path);
    const auto slash = path.find_last_of(L"\\/");
    const std::string module_name =
        windows::to_utf8(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    const auto offset =
        reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module);
    std::snprintf(line, sizeof line, "\n  %2u: %s+0x%llx", static_cast<unsigned>(i),
                  module_name.c_str(), static_cast<unsigned long long>(offset));
    out += line;
  }
  return out;
}

namespace {

FatalFaultHandler g_handler = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  if (g_handler && info && info->ExceptionRecord) {
    char description[160];
    std::snprintf(description, sizeof description, "unhandled exception 0x%08lx at %p",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                  info->ExceptionRecord->ExceptionAddress);
    g_handler(description);
  }
  if (g_previous_filter) return g_previous_filter(info);
  // End the process here rather than hand the fault to a debugger dialog nobody will answer.
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void install_fatal_fault_handler(FatalFaultHandler handler) {
  g_handler = handler;
  g_previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
}

}  // namespace quellmark::platform

namespace quellmark::platform {

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

DWORD WINAPI run_started_thread(void* parameter) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  name_current_thread(start->name);
  // A fault ends only this thread; its owners see what it held released.
  try {
    start->body();
  } catch (const std::exception& e) {
    report_panic("exception in thread " + start->name + ": " + e.what());
  } catch (...) {
    report_panic("exception of unknown type in thread " + start->name);
  }
  return 0;
}

class WindowsThreadStarter final : public ThreadStarter {
 public:
  std::optional<std::string> start_detached(std::string_view name, std::size_t stack_reservation,
                                            std::function<void()> body) override {
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::string(name), std::move(body)});
    HANDLE thread = CreateThread(nullptr, stack_reservation, &run_started_thread, start.get(),
                                 stack_reservation != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0,
                                 nullptr);
    if (thread == nullptr) {
      const DWORD code = GetLastError();
      return thread_start_failure_text(windows::windows_error_text(code), code);
    }
    start.release();  // the thread owns it now
    CloseHandle(thread);
    return std::nullopt;
  }
};

}  // namespace

struct WaitLock::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

WaitLock::WaitLock() : state_(std::make_unique<State>()) {}
WaitLock::~WaitLock() = default;
void WaitLock::lock() { AcquireSRWLockExclusive(&state_->lock); }
void WaitLock::unlock() { ReleaseSRWLockExclusive(&state_->lock); }
void WaitLock::notify_one() { WakeConditionVariable(&state_->condition); }
void WaitLock::notify_all() { WakeAllConditionVariable(&state_->condition); }

void WaitLock::sleep(std::unique_lock<WaitLock>&) {
  // Without a timeout the wait fails only on a broken lock; the caller's loop asks again.
  SleepConditionVariableSRW(&state_->condition, &state_->lock, INFINITE, 0);
}

ThreadStarter& system_thread_starter() {
  static WindowsThreadStarter starter;
  return starter;
}

}  // namespace quellmark::platform
