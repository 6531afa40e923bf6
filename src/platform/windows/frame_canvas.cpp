#include "platform/windows/frame_canvas.h"

namespace quellmark::platform::windows {

std::unique_ptr<FrameCanvas> FrameCanvas::create(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) {
    DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ previous = SelectObject(dc, bitmap);
  return std::unique_ptr<FrameCanvas>(
      new FrameCanvas(dc, bitmap, previous, static_cast<std::uint8_t*>(bits), width, height));
}

FrameCanvas::~FrameCanvas() {
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void FrameCanvas::copy_to(HDC target, POINT at, const RECT& from) const {
  BitBlt(target, at.x, at.y, from.right - from.left, from.bottom - from.top, dc_, from.left,
         from.top, SRCCOPY);
}

}  // namespace quellmark::platform::windows
