#pragma once

// Starting a Linux program (xdotool, for input from the X server) from a test under Wine.

#include <windows.h>

#include <cstdio>
#include <random>
#include <string>

namespace quellmark::testing {

inline constexpr wchar_t kXdotool[] = L"Z:\\usr\\bin\\xdotool";

// Whether xdotool and an X display are at hand.
inline bool xdotool_available() {
  return GetFileAttributesW(kXdotool) != INVALID_FILE_ATTRIBUTES &&
         GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) != 0;
}

// Wine starts Unix programs through CreateProcess but hands back no handles for them: the
// process handle is null and the thread handle is whatever its stack held, often a live handle
// of this process (the registry's cached root key, say). Only real handles are closed.
inline bool start_unix_program(std::wstring command_line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // No creation flags: Wine refuses some of them for Unix programs.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return false;
  }
  if (pi.hProcess != nullptr) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  return true;
}

// The start of the names of this test process's files under the host's /tmp. Wine numbers the
// processes of each prefix afresh, so a run in another checkout at the same moment may have our
// process id: a random part keeps the two apart.
inline const std::string& host_file_stem() {
  static const std::string stem = [] {
    std::random_device random;
    char text[64];
    std::snprintf(text, sizeof text, "/tmp/quellmark-%lu-%08x%08x",
                  static_cast<unsigned long>(GetCurrentProcessId()), random(), random());
    return std::string(text);
  }();
  return stem;
}

}  // namespace quellmark::testing
