#pragma once

// An executable's own icon, drawn once at 64 pixels on a worker thread and carried as a ready
// BMP; decoded here, since picture decoders may drop the alpha of a 32-bit uncompressed BMP.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "observation/running_apps.h"
#include "platform/icon_graphics.h"

namespace quellmark::ui {

inline constexpr int kExecutableIconSize = 64;
inline constexpr std::size_t kIconBmpBytes = 14 + 40 + 64 * 64 * 4;  // 16,438

// The icon as a 64 by 64 top-down 32-bit BMP file; none when the shell or GDI gives none. Every
// object it makes is freed on every path. Safe on any thread.
std::optional<std::vector<std::uint8_t>> extract_executable_icon(platform::IconGraphics& graphics,
                                                                 const platform::NativePath& path);

// The file's pixels as premultiplied BGRA. An icon drawn without alpha (every alpha byte 0)
// gets full alpha wherever it has colour. None for anything but the BMP made above.
SharedAppIcon decode_icon_bmp(std::span<const std::uint8_t> bmp);

// For the running-apps builder and the process list.
IconExtractor executable_icon_extractor(platform::IconGraphics& graphics);

}  // namespace quellmark::ui
