/*
 * Builds a PNG by framing a header, one zlib stream and an end marker as checksummed chunks, and
 * parses one by undoing those steps. Two checksums apply: a CRC-32 over each chunk's type and
 * data, and an Adler-32 over the unpacked rows. The decoder compares a length with the bytes left
 * before using it, and a mismatch yields no image.
 */
#include "support/gray_png.h"

#include <algorithm>
#include <array>

namespace quellmark::testing {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

std::uint32_t crc32(std::string_view data) {
  // Built on the first call and kept: entry n is the CRC remainder of byte n after eight shifts,
  // so the loop below handles a byte per lookup.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data)
    c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view data) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    // Reducing at every step keeps both sums below 65536, so they pack into 32 bits. A single zero
    // byte gives a = 1, b = 1 and the result 0x00010001.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t get32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
  // The length counts the data alone while the CRC also covers the type, so an empty chunk still
  // takes 12 bytes.
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  put32(out, crc32(body));
}

}  // namespace

std::string encode_gray_png(const GrayImage& image) {
  std::string header;
  put32(header, image.width);
  put32(header, image.height);
  // The explicit count is needed because the zero bytes would otherwise end the literal.
  header += std::string("\x08\x00\x00\x00\x00", 5);  // depth 8, greyscale, no interlace

  std::string raw;  // each row behind filter byte 0
  for (std::uint32_t y = 0; y < image.height; ++y) {
    raw += '\0';
    // Copies width bytes without a check, so pixels must hold width * height entries.
    raw.append(reinterpret_cast<const char*>(image.pixels.data()) + y * image.width, image.width);
  }
  std::string zlib("\x78\x01", 2);
  std::size_t at = 0;
  // A stored block's length field has 16 bits, hence the split: 70000 raw bytes become a block of
  // 65535 with flag 0 and one of 4465 with flag 1. Testing at the end still writes a final block
  // when there are no rows.
  do {
    std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    zlib += static_cast<char>(last ? 1 : 0);
    zlib += static_cast<char>(n & 0xFF);
    zlib += static_cast<char>(n >> 8);
    zlib += static_cast<char>(~n & 0xFF);
    zlib += static_cast<char>((~n >> 8) & 0xFF);
    zlib += raw.substr(at, n);
    at += n;
  } while (at < raw.size());
  put32(zlib, adler32(raw));

  std::string out(kSignature);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", zlib);
  chunk(out, "IEND", "");
  return out;
}

std::optional<GrayImage> decode_gray_png(std::string_view bytes) {
  if (bytes.substr(0, kSignature.size()) != kSignature) return std::nullopt;
  GrayImage image;
  std::string zlib;
  bool header = false, end = false;
  for (std::size_t at = kSignature.size(); !end;) {
    // Length, type and CRC take 12 bytes. Since at never passes the end, subtracting cannot wrap,
    // whereas adding a huge length to at could.
    if (bytes.size() - at < 12) return std::nullopt;
    std::uint32_t length = get32(bytes, at);
    if (bytes.size() - at - 12 < length) return std::nullopt;
    std::string_view body = bytes.substr(at + 4, 4 + length);
    if (crc32(body) != get32(bytes, at + 8 + length)) return std::nullopt;
    std::string_view type = body.substr(0, 4), data = body.substr(4);
    if (type == "IHDR") {
      if (data.size() != 13 || data.substr(8) != std::string_view("\x08\x00\x00\x00\x00", 5))
        return std::nullopt;
      image.width = get32(data, 0);
      image.height = get32(data, 4);
      if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096)
        return std::nullopt;
      header = true;
    } else if (type == "IDAT") {
      // Chunk borders mean nothing to the zlib stream, so the pieces are joined before parsing.
      zlib += data;
    } else if (type == "IEND") {
      end = true;
    }
    at += 12 + length;
  }
  // Two zlib header bytes and four of Adler-32 are the least possible; the low four bits name the
  // method, 8 being deflate.
  if (!header || zlib.size() < 6 || (zlib[0] & 0x0F) != 8) return std::nullopt;
  std::string raw;
  std::size_t at = 2;
  for (bool last = false; !last;) {
    if (zlib.size() - at < 5) return std::nullopt;
    unsigned char flags = static_cast<unsigned char>(zlib[at]);
    if ((flags >> 1) != 0) return std::nullopt;  // only stored blocks
    last = flags & 1;
    std::size_t n = static_cast<unsigned char>(zlib[at + 1]) |
                    static_cast<std::size_t>(static_cast<unsigned char>(zlib[at + 2])) << 8;
    std::size_t check = static_cast<unsigned char>(zlib[at + 3]) |
                        static_cast<std::size_t>(static_cast<unsigned char>(zlib[at + 4])) << 8;
    // The length is followed by its complement: 3 must come with 0xFFFC.
    if ((n ^ 0xFFFF) != check || zlib.size() - at - 5 < n) return std::nullopt;
    raw += zlib.substr(at + 5, n);
    at += 5 + n;
  }
  // Exactly the checksum may remain after the last block.
  if (zlib.size() - at != 4 || get32(zlib, at) != adler32(raw)) return std::nullopt;
  // A row is its filter byte plus its pixels, so a 3x2 image needs 8 raw bytes.
  const std::size_t stride = image.width + 1;
  if (raw.size() != stride * image.height) return std::nullopt;
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    if (raw[y * stride] != '\0') return std::nullopt;
    const char* row = raw.data() + y * stride + 1;
    image.pixels.insert(image.pixels.end(), row, row + image.width);
  }
  return image;
}

}  // namespace quellmark::testing
