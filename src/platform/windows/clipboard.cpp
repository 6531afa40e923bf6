#include "platform/windows/clipboard.h"

#include <cstring>

#include "platform/windows/wide.h"

namespace quellmark::platform::windows {

namespace {

// Another program may hold the clipboard for a moment; a few short tries get past that.
bool open_clipboard(HWND owner) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

std::optional<std::string> WindowsClipboard::read() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !open_clipboard(owner_)) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The block may be larger than the text; the text ends at its terminator.
      const std::size_t units = GlobalSize(data) / sizeof(wchar_t);
      std::size_t length = 0;
      while (length < units && wide[length] != L'\0')
        ++length;
      text = to_utf8(std::wstring_view(wide, length));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void WindowsClipboard::write(std::string_view text) {
  const std::wstring wide = to_wide(text);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  if (block == nullptr) return;
  if (auto* out = static_cast<wchar_t*>(GlobalLock(block))) {
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
  }
  if (!open_clipboard(owner_)) {
    GlobalFree(block);
    return;
  }
  EmptyClipboard();
  // Once set, the block belongs to the system.
  if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) GlobalFree(block);
  CloseClipboard();
}

}  // namespace quellmark::platform::windows
