#pragma once

// The Windows event watcher and the low-level input hooks on Win32: each on its own thread that
// blocks in GetMessageW. Power-setting, suspend/resume and session registrations are resolved at
// run time.

#include "platform/message_loops.h"

namespace quellmark::platform::windows {

inline constexpr const wchar_t* kEventWindowClass = L"QuellmarkAutomationEvents";

class WindowsMessageLoopThreads final : public MessageLoopThreads {
 public:
  MessageLoopStart start_windows_event_watcher(
      std::shared_ptr<const WindowsEventCallback> callback) override;
  MessageLoopStart start_input_hooks(bool keyboard, bool mouse,
                                     std::shared_ptr<const RawInputCallback> callback) override;
};

}  // namespace quellmark::platform::windows
