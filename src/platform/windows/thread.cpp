#include "platform/thread.h"

#include <windows.h>

#include <cstdio>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/wide.h"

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
