#include "platform/windows/win_error.h"

#include <windows.h>

#include <array>
#include <mutex>

#include "platform/windows/wide.h"

namespace quellmark::platform::windows {

std::string windows_error_description(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) text = to_utf8(std::wstring_view(buffer, length));
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string windows_error_text(std::uint32_t code) {
  std::string text = windows_error_description(code);
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

SharedText windows_error_message(std::uint32_t code) {
  // A call that fails every cycle (a function Wine lacks, a process that refuses its rights)
  // fails with a handful of codes: their texts are formatted once and shared from then on.
  struct Known {
    std::uint32_t code = 0;
    SharedText text;
  };
  static std::mutex mutex;
  static std::array<Known, 16> known;
  static std::size_t count = 0;
  {
    const std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < count; ++i)
      if (known[i].code == code) return known[i].text;
  }
  SharedText text(windows_error_text(code));
  const std::lock_guard lock(mutex);
  for (std::size_t i = 0; i < count; ++i)
    if (known[i].code == code) return known[i].text;
  if (count < known.size()) known[count++] = {code, text};
  return text;
}

OsError windows_error(std::uint32_t code) {
  return OsError{windows_error_kind(code), code, windows_error_message(code)};
}

OsError last_windows_error() { return windows_error(GetLastError()); }

OsError process_error(std::uint32_t code) {
  return OsError{process_error_kind(code), code, windows_error_message(code)};
}

OsError last_process_error() { return process_error(GetLastError()); }

}  // namespace quellmark::platform::windows
