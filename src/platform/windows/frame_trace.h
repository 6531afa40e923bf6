#pragma once

// What the main window draws, for measuring it. The time from the process's start to its first
// frame goes to the diagnostics log once, and with it the time from the window's first showing.
// In a build with QUELLMARK_TRACE_FILES (the bench variants and the tests, never the shipped
// program), with QUELLMARK_FRAME_TRACE naming a file, every frame is appended to it as one line:
// the milliseconds since the process started, the device pixels repainted, the bounding box of
// the repainted area (x, y, width, height), then the microseconds the window thread spent on it
// since the frame before (handling messages and rebuilding the view, moving the frame on and
// diffing it, rendering, copying to the screen) and the process's CPU time so far in
// microseconds, and the number of areas repainted.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "toolkit/byte_budget.h"

namespace quellmark::toolkit {
class CachedTextMeasurer;
class DisplayList;
}  // namespace quellmark::toolkit

namespace quellmark::platform::windows {

class AreaCache;
class D2DRenderer;
class DWriteText;

// The window's caches as one frame left them; any may be absent (hidden, the drawing stack is
// given back).
struct WindowCaches {
  const toolkit::CachedTextMeasurer* measurer = nullptr;
  const DWriteText* text = nullptr;
  const D2DRenderer* renderer = nullptr;
  const AreaCache* kept = nullptr;
  const toolkit::DisplayList* shown = nullptr;
};

class FrameTrace {
 public:
  enum class Phase : std::uint8_t { Process, Prepare, Render, Copy };
  static constexpr std::size_t kPhases = 4;

  // Times one phase of the window thread's work for the next traced frame.
  class Timed {
   public:
    Timed(FrameTrace& trace, Phase phase)
        : trace_(trace), phase_(phase), start_(std::chrono::steady_clock::now()) {}
    ~Timed() { trace_.spent(phase_, std::chrono::steady_clock::now() - start_); }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

   private:
    FrameTrace& trace_;
    Phase phase_;
    std::chrono::steady_clock::time_point start_;
  };

  FrameTrace();
  ~FrameTrace();
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // One frame drawn over `areas` (client device pixels).
  void drawn(std::span<const RECT> areas);
  // In the same builds, with QUELLMARK_CACHE_TRACE naming a file beside the executable, the most
  // each cache held at once (bytes and entries, with its drops and its bound) is written to it
  // whole whenever one of them grew: one line per cache, "name peak_bytes peak_entries dropped max_bytes".
  void caches(const WindowCaches& caches);
  // The window is about to show; only the first time counts.
  void showing();
  std::uint64_t frames() const { return frames_; }
  bool tracing() const { return file_ != nullptr; }
  void spent(Phase phase, std::chrono::steady_clock::duration time) {
    spent_[static_cast<std::size_t>(phase)] += time;
  }

 private:
  long long since_start_ms() const;

  std::FILE* file_ = nullptr;
  std::optional<std::wstring> cache_file_;
  std::map<std::string, toolkit::CacheFigures> cache_peaks_;
  std::chrono::steady_clock::time_point opened_;
  long long started_before_ms_ = 0;  // how long the process had run when this was made
  std::optional<std::chrono::steady_clock::time_point> shown_;
  std::uint64_t frames_ = 0;
  std::chrono::steady_clock::duration spent_[kPhases]{};
};

}  // namespace quellmark::platform::windows
