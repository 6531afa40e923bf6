// The tray's popup menu is drawn by the system with its menu font, not by our text engine: in
// Traditional Chinese every character of every entry must come out as a glyph, never as the
// missing-glyph box, while the menu font keeps a Latin face for Latin text.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/wide.h"
#include "settings/settings.h"
#include "ui/strings/strings.h"
#include "ui/shell/tray_menu.h"

namespace quellmark {
namespace {

void collect_texts(const std::vector<TrayMenuEntry>& entries, std::vector<std::string>& out) {
  for (const TrayMenuEntry& entry : entries) {
    if (!entry.text.empty()) out.push_back(entry.text);
    collect_texts(entry.children, out);
  }
}

// Draws one character with the menu font, black on white, and returns the pixels.
class MenuFontCanvas {
 public:
  static constexpr int kSide = 64;

  MenuFontCanvas() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ok_ = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE;
    font_ = CreateFontIndirectW(&metrics.lfMenuFont);
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ =
        CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    ok_ = ok_ && font_ && dc_ && bitmap_ && bits_;
    if (!ok_) return;
    old_bitmap_ = SelectObject(dc_, bitmap_);
    old_font_ = SelectObject(dc_, font_);
  }
  ~MenuFontCanvas() {
    if (old_font_) SelectObject(dc_, old_font_);
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    if (font_) DeleteObject(font_);
  }
  MenuFontCanvas(const MenuFontCanvas&) = delete;
  MenuFontCanvas& operator=(const MenuFontCanvas&) = delete;

  bool ok() const { return ok_; }

  std::vector<DWORD> draw(wchar_t c) {
    RECT all{0, 0, kSide, kSide};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkMode(dc_, TRANSPARENT);
    TextOutW(dc_, 8, 8, &c, 1);
    GdiFlush();
    return std::vector<DWORD>(bits_, bits_ + kSide * kSide);
  }

  std::string family() const {
    const UINT size = GetOutlineTextMetricsW(dc_, 0, nullptr);
    if (size == 0) return {};
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(dc_, size, metrics) == 0) return {};
    return platform::windows::to_utf8(reinterpret_cast<const wchar_t*>(
        buffer.data() + reinterpret_cast<std::uintptr_t>(metrics->otmpFamilyName)));
  }

 private:
  bool ok_ = false;
  HFONT font_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  DWORD* bits_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  HGDIOBJ old_font_ = nullptr;
};

TEST(MenuFont, DrawsEveryTraditionalChineseMenuCharacter) {
  const std::shared_ptr<const std::string> previous = current_locale();
  set_current_locale("zh-TW");
  Settings settings = default_settings();
  settings.advanced.show_advanced_controls = true;
  std::vector<std::string> texts;
  collect_texts(tray_menu_entries(build_tray_menu_model(settings, false)), texts);
  set_current_locale(previous ? *previous : "en");

  MenuFontCanvas canvas;
  ASSERT_TRUE(canvas.ok());
  // No font has a glyph for a noncharacter, so this is the box a missing glyph gets.
  const std::vector<DWORD> box = canvas.draw(L'\uFFFF');
  int chinese = 0;
  for (const std::string& text : texts) {
    for (wchar_t c : platform::windows::to_wide(text)) {
      if (c < 0x2E80 || (c >= 0xD800 && c <= 0xDFFF)) continue;
      ++chinese;
      EXPECT_TRUE(canvas.draw(c) != box) << text << ": U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  // Without Chinese labels the loop above checks nothing.
  EXPECT_GT(chinese, 10);
  // A link must add the Chinese face behind the menu font, not put it in front of Latin text.
  const std::string family = canvas.family();
  EXPECT_FALSE(family.empty());
  EXPECT_EQ(family.find("CJK"), std::string::npos) << family;
}

}  // namespace
}  // namespace quellmark
