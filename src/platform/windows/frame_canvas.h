#pragma once

// Pixels kept in a 32-bit DIB section in a memory DC. The window's frame as last painted is one:
// Direct2D draws the changed parts into it, and painting copies what the window needs to the
// screen with GDI, so a small change costs a small copy.

#include <windows.h>

#include <memory>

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

 private:
  FrameCanvas(HDC dc, HBITMAP bitmap, HGDIOBJ previous, int width, int height)
      : dc_(dc), bitmap_(bitmap), previous_(previous), width_(width), height_(height) {}

  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  int width_;
  int height_;
};

}  // namespace quellmark::platform::windows
