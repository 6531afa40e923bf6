#pragma once

// What a test executable started in a role of its own (a watchdog, a program to kill) reads.

#include <windows.h>

#include <string>

#include "platform/windows/wide.h"

namespace quellmark::testing {

// The variable's value; empty when it is unset or longer than 2,047 units.
inline std::wstring environment(const wchar_t* name) {
  wchar_t buffer[2048];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 2048);
  if (length == 0 || length >= 2048) return {};
  return std::wstring(buffer, length);
}

inline std::string own_executable() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return platform::windows::to_utf8(std::wstring_view(buffer, length));
}

}  // namespace quellmark::testing
