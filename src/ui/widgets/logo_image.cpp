/*
 * Decodes a PNG with its own inflate code and scales the result down for the logo element. Chunk
 * parsing gathers the compressed bytes, inflate_zlib unpacks them block by block, and the row
 * filters are then undone to get pixels. One BitReader is passed by reference through the
 * decompression, so the block and code readers share its position and failure flag. Reads past the
 * end give zeros and clear that flag, which is why it is tested before a value is used. A failure
 * travels up as an empty optional to logo_view, which then shows blank space.
 */
#include "ui/widgets/logo_image.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "toolkit/controls.h"
#include "ui/widgets/icons.h"

namespace quellmark::ui {

namespace {

// --- Inflate (the zlib stream inside a PNG's IDAT chunks)

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}
  // False once the data ran out.
  bool ok() const { return ok_; }
  // The first bit read becomes the lowest: from the byte 0x06, bits(3) reads 0, 1, 1 and gives 6.
  // A count of 0 reads nothing and gives 0, as table entries without extra bits need.
  unsigned bits(unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i) value |= bit() << i;
    return value;
  }
  // Once cleared, the flag is not set again, so one check after several reads covers them all.
  unsigned bit() {
    if (position_ >= data_.size() * 8) {
      ok_ = false;
      return 0;
    }
    const unsigned b = (data_[position_ / 8] >> (position_ % 8)) & 1u;
    ++position_;
    return b;
  }
  // Rounds up to a whole byte: position 3 becomes 8, while 8 stays.
  void align() { position_ = (position_ + 7) / 8 * 8; }
  std::size_t byte_position() const { return position_ / 8; }
  // The caller checks beforehand that the bytes exist.
  void skip_bytes(std::size_t n) { position_ += n * 8; }
  std::span<const std::uint8_t> data() const { return data_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

// A canonical Huffman code by its code lengths (as in RFC 1951, 3.2.2).
struct Huffman {
  std::array<std::uint16_t, 16> counts{};
  std::vector<std::uint16_t> symbols;

  // Sorts the symbols by code length, then by value. Lengths must be below 16, and 0 means no
  // code. For {2, 1, 0, 2} the offsets of lengths 1 and 2 are 0 and 1, and the symbols begin 1, 0,
  // 3.
  explicit Huffman(std::span<const std::uint8_t> lengths) : symbols(lengths.size()) {
    for (std::uint8_t l : lengths) ++counts[l];
    counts[0] = 0;
    std::array<std::uint16_t, 16> offsets{};
    for (std::size_t i = 1; i < 16; ++i) offsets[i] = offsets[i - 1] + counts[i - 1];
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] != 0) symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }

  // -1 when no code matches.
  int decode(BitReader& in) const {
    // Here first is the lowest code of the current length and index the place of its symbol. With
    // the lengths in the example above, reading 1 then 0 gives code 2 at length 2, where first is
    // 2 and index 1, so the result is symbol 0. A match may contain zeros read past the end, so
    // callers also test ok().
    int code = 0, first = 0, index = 0;
    for (std::size_t len = 1; len < 16; ++len) {
      code |= static_cast<int>(in.bit());
      const int count = counts[len];
      if (code - count < first) return symbols[static_cast<std::size_t>(index + (code - first))];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
      if (!in.ok()) return -1;
    }
    return -1;
  }
};

// Shortest match for each length symbol from 257 up; the extra bits are added to it. Index 8
// starts at 11 with one extra bit, so it covers 11 and 12.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                           15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,
                                             17,   25,   33,   49,   65,   97,    129,   193,
                                             257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                             4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Appends to the output of earlier blocks, so a match may reach back into them. Symbol 256 ends
// the block.
bool inflate_block(BitReader& in, const Huffman& lengths, const Huffman& distances,
                   std::vector<std::uint8_t>& out, std::size_t limit) {
  for (;;) {
    const int symbol = lengths.decode(in);
    if (symbol < 0 || !in.ok()) return false;
    if (symbol < 256) {
      if (out.size() >= limit) return false;
      out.push_back(static_cast<std::uint8_t>(symbol));
      continue;
    }
    if (symbol == 256) return true;
    const int index = symbol - 257;
    // The fixed code also has symbols 286 and 287, which have no table entry.
    if (index >= 29) return false;
    const std::size_t length = kLengthBase[index] + in.bits(kLengthExtra[index]);
    const int d = distances.decode(in);
    if (d < 0 || d >= 30) return false;
    const std::size_t distance = kDistanceBase[d] + in.bits(kDistanceExtra[d]);
    // Has to come before the copy: a larger distance would start before the first output byte.
    if (!in.ok() || distance > out.size() || out.size() + length > limit) return false;
    const std::size_t from = out.size() - distance;
    // Goes byte by byte because source and target may overlap: distance 1 with length 5 repeats
    // the last byte five times.
    for (std::size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
  }
}

// Reads the lengths of a block's own two codes, which are Huffman coded themselves. They form one
// list, split only at the end, because a repeat may cross from the first code into the second.
bool dynamic_codes(BitReader& in, std::vector<std::uint8_t>& lit, std::vector<std::uint8_t>& dist) {
  const unsigned hlit = in.bits(5) + 257, hdist = in.bits(5) + 1, hclen = in.bits(4) + 4;
  static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> code_lengths{};
  for (unsigned i = 0; i < hclen; ++i) code_lengths[kOrder[i]] = static_cast<std::uint8_t>(in.bits(3));
  const Huffman code(code_lengths);
  std::vector<std::uint8_t> all;
  while (all.size() < hlit + hdist) {
    const int symbol = code.decode(in);
    if (symbol < 0 || !in.ok()) return false;
    if (symbol < 16) {
      all.push_back(static_cast<std::uint8_t>(symbol));
    } else if (symbol == 16) {
      // Symbol 16 repeats the previous length 3 to 6 times, so it cannot come first.
      if (all.empty()) return false;
      all.insert(all.end(), 3 + in.bits(2), all.back());
    } else {
      // Symbol 17 adds 3 to 10 zeros, and 18 adds 11 to 138.
      all.insert(all.end(), symbol == 17 ? 3 + in.bits(3) : 11 + in.bits(7), 0);
    }
  }
  // The last repeat can overshoot the total, and such a block is refused.
  if (all.size() != hlit + hdist) return false;
  lit.assign(all.begin(), all.begin() + hlit);
  dist.assign(all.begin() + hlit, all.end());
  return true;
}

// The raw deflate data after the two-byte zlib header; at most `limit` bytes of output.
std::optional<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> data,
                                                      std::size_t limit) {
  // The two header bytes, read as one number, must divide by 31: 0x78 0x9C is 30876, or 31 times
  // 996.
  if (data.size() < 2 || (data[0] & 0x0F) != 8 || ((data[0] << 8) | data[1]) % 31 != 0)
    return std::nullopt;
  BitReader in(data.subspan(2));
  std::vector<std::uint8_t> out;
  out.reserve(limit);
  bool last = false;
  while (!last) {
    last = in.bit() != 0;
    const unsigned type = in.bits(2);
    if (!in.ok()) return std::nullopt;
    if (type == 0) {
      // A stored block begins on a byte boundary; its length is in the first two bytes, low byte
      // first, and its data starts after four.
      in.align();
      const std::size_t at = in.byte_position();
      const auto bytes = in.data();
      if (at + 4 > bytes.size()) return std::nullopt;
      const std::size_t len = bytes[at] | (bytes[at + 1] << 8);
      if (at + 4 + len > bytes.size() || out.size() + len > limit) return std::nullopt;
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + len));
      in.skip_bytes(4 + len);
    } else if (type == 1) {
      std::array<std::uint8_t, 288> lit{};
      for (std::size_t i = 0; i < 288; ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      std::array<std::uint8_t, 30> dist{};
      dist.fill(5);
      if (!inflate_block(in, Huffman(lit), Huffman(dist), out, limit)) return std::nullopt;
    } else if (type == 2) {
      std::vector<std::uint8_t> lit, dist;
      if (!dynamic_codes(in, lit, dist)) return std::nullopt;
      if (!inflate_block(in, Huffman(lit), Huffman(dist), out, limit)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // The stream ends with the Adler-32 of what it holds: a damaged stream rarely fails to decode.
  if (data.size() < 6) return std::nullopt;
  // Bytes 1 and 2 take a from 1 to 2 to 4 and b from 0 to 2 to 6, giving 0x00060004. The stored
  // sum is read from the last four bytes of the data, so nothing may follow it.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : out) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const std::size_t end = data.size();
  const std::uint32_t stored = std::uint32_t{data[end - 4]} << 24 | std::uint32_t{data[end - 3]} << 16 |
                               std::uint32_t{data[end - 2]} << 8 | data[end - 1];
  if (stored != (b << 16 | a)) return std::nullopt;
  return out;
}

// --- PNG

std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 |
         std::uint32_t{d[at + 2]} << 8 | d[at + 3];
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For 10, 20 and 15 the
// estimate is 15, so c is chosen.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::optional<toolkit::Image> decode_rgba_png(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes hold the signature and a complete IHDR chunk: 8 + 12 + 13.
  if (png.size() < 33 || std::memcmp(png.data(), kSignature, 8) != 0) return std::nullopt;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> compressed;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    // The loop condition keeps this subtraction from wrapping. The 12 bytes are the length, the
    // type and four bytes after the body.
    if (length > png.size() - at - 12) return std::nullopt;
    const auto type = png.subspan(at + 4, 4);
    const auto body = png.subspan(at + 8, length);
    if (std::memcmp(type.data(), "IHDR", 4) == 0) {
      if (length != 13) return std::nullopt;
      width = be32(body, 0);
      height = be32(body, 4);
      // 8 bits, RGBA, deflate, standard filters, not interlaced.
      if (body[8] != 8 || body[9] != 6 || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return std::nullopt;
    } else if (std::memcmp(type.data(), "IDAT", 4) == 0) {
      // The compressed stream may be split across chunks at any byte, so it is joined before
      // inflating.
      compressed.insert(compressed.end(), body.begin(), body.end());
    } else if (std::memcmp(type.data(), "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  // Also catches a file without IHDR, where both are still 0. The upper bound limits the memory
  // reserved for the output.
  if (width == 0 || height == 0 || width > 8192 || height > 8192) return std::nullopt;
  const std::size_t stride = std::size_t{width} * 4;
  // Each row has a filter byte before its pixels: a 2 by 3 image has a stride of 8 and needs
  // exactly 27 bytes.
  const auto raw = inflate_zlib(compressed, (stride + 1) * height);
  if (!raw || raw->size() != (stride + 1) * height) return std::nullopt;

  auto pixels = std::make_shared<std::vector<std::uint8_t>>(stride * height);
  std::vector<std::uint8_t> previous(stride, 0), line(stride);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = raw->data() + y * (stride + 1);
    const std::uint8_t filter = in[0];
    for (std::size_t x = 0; x < stride; ++x) {
      // Neighbours are the same channel one pixel away, hence 4 bytes; those outside the image
      // count as 0.
      const int a = x >= 4 ? line[x - 4] : 0;
      const int b = previous[x];
      const int c = x >= 4 ? previous[x - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: return std::nullopt;
      }
      // The sum wraps at 256, as the filters require: 200 + 100 gives 44.
      line[x] = static_cast<std::uint8_t>(in[1 + x] + predicted);
    }
    std::uint8_t* out = pixels->data() + y * stride;
    for (std::size_t x = 0; x < stride; x += 4) {
      // Only the output gets premultiplied values, since the next row is predicted from the
      // straight ones in line. A channel of 200 at alpha 128 becomes 100.
      const unsigned alpha = line[x + 3];
      // RGBA straight to BGRA premultiplied.
      out[x + 0] = static_cast<std::uint8_t>((line[x + 2] * alpha + 127) / 255);
      out[x + 1] = static_cast<std::uint8_t>((line[x + 1] * alpha + 127) / 255);
      out[x + 2] = static_cast<std::uint8_t>((line[x + 0] * alpha + 127) / 255);
      out[x + 3] = static_cast<std::uint8_t>(alpha);
    }
    std::swap(previous, line);
  }
  return toolkit::Image{width, height, std::move(pixels)};
}

toolkit::Image shrink_image(const toolkit::Image& image, std::uint32_t size) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t{size} * size * 4);
  const std::vector<std::uint8_t>& from = *image.pixels;
  for (std::uint32_t ty = 0; ty < size; ++ty) {
    // Neighbouring ranges meet without gaps: 10 rows shrunk to 4 give 0-2, 2-5, 5-7 and 7-10, each
    // end excluded. If the target is larger than the source a range can be empty, so the loops
    // below take at least one pixel.
    const std::uint32_t y0 = ty * image.height / size, y1 = (ty + 1) * image.height / size;
    for (std::uint32_t tx = 0; tx < size; ++tx) {
      const std::uint32_t x0 = tx * image.width / size, x1 = (tx + 1) * image.width / size;
      std::array<std::uint64_t, 4> sum{};
      for (std::uint32_t y = y0; y < std::max(y1, y0 + 1); ++y)
        for (std::uint32_t x = x0; x < std::max(x1, x0 + 1); ++x)
          for (int ch = 0; ch < 4; ++ch) sum[ch] += from[(std::size_t{y} * image.width + x) * 4 + ch];
      // Adding half the count rounds to nearest. Because the input is premultiplied, fully
      // transparent pixels add no colour to the average.
      const std::uint64_t count =
          std::uint64_t{std::max(y1, y0 + 1) - y0} * (std::max(x1, x0 + 1) - x0);
      for (int ch = 0; ch < 4; ++ch)
        (*pixels)[(std::size_t{ty} * size + tx) * 4 + ch] =
            static_cast<std::uint8_t>((sum[ch] + count / 2) / count);
    }
  }
  return toolkit::Image{size, size, std::move(pixels)};
}

toolkit::Element logo_view() {
  constexpr float size = kLogoViewSize;
  // Decoded and shrunk on the first view that shows it, for the rest of the run.
  static const std::optional<toolkit::Image> logo = []() -> std::optional<toolkit::Image> {
    const auto full = decode_rgba_png(app_logo_png());
    if (!full) return std::nullopt;
    return shrink_image(*full, static_cast<std::uint32_t>(size * 2));
  }();
  // A blank of the same size keeps the page layout. The empty result is kept too, so a failed
  // decode is not tried again.
  if (!logo) return toolkit::Space(toolkit::Length::fixed(size), toolkit::Length::fixed(size));
  return toolkit::ImageView(*logo)
      .width(toolkit::Length::fixed(size))
      .height(toolkit::Length::fixed(size));
}

}  // namespace quellmark::ui
