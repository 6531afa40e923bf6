// The frame trace writes only to a file beside the executable, whatever path its variable names.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/windows/frame_trace.h"
#include "support/temp_dir.h"
#include "support/toolkit/harness.h"
#include "toolkit/display_list.h"
#include "toolkit/text.h"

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

// The cache trace keeps each cache's most at once: a cache that shrinks, or one made again after
// the window hid, leaves the figures as they were; a folder in the name writes nothing.
TEST(FrameTrace, TheCacheTraceKeepsEachCachesPeak) {
  const std::wstring name = L"cache-trace-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const fs::path beside = executable_folder() / name;
  toolkit::testing::FixedTextMeasurer fixed;
  toolkit::DisplayList shown({100, 100});
  toolkit::Quad quad;
  quad.bounds = {0, 0, 10, 10};
  quad.background = toolkit::Color{1, 0, 0, 1};
  shown.fill_quad(quad);
  {
    SetEnvironmentVariableW(L"QUELLMARK_CACHE_TRACE", name.c_str());
    platform::windows::FrameTrace trace;
    SetEnvironmentVariableW(L"QUELLMARK_CACHE_TRACE", nullptr);
    toolkit::CachedTextMeasurer measurer(fixed, 4096);
    for (const char* text : {"one", "two", "three"})
      (void)measurer.measure(text, {}, 100, toolkit::TextWrap::None);
    const std::size_t peak = measurer.figures().peak_bytes;
    ASSERT_GT(peak, 0u);
    trace.caches({&measurer, nullptr, nullptr, nullptr, &shown});
    // A new, smaller cache in its place: the peak stays.
    toolkit::CachedTextMeasurer again(fixed, 4096);
    (void)again.measure("one", {}, 100, toolkit::TextWrap::None);
    trace.caches({&again, nullptr, nullptr, nullptr, nullptr});
    const std::string table = testing::read_file(beside);
    fs::remove(beside);
    EXPECT_NE(table.find("text_measurements " + std::to_string(peak) + " 3 0 4096\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("shown_display_list "), std::string::npos) << table;
  }
  SetEnvironmentVariableW(L"QUELLMARK_CACHE_TRACE", (L"..\\" + name).c_str());
  {
    platform::windows::FrameTrace trace;
    trace.caches({nullptr, nullptr, nullptr, nullptr, &shown});
  }
  SetEnvironmentVariableW(L"QUELLMARK_CACHE_TRACE", nullptr);
  EXPECT_FALSE(fs::exists(executable_folder().parent_path() / name));
}

}  // namespace
}  // namespace quellmark
