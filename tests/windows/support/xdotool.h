#pragma once

// xdotool, the Linux program that drives the virtual display's pointer and keyboard as a user
// would. Wine starts it directly.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/windows/wide.h"

namespace quellmark::testing {

// Runs xdotool with the arguments and waits for it. Wine gives no usable wait or exit code for a
// Unix child, so a shell around it leaves a file when it is done.
inline bool xdotool(const std::string& arguments) {
  namespace pw = platform::windows;
  static int runs = 0;
  const std::string done = "/tmp/quellmark-xdotool-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++runs);
  std::wstring line = L"Z:\\bin\\sh -c \"/usr/bin/xdotool " + pw::to_wide(arguments) + L"; touch " +
                      pw::to_wide(done) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No creation flags: Wine refuses some of them for Unix programs.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    ADD_FAILURE() << "xdotool did not start: error " << GetLastError();
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  const std::filesystem::path marker = L"Z:" + pw::to_wide(done);
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    if (std::filesystem::exists(marker, ec)) {
      std::filesystem::remove(marker, ec);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "xdotool did not finish: " << arguments;
  return false;
}

// A left click at a screen point.
inline bool xdotool_click(POINT screen) {
  return xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                 " click 1");
}

}  // namespace quellmark::testing
