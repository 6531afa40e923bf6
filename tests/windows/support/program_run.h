#pragma once

// quellmark.exe run as a user would: copied into a fresh folder beside a complete settings file
// with the update check off (so no run contacts the network), started with its output caught.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "windows/support/gallery_runs.h"
#include "test_paths.h"

namespace quellmark::testing {

inline std::filesystem::path built_program() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(std::wstring(buffer, length)).parent_path() / L"quellmark.exe";
}

// Whole lines of the settings file and what replaces each.
using SettingsLines = std::vector<std::pair<std::string, std::string>>;

// The defaults with the update check off, with `lines` replaced.
struct ProgramCopy {
  TempDir dir;
  std::filesystem::path exe = dir.path() / "quellmark.exe";
  explicit ProgramCopy(const SettingsLines& lines = {}) {
    std::filesystem::copy_file(built_program(), exe);
    std::string settings =
        read_file(std::filesystem::path(platform::windows::to_wide(QUELLMARK_SOURCE_DIR)) /
                  "tests" / "settings" / "golden" / "no_update_check.toml");
    for (const auto& [from, to] : lines) {
      const std::size_t at = settings.find("\n" + from + "\n");
      if (at == std::string::npos) {
        ADD_FAILURE() << "the settings have no line " << from;
        continue;
      }
      settings.replace(at + 1, from.size(), to);
    }
    write_file(settings_file(), settings);
  }
  std::filesystem::path settings_file() const { return dir.path() / "settings.toml"; }
  std::filesystem::path log() const { return dir.path() / "quellmark-diagnostics.log"; }
  std::filesystem::path output() const { return dir.path() / "output.txt"; }
};

// Standard output and error go to `output` when given. With `suspended_thread` the process is
// made suspended and its first thread is handed back, to be resumed by the caller.
inline platform::windows::UniqueHandle start_program(
    const std::filesystem::path& exe, const std::wstring& arguments = L"",
    const std::filesystem::path& output = {},
    platform::windows::UniqueHandle* suspended_thread = nullptr) {
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  platform::windows::UniqueHandle file;
  if (!output.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    file.reset(CreateFileW(output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file.get();
    startup.hStdError = file.get();
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, file ? TRUE : FALSE,
                      suspended_thread ? CREATE_SUSPENDED : 0, nullptr,
                      exe.parent_path().wstring().c_str(), &startup, &info)) {
    ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
    return platform::windows::UniqueHandle();
  }
  if (suspended_thread)
    suspended_thread->reset(info.hThread);
  else
    CloseHandle(info.hThread);
  return platform::windows::UniqueHandle(info.hProcess);
}

// Under Wine the interface cannot read Windows' appearance, and says so on standard error each
// time it builds its theme; nothing else may be written there.
inline ::testing::AssertionResult only_appearance_lines(const std::string& output) {
  constexpr std::string_view kLine = "Unable to read Windows appearance: ";
  if (output.empty()) return ::testing::AssertionFailure() << "no appearance line";
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    if (output.compare(at, kLine.size(), kLine) != 0 || end - at == kLine.size())
      return ::testing::AssertionFailure() << "unexpected output: " << output;
    at = end + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quellmark::testing
