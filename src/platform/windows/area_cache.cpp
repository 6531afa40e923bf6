#include "platform/windows/area_cache.h"

#include <algorithm>
#include <cstring>

namespace quellmark::platform::windows {

namespace {

// The area lies within the canvas: the frame only repaints inside its client area.
bool inside(const RECT& area, const FrameCanvas& canvas) {
  return area.left >= 0 && area.top >= 0 && area.right <= canvas.width() &&
         area.bottom <= canvas.height() && area.right > area.left && area.bottom > area.top;
}

}  // namespace

bool AreaCache::restore(const RECT& area, const std::vector<toolkit::DrawItem>& calls,
                        toolkit::Color clear, FrameCanvas& canvas) {
  if (!inside(area, canvas)) return false;
  for (Kept& kept : areas_) {
    if (!EqualRect(&kept.area, &area) || !(kept.clear == clear) || !(kept.calls == calls))
      continue;
    const std::size_t row = static_cast<std::size_t>(area.right - area.left) * 4;
    const std::size_t stride = static_cast<std::size_t>(canvas.width()) * 4;
    std::uint8_t* to = canvas.writable_pixels() + area.top * stride + area.left * 4;
    for (LONG y = area.top; y < area.bottom; ++y, to += stride)
      std::memcpy(to, kept.pixels.data() + (y - area.top) * row, row);
    kept.used = ++uses_;
    return true;
  }
  return false;
}

void AreaCache::keep(const RECT& area, std::vector<toolkit::DrawItem> calls, toolkit::Color clear,
                     const FrameCanvas& canvas) {
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0 || width * height > kMaxPixels || !inside(area, canvas)) return;
  // What GDI or Direct2D drew into the canvas is in its memory once flushed.
  GdiFlush();
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  const std::size_t stride = static_cast<std::size_t>(canvas.width()) * 4;
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(height));
  const std::uint8_t* from = canvas.pixels().data() + area.top * stride + area.left * 4;
  for (LONG y = 0; y < height; ++y, from += stride)
    std::memcpy(pixels.data() + y * row, from, row);
  const std::size_t bytes = sizeof(Kept) + pixels.capacity() + calls_bytes(calls);
  while (!areas_.empty() && (areas_.size() >= kMaxAreas || bytes_ + bytes > kMaxBytes)) {
    const auto oldest = std::min_element(areas_.begin(), areas_.end(),
                                         [](const Kept& a, const Kept& b) { return a.used < b.used; });
    bytes_ -= oldest->bytes;
    areas_.erase(oldest);
    ++dropped_;
  }
  areas_.push_back(Kept{area, clear, std::move(calls), std::move(pixels), ++uses_, bytes});
  bytes_ += bytes;
  peak_bytes_ = std::max(peak_bytes_, bytes_);
  peak_entries_ = std::max(peak_entries_, areas_.size());
}

toolkit::CacheFigures AreaCache::figures() const {
  return {bytes_, areas_.size(), peak_bytes_, peak_entries_, dropped_, kMaxBytes};
}

std::size_t AreaCache::calls_bytes(const std::vector<toolkit::DrawItem>& calls) {
  std::size_t bytes = calls.capacity() * sizeof(toolkit::DrawItem);
  for (const toolkit::DrawItem& item : calls) {
    if (const auto* text = std::get_if<toolkit::TextRun>(&item.call)) {
      bytes += text->text.capacity() + text->whole.capacity();
    } else if (const auto* line = std::get_if<toolkit::PolylineDraw>(&item.call)) {
      bytes += line->points.capacity() * sizeof(toolkit::Point);
    }
  }
  return bytes;
}

}  // namespace quellmark::platform::windows
