#pragma once

// Small areas of the frame as last rendered, each with the calls that drew it. A caret, or a
// control whose look flips between two states, is copied back from here instead of drawn again:
// under Wine every Direct2D frame wakes Direct3D's command thread, which then spins for tens of
// milliseconds however little was drawn. The copies are plain memory, copied row by row: a
// bitmap and a DC made for every small area a frame drew (a number that changed, kept for a look
// that never comes back) cost more under Wine than drawing the area.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/windows/frame_canvas.h"
#include "toolkit/byte_budget.h"
#include "toolkit/display_list.h"

namespace quellmark::platform::windows {

class AreaCache {
 public:
  static constexpr LONG kMaxPixels = 64 * 64;  // per area
  static constexpr std::size_t kMaxAreas = 16;
  // The pixels and calls of every kept area together. A visit of every page kept at most 121 KB
  // (9 areas), none dropped; about twice that.
  static constexpr std::size_t kMaxBytes = 256 << 10;

  // Copies the pixels kept for `calls` over `area` (with `clear` behind them) into `canvas`;
  // false when none are kept.
  bool restore(const RECT& area, const std::vector<toolkit::DrawItem>& calls,
               toolkit::Color clear, FrameCanvas& canvas);
  // Keeps the pixels of `area` in `canvas`, just drawn from `calls`. Larger areas are not kept;
  // past kMaxAreas or kMaxBytes the ones used longest ago go.
  void keep(const RECT& area, std::vector<toolkit::DrawItem> calls, toolkit::Color clear,
            const FrameCanvas& canvas);
  void clear() {
    areas_.clear();
    bytes_ = 0;
  }
  std::size_t size() const { return areas_.size(); }
  std::size_t bytes() const { return bytes_; }
  toolkit::CacheFigures figures() const;
  // What a list of drawing calls holds in memory, its texts and points included.
  static std::size_t calls_bytes(const std::vector<toolkit::DrawItem>& calls);

 private:
  struct Kept {
    RECT area;
    toolkit::Color clear;
    std::vector<toolkit::DrawItem> calls;
    std::vector<std::uint8_t> pixels;  // BGRA, the area's rows one after another
    std::uint64_t used;
    std::size_t bytes;
  };
  std::vector<Kept> areas_;
  std::uint64_t uses_ = 0;
  std::size_t bytes_ = 0;
  std::size_t peak_bytes_ = 0;
  std::size_t peak_entries_ = 0;
  std::size_t dropped_ = 0;
};

}  // namespace quellmark::platform::windows
