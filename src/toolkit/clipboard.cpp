#include "toolkit/clipboard.h"

namespace quellmark::toolkit {

namespace {
// The interface runs on one thread; the clipboard is used from it only.
Clipboard* installed = nullptr;
}  // namespace

Clipboard& clipboard() {
  static MemoryClipboard memory;
  return installed != nullptr ? *installed : memory;
}

ClipboardScope::ClipboardScope(Clipboard& c) : previous_(installed) { installed = &c; }
ClipboardScope::~ClipboardScope() { installed = previous_; }

}  // namespace quellmark::toolkit
