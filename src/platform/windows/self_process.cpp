#include "platform/windows/self_process.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

// The module path, or the error that kept it from being read.
Result<std::wstring, DWORD> read_own_module_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return Err<DWORD>{GetLastError()};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    if (buffer.size() >= 32768) return Err<DWORD>{ERROR_INSUFFICIENT_BUFFER};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::wstring> own_module_path() {
  auto path = read_own_module_path();
  if (!path) return std::nullopt;
  return std::move(*path);
}

Result<std::string> WindowsSelfProcess::executable_path() const {
  auto path = read_own_module_path();
  if (!path) return fail(windows_error_text(path.error()));
  return to_utf8(*path);
}

std::uint32_t WindowsSelfProcess::process_id() const { return GetCurrentProcessId(); }

bool WindowsSelfProcess::is_elevated() const {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  UniqueHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD returned = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &returned)) {
    return false;
  }
  return elevation.TokenIsElevated != 0;
}

bool WindowsSelfProcess::relaunch_elevated(std::string_view argument) {
  auto path = executable_path();
  if (!path) return false;
  const std::wstring file = to_wide(*path);
  const std::wstring parameters = to_wide(argument);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info) || !info.hProcess) return false;
  UniqueHandle process(info.hProcess);
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::vector<std::string> command_line_arguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  if (!arguments) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    out.push_back(to_utf8(arguments[i]));
  LocalFree(arguments);
  return out;
}

}  // namespace quellmark::platform::windows
