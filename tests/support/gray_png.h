#pragma once

// 8-bit greyscale PNG without compression (stored deflate blocks): enough to keep small golden
// rasters in the tree as files any image viewer opens, without a zlib dependency.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::testing {

struct GrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // row after row
};

std::string encode_gray_png(const GrayImage& image);

// Reads what encode_gray_png writes (and any 8-bit greyscale PNG with stored blocks and no row
// filters); none for anything else or when a checksum does not match.
std::optional<GrayImage> decode_gray_png(std::string_view bytes);

}  // namespace quellmark::testing
