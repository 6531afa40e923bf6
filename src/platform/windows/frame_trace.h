#pragma once

// What the main window draws, for measuring it. The time from the process's start to its first
// frame goes to the diagnostics log once, and with it the time from the window's first showing. With QUELLMARK_FRAME_TRACE naming a file, every frame
// is appended to it as one line: the milliseconds since the process started, the device pixels
// repainted, and the bounding box of the repainted area (x, y, width, height).

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace quellmark::platform::windows {

class FrameTrace {
 public:
  FrameTrace();
  ~FrameTrace();
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // One frame drawn over `areas` (client device pixels).
  void drawn(std::span<const RECT> areas);
  // The window is about to show; only the first time counts.
  void showing();
  std::uint64_t frames() const { return frames_; }

 private:
  long long since_start_ms() const;

  std::FILE* file_ = nullptr;
  std::chrono::steady_clock::time_point opened_;
  long long started_before_ms_ = 0;  // how long the process had run when this was made
  std::optional<std::chrono::steady_clock::time_point> shown_;
  std::uint64_t frames_ = 0;
};

}  // namespace quellmark::platform::windows
