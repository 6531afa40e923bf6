#pragma once

// What the tests that run the gallery program share: finding and running it, the regions of a
// laid-out scene, pixel boxes, and xdotool to drive its window as a user would.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/wide.h"
#include "support/toolkit/regions.h"
#include "toolkit/user_interface.h"
#include "ui/strings/strings.h"
#include "windows/render_pixels.h"
#include "windows/support/child_process.h"
#include "windows/support/unix_program.h"

namespace quellmark::testing {

inline std::filesystem::path beside_tests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / name;
}

// Runs the gallery with `arguments`; its exit code, or -1 when it did not finish in time.
inline int run_gallery(const std::wstring& arguments, DWORD timeout_ms = 240000) {
  std::wstring command =
      L"\"" + beside_tests(L"quellmark_gallery.exe").wstring() + L"\" " + arguments;
  ChildProcess child(command);
  if (!child.started()) return -2;
  if (WaitForSingleObject(child.handle(), timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 1;
  GetExitCodeProcess(child.handle(), &code);
  return static_cast<int>(code);
}

inline Rgb rgb(toolkit::Color c) {
  return {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
          static_cast<int>(c.b * 255 + 0.5f)};
}

// Where `view` puts its marked containers at `size`, measured with the text of `locale`.
inline std::map<std::string, toolkit::Rectangle> regions_of_view(toolkit::Element view,
                                                                 toolkit::Size size,
                                                                 const char* locale) {
  auto text = platform::windows::DWriteText::create(locale);
  if (!text) return {};
  toolkit::CachedTextMeasurer measurer(**text);
  toolkit::UserInterface ui(std::move(view), size, toolkit::Tree(), measurer);
  Regions regions;
  ui.operate(regions);
  return regions.found;
}

// The same for a gallery scene that makes its language current while it is built; the language
// in use before comes back after.
inline std::map<std::string, toolkit::Rectangle> regions_of_scene(
    toolkit::Element (*build)(const std::string& scene, bool chinese), toolkit::Size size,
    const std::string& scene, bool chinese) {
  const std::string before = *current_locale();
  auto regions = regions_of_view(build(scene, chinese), size, chinese ? "zh-tw" : "en-us");
  set_current_locale(before);
  return regions;
}

inline PixelBox box_of(toolkit::Rectangle r) {
  return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.right()),
          static_cast<int>(r.bottom())};
}

// Reads every photograph of a scene set, in both themes and languages, checks its size and
// hands it on.
using ShotCheck = std::function<void(const std::string& scene, bool dark, bool chinese,
                                     const platform::windows::PngImage& image)>;
inline void for_each_scene_shot(const std::filesystem::path& dir,
                                const std::vector<std::string>& scenes, toolkit::Size size,
                                std::string (*shot_name)(const std::string&, bool, bool),
                                const ShotCheck& check) {
  for (const auto& scene : scenes) {
    for (bool dark : {false, true}) {
      for (bool chinese : {false, true}) {
        const std::string name = shot_name(scene, dark, chinese);
        SCOPED_TRACE(name);
        auto image = platform::windows::read_png(dir / name);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, static_cast<std::uint32_t>(size.width));
        ASSERT_EQ(image->height, static_cast<std::uint32_t>(size.height));
        check(scene, dark, chinese, *image);
      }
    }
  }
}

// Runs xdotool (a Linux program, which Wine starts directly) and waits for it. Wine gives no
// usable wait or exit code for a Unix child, so a shell around it leaves a file when it is done;
// the gallery's log shows whether the input arrived.
inline bool xdotool(const std::string& arguments) {
  static int runs = 0;
  const std::string done = host_file_stem() + "-xdotool-" + std::to_string(++runs);
  if (!start_unix_program(L"Z:\\bin\\sh -c \"/usr/bin/xdotool " +
                          platform::windows::to_wide(arguments) + L"; touch " +
                          platform::windows::to_wide(done) + L"\"")) {
    ADD_FAILURE() << "xdotool did not start: error " << GetLastError();
    return false;
  }
  const std::filesystem::path marker = L"Z:" + platform::windows::to_wide(done);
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

}  // namespace quellmark::testing
