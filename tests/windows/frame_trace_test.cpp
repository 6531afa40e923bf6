// The frame trace writes only to a file beside the executable, whatever path its variable names.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/windows/frame_trace.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

fs::path executable_folder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(std::wstring(buffer, length)).parent_path();
}

// Traces one frame with the variable set to `value`.
void trace_one_frame(const std::wstring& value) {
  SetEnvironmentVariableW(L"QUELLMARK_FRAME_TRACE", value.c_str());
  {
    platform::windows::FrameTrace trace;
    const RECT area{0, 0, 10, 10};
    trace.drawn({&area, 1});
  }
  SetEnvironmentVariableW(L"QUELLMARK_FRAME_TRACE", nullptr);
}

TEST(FrameTrace, OnlyAFileBesideTheExecutableIsWritten) {
  testing::TempDir dir;
  const std::wstring name = L"frame-trace-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const struct {
    const wchar_t* what;
    std::wstring value;
    fs::path refused;
  } elsewhere[] = {
      {L"a full path", (dir.path() / name).wstring(), dir.path() / name},
      {L"a relative folder", L"..\\" + name, executable_folder().parent_path() / name},
      {L"a stream", name + L":hidden", executable_folder() / name},
  };
  for (const auto& c : elsewhere) {
    SCOPED_TRACE(fs::path(c.what).string());
    trace_one_frame(c.value);
    EXPECT_FALSE(fs::exists(c.refused));
  }

  const fs::path beside = executable_folder() / name;
  trace_one_frame(name);
  ASSERT_TRUE(fs::exists(beside));
  const std::string line = testing::read_file(beside);
  fs::remove(beside);
  // Milliseconds, pixels, then the repainted box.
  EXPECT_NE(line.find(" 100 0 0 10 10"), std::string::npos) << line;
}

}  // namespace
}  // namespace quellmark
