#pragma once

// The program's logo as the pages draw it: the embedded PNG decoded once and scaled down.

#include <cstdint>
#include <optional>
#include <span>

#include "toolkit/renderer.h"
#include "toolkit/widget.h"

namespace quellmark::ui {

// An 8-bit RGBA, non-interlaced PNG as premultiplied BGRA pixels; none for any other file or a
// damaged one.
std::optional<toolkit::Image> decode_rgba_png(std::span<const std::uint8_t> png);

// The image shrunk to `size` by `size` by averaging the pixels each target pixel covers.
toolkit::Image shrink_image(const toolkit::Image& image, std::uint32_t size);

inline constexpr float kLogoViewSize = 52;

// The logo, 52 pixels square, from pixels made at twice that size once per run.
toolkit::Element logo_view();

}  // namespace quellmark::ui
