// The system clipboard behind text fields: Unicode text in and out, as other programs see it.

#include "platform/windows/clipboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/windows/wide.h"

namespace quellmark {
namespace {

using platform::windows::WindowsClipboard;

// Puts text on the clipboard the way another program would.
void put_wide(const std::wstring& text, std::size_t extra_units = 0) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1 + extra_units) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  CloseClipboard();
}

std::wstring get_wide() {
  std::wstring out;
  if (!OpenClipboard(nullptr)) return L"<closed>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    out = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return out;
}

TEST(WindowsClipboard, TraditionalChineseAndSurrogatePairsRoundTrip) {
  WindowsClipboard clipboard(nullptr);
  const std::string text = "\xE7\xA8\x8B\xE5\xBC\x8F C:/Tools/App.exe \xF0\x9F\x98\x80";
  clipboard.write(text);
  // Another program reads UTF-16 with the pair intact.
  EXPECT_EQ(get_wide(), L"\u7A0B\u5F0F C:/Tools/App.exe \U0001F600");
  EXPECT_EQ(clipboard.read().value_or("<none>"), text);
}

TEST(WindowsClipboard, ReadsTextOthersPutAndStopsAtTheTerminator) {
  WindowsClipboard clipboard(nullptr);
  put_wide(L"\u8A2D\u5B9A", /*extra_units=*/8);  // a block larger than its text
  EXPECT_EQ(clipboard.read().value_or("<none>"), "\xE8\xA8\xAD\xE5\xAE\x9A");
  // No text on the clipboard: nothing, not an empty text.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(clipboard.read().has_value());
}

}  // namespace
}  // namespace quellmark
