#pragma once

// Icons: a small SVG subset drawn by our own rasteriser into tinted, anti-aliased bitmaps, since
// the drawing back end cannot be trusted with arcs, round caps or anti-aliased geometry.
//
// The subset: elements path, circle, rect (with rx), line and g (with rotate); path commands
// M L H V C S A Z, absolute and relative, with compact numbers; stroke width, round caps and
// joins, fill="currentColor".

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "toolkit/geometry.h"
#include "toolkit/renderer.h"

namespace quellmark::toolkit {

// One drawn element, flattened to polylines in viewBox units.
struct IconShape {
  std::vector<std::vector<Point>> outlines;  // each closed when the subpath closed
  std::vector<bool> closed;
  bool filled = false;  // fill="currentColor"; otherwise stroked
  float stroke_width = 2;
};

struct IconDrawing {
  Rectangle view_box{0, 0, 24, 24};
  std::vector<IconShape> shapes;
};

Result<IconDrawing> parse_icon(std::string_view svg);

// Coverage 0..255 per pixel, `size` by `size`, row after row.
std::vector<std::uint8_t> rasterize_coverage(const IconDrawing& drawing, std::uint32_t size);

// The coverage tinted with `color`, as premultiplied BGRA.
Image tint(const std::vector<std::uint8_t>& coverage, std::uint32_t size, Color color);

// Rasters by icon, size and colour, drawn once each.
class IconCache {
 public:
  // Registers the drawing of an icon under its name; fails when the SVG does not parse.
  Result<bool> add(std::string name, std::string_view svg);
  // Null image (no pixels) for an unknown name.
  Image get(const std::string& name, std::uint32_t size, Color color);
  std::size_t rasters() const { return images_.size(); }

 private:
  std::map<std::string, IconDrawing> drawings_;
  std::map<std::tuple<std::string, std::uint32_t, std::uint32_t>, Image> images_;
};

}  // namespace quellmark::toolkit
