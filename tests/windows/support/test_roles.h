#pragma once

// The test executable plays several processes of one Wine test: started with an environment
// switch it becomes, before any test runs, a watchdog, a program that changes a victim and waits
// to be killed, or a victim. What those roles share.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/self_process.h"
#include "platform/windows/child_process.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/wide.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_transport.h"
#include "recovery/recovery_watchdog.h"
#include "support/fake_power_api.h"

namespace quellmark::testing {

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

// The executable's path as the watchdog's log should see it: inside the test's folder.
class RedirectedSelf final : public platform::SelfProcess {
 public:
  explicit RedirectedSelf(std::string folder) : folder_(std::move(folder)) {}
  Result<std::string> executable_path() const override { return folder_ + "\\quellmark.exe"; }
  std::uint32_t process_id() const override { return GetCurrentProcessId(); }
  bool is_elevated() const override { return true; }
  bool relaunch_elevated(std::string_view) override { return false; }

 private:
  std::string folder_;
};

// The watchdog with a simulated power layer (so its plan clean-up succeeds under Wine), logging
// into `folder`; ends the process with its outcome.
[[noreturn]] inline void run_watchdog_role(const std::wstring& folder,
                                           platform::RecoveryRestore& restore) {
  platform::windows::WindowsPathResolver paths;
  FakePowerApi power;
  power.schemes.push_back(
      {*parse_power_plan_guid("381b4222-f694-41f0-9685-ff5bb260df2e"), "Balanced", "", {}});
  power.active = power.schemes[0].guid;
  WatchdogServices services{platform::windows::standard_streams(), restore, paths, power,
                            [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
  RedirectedSelf self(platform::windows::to_utf8(folder));
  const bool ran =
      run_recovery_watchdog({own_executable(), std::string(kWatchdogArgument)}, self, services);
  ExitProcess(ran ? 0 : 3);
}

// Starts this executable in one role, the variable set for the child alone.
inline std::unique_ptr<platform::ChildProcess> start_role(const wchar_t* variable,
                                                          const std::wstring& value) {
  SetEnvironmentVariableW(variable, value.c_str());
  platform::windows::WindowsChildProcesses children;
  auto child = children.start_piped(own_executable(), {});
  SetEnvironmentVariableW(variable, nullptr);
  EXPECT_TRUE(child) << (child ? "" : failure_text(child));
  return child ? std::move(*child) : nullptr;
}

inline std::string read_line(platform::ByteReader& reader) {
  LineReader lines(reader);
  auto line = lines.read_line();
  return line && line->has_value() ? **line : std::string();
}

}  // namespace quellmark::testing
