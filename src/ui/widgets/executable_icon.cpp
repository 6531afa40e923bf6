/*
 * Draws an executable's icon into an off-screen bitmap, packs the pixels into a BMP held in
 * memory, and turns such a BMP back into pixels for display. The extractor chains both halves for
 * one path. They agree on fixed header offsets and values, so a change to the header written by
 * one must be matched in the checks of the other. Graphics handles sit in scope-bound owners, and
 * the order of their declarations decides the order of release.
 */
#include "ui/widgets/executable_icon.h"

#include <algorithm>
#include <cstring>

namespace quellmark::ui {

namespace {

using Handle = platform::IconGraphics::Handle;
// 16,384 bytes. Rows of four-byte pixels are already multiples of four, so the BMP needs no row
// padding.
constexpr std::size_t kPixelBytes = 64 * 64 * 4;

// One owner per object made, so each path out of the drawing releases exactly what it holds.
class Owned {
 public:
  using Release = void (platform::IconGraphics::*)(Handle);
  // The graphics object is held by reference and must outlive the owner. A zero handle means
  // nothing was made, so the destructor skips it.
  Owned(platform::IconGraphics& g, Handle h, Release release) : g_(g), h_(h), release_(release) {}
  ~Owned() {
    if (h_ != 0) (g_.*release_)(h_);
  }
  // A copy would release the same handle a second time.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Handle get() const { return h_; }

 private:
  platform::IconGraphics& g_;
  Handle h_;
  Release release_;
};

// Puts the previous object back into the context before the bitmap goes.
class Selection {
 public:
  Selection(platform::IconGraphics& g, Handle dc, Handle previous)
      : g_(g), dc_(dc), previous_(previous) {}
  ~Selection() {
    if (previous_ != 0) g_.select_object(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  platform::IconGraphics& g_;
  Handle dc_;
  Handle previous_;
};

// Both writers store the low byte first, as BMP requires, and leave bounds to the caller: put32 of
// 16,438 (0x4036) writes 36 40 00 00 in hex.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t v = 0;
  // Each byte is widened to unsigned before the shift; as a promoted int, a high byte shifted by
  // 24 would reach the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
  return v;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> extract_executable_icon(platform::IconGraphics& g,
                                                                 const platform::NativePath& path) {
  Owned icon(g, g.extract_icon(path, kExecutableIconSize), &platform::IconGraphics::destroy_icon);
  if (icon.get() == 0) return std::nullopt;
  Owned dc(g, g.create_memory_dc(), &platform::IconGraphics::delete_dc);
  if (dc.get() == 0) return std::nullopt;
  auto dib = g.create_dib_section(dc.get(), kExecutableIconSize, kExecutableIconSize);
  if (!dib || dib->bitmap == 0 || dib->pixels == nullptr) return std::nullopt;
  // Locals are destroyed in reverse, so the bitmap goes first, then the context, then the icon.
  Owned bitmap(g, dib->bitmap, &platform::IconGraphics::delete_object);
  // Pixels the icon doesn't touch stay 0, which decode_icon_bmp turns into full transparency.
  std::memset(dib->pixels, 0, kPixelBytes);
  std::vector<std::uint8_t> pixels;
  {
    const Handle previous = g.select_object(dc.get(), bitmap.get());
    if (previous == 0) return std::nullopt;
    Selection selected(g, dc.get(), previous);
    if (!g.draw_icon(dc.get(), icon.get(), kExecutableIconSize)) return std::nullopt;
    // Copied out while the bitmap lives, since the pixel memory belongs to it.
    pixels.assign(dib->pixels, dib->pixels + kPixelBytes);
  }

  std::vector<std::uint8_t> bmp(kIconBmpBytes, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(bmp, 2, static_cast<std::uint32_t>(kIconBmpBytes));
  // Pixels start after the 14-byte file header and the 40-byte info header. Fields not written
  // here, such as the compression at offset 30, keep the 0 from the vector's fill.
  put32(bmp, 10, 54);
  put32(bmp, 14, 40);
  put32(bmp, 18, 64);
  // A negative height marks the rows as running from top to bottom.
  put32(bmp, 22, static_cast<std::uint32_t>(-64));
  put16(bmp, 26, 1);
  put16(bmp, 28, 32);
  put32(bmp, 34, static_cast<std::uint32_t>(kPixelBytes));
  std::copy(pixels.begin(), pixels.end(), bmp.begin() + 54);
  return bmp;
}

SharedAppIcon decode_icon_bmp(std::span<const std::uint8_t> bmp) {
  // The size is compared first, so an empty or short span stops here and the fixed offsets read
  // below are in bounds.
  if (bmp.size() != kIconBmpBytes || bmp[0] != 'B' || bmp[1] != 'M') return nullptr;
  if (get32(bmp, 10) != 54 || get32(bmp, 14) != 40 || get32(bmp, 18) != 64 ||
      get32(bmp, 22) != static_cast<std::uint32_t>(-64) || (bmp[28] | bmp[29] << 8) != 32 ||
      get32(bmp, 30) != 0) {
    return nullptr;
  }
  const auto pixels = bmp.subspan(54, kPixelBytes);
  bool any_alpha = false;
  // One nonzero alpha byte anywhere makes the whole icon count as having alpha.
  for (std::size_t i = 3; i < pixels.size(); i += 4) any_alpha = any_alpha || pixels[i] != 0;
  auto icon = std::make_shared<AppIcon>();
  icon->width = icon->height = 64;
  icon->pixels.resize(64 * 64);
  for (std::size_t p = 0; p < icon->pixels.size(); ++p) {
    std::uint8_t b = pixels[p * 4], g = pixels[p * 4 + 1], r = pixels[p * 4 + 2];
    std::uint8_t a = pixels[p * 4 + 3];
    if (!any_alpha) {
      // Without alpha, black cannot be told from untouched background, so both become transparent.
      a = (b | g | r) != 0 ? 255 : 0;
    } else {
      // Premultiplied colour never exceeds its alpha.
      b = std::min(b, a);
      g = std::min(g, a);
      r = std::min(r, a);
    }
    // Blue lands in the low byte: b 0x10, g 0x20, r 0x30 and a 0xFF pack to 0xFF302010.
    icon->pixels[p] = static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 |
                      static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(a) << 24;
  }
  return icon;
}

IconExtractor executable_icon_extractor(platform::IconGraphics& graphics) {
  // The lambda keeps a reference, so the graphics object must outlive the extractor.
  return [&graphics](const platform::NativePath& path) -> SharedAppIcon {
    auto bmp = extract_executable_icon(graphics, path);
    return bmp ? decode_icon_bmp(*bmp) : nullptr;
  };
}

}  // namespace quellmark::ui
