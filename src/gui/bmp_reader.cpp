#include "gui/bmp_reader.h"

#include <fstream>
#include <iterator>

namespace vorna {

namespace {

constexpr int64_t kMaxDimension = 32768;
constexpr int64_t kMaxPixels = int64_t(1) << 26;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// One colour channel described by a bit mask.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint32_t extract(uint32_t pixel) const {
    if (!bits) return 0;
    uint32_t v = (pixel & mask) >> shift;
    uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    if (v > max) v = max;  // a mask with gaps
    return uint32_t((uint64_t(v) * 255 + max / 2) / max);
  }
};

}  // namespace

bool decodeBmp(const uint8_t* data, size_t size, BmpImage& image, std::string* error, bool sizeOnly) {
  image = BmpImage();
  if (!data || size < 14 + 12) return fail(error, "file too short");
  if (data[0] != 'B' || data[1] != 'M') return fail(error, "not a bitmap file");
  const uint32_t dataOffset = u32(data + 10);
  const uint32_t headerSize = u32(data + 14);
  if (headerSize != 12 && (headerSize < 40 || headerSize > 1024)) return fail(error, "unknown info header");
  if (uint64_t(14) + headerSize > size) return fail(error, "info header cut short");
  const uint8_t* h = data + 14;

  int64_t width, height;
  int bitCount;
  uint32_t compression = kBiRgb, colorsUsed = 0;
  size_t paletteEntrySize = 4;
  if (headerSize == 12) {
    width = u16(h + 4);
    height = int16_t(u16(h + 6));
    bitCount = u16(h + 10);
    paletteEntrySize = 3;
  } else {
    width = int32_t(u32(h + 4));
    height = int32_t(u32(h + 8));
    bitCount = u16(h + 14);
    compression = u32(h + 16);
    colorsUsed = u32(h + 32);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) return fail(error, "empty or negative size");
  if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxPixels)
    return fail(error, "image too large");

  size_t afterHeader = 14 + headerSize;
  Channel red, green, blue;
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (compression != kBiRgb) return fail(error, "compressed bitmaps are not supported");
      break;
    case 16:
    case 32:
      if (compression == kBiRgb) {
        red = bitCount == 16 ? Channel(0x7C00) : Channel(0xFF0000);
        green = bitCount == 16 ? Channel(0x03E0) : Channel(0xFF00);
        blue = bitCount == 16 ? Channel(0x001F) : Channel(0xFF);
      } else if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        const uint8_t* masks = h + 40;
        if (headerSize == 40) {  // the masks follow the header
          const size_t maskBytes = compression == kBiAlphaBitfields ? 16 : 12;
          if (afterHeader + maskBytes > size) return fail(error, "colour masks cut short");
          afterHeader += maskBytes;
        } else if (headerSize < 52) {
          return fail(error, "colour masks missing");
        }
        red = Channel(u32(masks));
        green = Channel(u32(masks + 4));
        blue = Channel(u32(masks + 8));
      } else {
        return fail(error, "compressed bitmaps are not supported");
      }
      break;
    default: return fail(error, "unsupported bit count");
  }

  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    const uint32_t maxColors = 1u << bitCount;
    if (colorsUsed > maxColors) return fail(error, "palette larger than the bit count allows");
    const uint32_t count = colorsUsed ? colorsUsed : maxColors;
    if (afterHeader + uint64_t(count) * paletteEntrySize > size) return fail(error, "palette cut short");
    palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + afterHeader + size_t(i) * paletteEntrySize;
      palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
  }

  const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
  if (dataOffset < afterHeader || dataOffset > size) return fail(error, "pixel data offset outside the file");
  if (stride * uint64_t(height) > size - dataOffset) return fail(error, "pixel data cut short");

  image.width = int(width);
  image.height = int(height);
  if (sizeOnly) return true;
  image.pixels.resize(size_t(width * height));
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = data + dataOffset + stride * uint64_t(row);
    uint32_t* dst = &image.pixels[size_t((topDown ? row : height - 1 - row) * width)];
    for (int64_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      switch (bitCount) {
        case 1:
        case 4:
        case 8: {
          const int64_t bit = x * bitCount;
          const uint32_t index = (src[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
          pixel = index < palette.size() ? palette[index] : 0;  // an index past the palette reads black
          break;
        }
        case 24: pixel = uint32_t(src[x * 3 + 2]) << 16 | uint32_t(src[x * 3 + 1]) << 8 | src[x * 3]; break;
        case 16:
        case 32: {
          const uint32_t raw = bitCount == 16 ? u16(src + x * 2) : u32(src + x * 4);
          pixel = red.extract(raw) << 16 | green.extract(raw) << 8 | blue.extract(raw);
          break;
        }
      }
      dst[x] = pixel;
    }
  }
  return true;
}

bool readBmpFile(const std::string& path, BmpImage& image, std::string* error, bool sizeOnly) {
  image = BmpImage();
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot open file");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(error, "cannot read file");
  return decodeBmp(bytes.data(), bytes.size(), image, error, sizeOnly);
}

}  // namespace vorna
