#pragma once

// Pixels kept in a 32-bit DIB section in a memory DC. The window's frame as last painted is one:
// Direct2D draws the changed parts into it, and painting copies what the window needs to the
// screen with GDI, so a small change costs a small copy.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>

namespace quellmark::platform::windows {

class FrameCanvas {
 public:
  // Null when the system refuses the bitmap or the DC.
  static std::unique_ptr<FrameCanvas> create(int width, int height);
  ~FrameCanvas();
  FrameCanvas(const FrameCanvas&) = delete;
  FrameCanvas& operator=(const FrameCanvas&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Copies `from` (this canvas's pixels) to `target` with its top left at `at`.
  void copy_to(HDC target, POINT at, const RECT& from) const;
  // The pixels, BGRA, top row first; current once GDI has flushed what it drew.
  std::span<const std::uint8_t> pixels() const {
    return {bits_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4};
  }
  // For drawing into on the CPU; GDI's pending drawing is flushed first.
  std::uint8_t* writable_pixels() {
    GdiFlush();
    return bits_;
  }

 private:
  FrameCanvas(HDC dc, HBITMAP bitmap, HGDIOBJ previous, std::uint8_t* bits, int width,
              int height)
      : dc_(dc),
        bitmap_(bitmap),
        previous_(previous),
        bits_(bits),
        width_(width),
        height_(height) {}

  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  std::uint8_t* bits_;
  int width_;
  int height_;
};

}  // namespace quellmark::platform::windows
