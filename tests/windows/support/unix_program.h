#pragma once

// Starting a Linux program (xdotool, for input from the X server) from a test under Wine.

#include <windows.h>

#include <string>

namespace quellmark::testing {

inline constexpr wchar_t kXdotool[] = L"Z:\\usr\\bin\\xdotool";

// Whether xdotool and an X display are at hand.
inline bool xdotool_available() {
  return GetFileAttributesW(kXdotool) != INVALID_FILE_ATTRIBUTES &&
         GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) != 0;
}

// Wine starts Unix programs through CreateProcess; the handle it returns cannot be waited on.
inline bool start_unix_program(std::wstring command_line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace quellmark::testing
