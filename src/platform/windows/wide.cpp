#include "platform/windows/wide.h"

#include <windows.h>

namespace quellmark::platform::windows {

std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  }
  return out;
}

std::string to_utf8(std::wstring_view text) {
  std::string out;
  to_utf8(text, out);
  return out;
}

void to_utf8(std::wstring_view text, std::string& out) {
  if (text.empty()) {
    out.clear();
    return;
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  }
}

}  // namespace quellmark::platform::windows
