#pragma once

// The system clipboard as the toolkit's clipboard: Unicode text only (CF_UNICODETEXT).

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/clipboard.h"

namespace quellmark::platform::windows {

class WindowsClipboard final : public toolkit::Clipboard {
 public:
  // `owner` becomes the clipboard's owner when text is written; null is allowed.
  explicit WindowsClipboard(HWND owner) : owner_(owner) {}
  std::optional<std::string> read() override;
  void write(std::string_view text) override;

 private:
  HWND owner_;
};

}  // namespace quellmark::platform::windows
