#include "platform/windows/area_cache.h"

#include <algorithm>

namespace quellmark::platform::windows {

bool AreaCache::restore(const RECT& area, const std::vector<toolkit::DrawItem>& calls,
                        toolkit::Color clear, const FrameCanvas& canvas) {
  for (Kept& kept : areas_) {
    if (!EqualRect(&kept.area, &area) || !(kept.clear == clear) || !(kept.calls == calls))
      continue;
    const RECT all{0, 0, kept.pixels->width(), kept.pixels->height()};
    kept.pixels->copy_to(canvas.dc(), POINT{area.left, area.top}, all);
    kept.used = ++uses_;
    return true;
  }
  return false;
}

void AreaCache::keep(const RECT& area, std::vector<toolkit::DrawItem> calls, toolkit::Color clear,
                     const FrameCanvas& canvas) {
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0 || width * height > kMaxPixels) return;
  auto pixels = FrameCanvas::create(width, height);
  if (!pixels) return;
  canvas.copy_to(pixels->dc(), POINT{0, 0}, area);
  if (areas_.size() >= kMaxAreas) {
    areas_.erase(std::min_element(areas_.begin(), areas_.end(), [](const Kept& a, const Kept& b) {
      return a.used < b.used;
    }));
  }
  areas_.push_back(Kept{area, clear, std::move(calls), std::move(pixels), ++uses_});
}

}  // namespace quellmark::platform::windows
