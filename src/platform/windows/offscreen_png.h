#pragma once

// Drawing without a window: a WIC bitmap target, written out as a PNG file. Tests and the
// gallery use it to see what a view looks like.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/result.h"
#include "toolkit/geometry.h"
#include "toolkit/renderer.h"

namespace quellmark::platform::windows {

class DWriteText;

struct OffscreenOptions {
  toolkit::Color background = toolkit::Color::transparent();
  // The text engine to draw with; a fresh one for "en-us" when null.
  DWriteText* text = nullptr;
  // Drawn on the CPU as the window draws its frames, rather than by Direct2D.
  bool on_cpu = false;
};

// Draws `draw` on a surface of `size` logical pixels at `scale` device pixels per logical pixel
// (so the PNG is ceil(size * scale) pixels) and writes it to `file`, replacing it atomically.
Result<void> render_to_png(const std::filesystem::path& file, toolkit::Size size, float scale,
                           const std::function<void(toolkit::Renderer&)>& draw,
                           const OffscreenOptions& options = {});

// A decoded PNG in straight (not premultiplied) BGRA, row after row.
struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;

  struct Pixel {
    std::uint8_t b, g, r, a;
  };
  Pixel at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

Result<PngImage> read_png(const std::filesystem::path& file);
// Writes the pixels to `file`, replacing it atomically.
Result<void> write_png(const std::filesystem::path& file, const PngImage& image);

}  // namespace quellmark::platform::windows
