#pragma once

// A Wine program started by a test and ended when the test is done.

#include <windows.h>

#include <string>

namespace quellmark::testing {

class ChildProcess {
 public:
  // `command` is a full command line, e.g. "C:\\windows\\system32\\ping.exe -n 60 127.0.0.1".
  // Without CREATE_NO_WINDOW in `flags` a console program shares the test's console instead of
  // getting a console host process of its own.
  explicit ChildProcess(const std::wstring& command, bool hidden = true,
                        DWORD flags = CREATE_NO_WINDOW) {
    std::wstring line = command;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                       nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      pid_ = info.dwProcessId;
    } else {
      error_ = GetLastError();
    }
  }
  ~ChildProcess() {
    if (!process_) return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_; }
  // Why the start failed: the error CreateProcessW gave, 0 when it started.
  DWORD error() const { return error_; }

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  DWORD error_ = 0;
};

}  // namespace quellmark::testing
