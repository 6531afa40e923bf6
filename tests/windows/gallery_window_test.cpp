// The gallery in a real window on the virtual display, driven by xdotool as a user would: a click
// on a button changes its counter, typed and pasted text lands in the field, the window keeps its
// minimum size and closing it only asks.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "windows/gallery/gallery.h"
#include "windows/support/child_process.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using testing::beside_tests;
using testing::Regions;
using testing::xdotool;

class GalleryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = dir_ / "gallery.log";
    std::wstring command = L"\"" + beside_tests(L"quellmark_gallery.exe").wstring() +
                           L"\" --window --seconds 60 --log \"" + log_.wstring() + L"\"";
    gallery_ = std::make_unique<testing::ChildProcess>(command, /*hidden=*/false);
    ASSERT_TRUE(gallery_->started());
    for (int i = 0; i < 200 && window_ == nullptr; ++i) {
      window_ = FindWindowW(nullptr, L"Quellmark gallery");
      if (window_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(wait_for_line("window "));

    auto text = pw::DWriteText::create("en-us");
    ASSERT_TRUE(text);
    toolkit::CachedTextMeasurer measurer(**text);
    toolkit::UserInterface ui(gallery::view(gallery::State{}), gallery::scene_size(),
                              toolkit::Tree(), measurer);
    Regions regions;
    ui.operate(regions);
    regions_ = regions.found;
  }

  // The screen point of a client point given in logical pixels.
  POINT screen(float x, float y) {
    const float scale = static_cast<float>(GetDpiForWindow(window_)) / 96.0f;
    POINT p{static_cast<LONG>(x * scale), static_cast<LONG>(y * scale)};
    ClientToScreen(window_, &p);
    return p;
  }

  bool click(float x, float y) {
    POINT p = screen(x, y);
    return xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
  }

  std::string log() {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // Waits until the log's last line starts with `prefix`; that line, or empty on timeout.
  bool wait_for_line(const std::string& line,
                     std::chrono::seconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      std::string all = log();
      if (all.find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no \"" << line << "\" in the log:\n" << log();
    return false;
  }

  testing::TempDir dir_;
  std::filesystem::path log_;
  std::unique_ptr<testing::ChildProcess> gallery_;
  HWND window_ = nullptr;
  std::map<std::string, toolkit::Rectangle> regions_;
};

TEST_F(GalleryWindow, ClicksTypingPastingMinimumSizeAndClose) {
  ASSERT_TRUE(regions_.count("buttons"));
  const toolkit::Rectangle buttons = regions_["buttons"];
  ASSERT_TRUE(click(buttons.x + 12, buttons.y + buttons.height / 2));
  ASSERT_TRUE(wait_for_line("counter 1\n"));
  ASSERT_TRUE(click(buttons.x + 12, buttons.y + buttons.height / 2));
  ASSERT_TRUE(wait_for_line("counter 2\n"));

  const toolkit::Rectangle input = regions_["input"];
  ASSERT_TRUE(click(input.x + 40, input.y + input.height / 2));
  ASSERT_TRUE(xdotool("type --delay 30 C:/Tools/App.exe"));
  ASSERT_TRUE(wait_for_line("input C:/Tools/App.exe\n"));

  // Traditional Chinese through the clipboard, replacing everything.
  const std::wstring chinese = L"\u7A0B\u5F0F\u8DEF\u5F91";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (chinese.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(block), chinese.c_str(), (chinese.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  ASSERT_TRUE(xdotool("key --delay 50 ctrl+a ctrl+v"));
  ASSERT_TRUE(wait_for_line("input " + pw::to_utf8(chinese) + "\n"));

  // Too small a size is refused.
  SetWindowPos(window_, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER);
  RECT client{};
  GetClientRect(window_, &client);
  const float scale = static_cast<float>(GetDpiForWindow(window_)) / 96.0f;
  EXPECT_GE(client.right, static_cast<LONG>(400 * scale));
  EXPECT_GE(client.bottom, static_cast<LONG>(300 * scale));

  // Closing only asks: the window stays.
  PostMessageW(window_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(wait_for_line("close requested\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(IsWindow(window_));
}

}  // namespace
}  // namespace quellmark
