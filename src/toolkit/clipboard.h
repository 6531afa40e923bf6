#pragma once

// The clipboard text inputs copy to and paste from. The window host installs the system's; where
// none is installed (tests, offscreen drawing) a clipboard in memory serves.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark::toolkit {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // UTF-8 text, or nothing when the clipboard holds no text or cannot be opened.
  virtual std::optional<std::string> read() = 0;
  virtual void write(std::string_view text) = 0;
};

class MemoryClipboard final : public Clipboard {
 public:
  std::optional<std::string> read() override { return text_; }
  void write(std::string_view text) override { text_ = std::string(text); }

 private:
  std::optional<std::string> text_;
};

// The installed clipboard, or the process's memory one.
Clipboard& clipboard();

// Installs a clipboard while it lives; scopes nest.
class ClipboardScope {
 public:
  explicit ClipboardScope(Clipboard& clipboard);
  ~ClipboardScope();
  ClipboardScope(const ClipboardScope&) = delete;
  ClipboardScope& operator=(const ClipboardScope&) = delete;

 private:
  Clipboard* previous_;
};

}  // namespace quellmark::toolkit
