// Helpers shared by the GUI kit's tests: bitmap files made in memory, a
// listener that records reports, and a headless frame with views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/c_control.h"
#include "gui/c_frame.h"
#include "gui/gui_types.h"

namespace vorna::test {

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A Windows bitmap file of width × height pixels (rgb[y * width + x] = 0xRRGGBB,
// rows top first) at 24 bits, or at 8 bits with the palette given (pixels then
// hold palette indices). Rows are stored bottom-up unless topDown.
inline std::vector<uint8_t> makeBmp(int width, int height, const std::vector<uint32_t>& pixels,
                                    int bitCount = 24, const std::vector<uint32_t>& palette = {},
                                    bool topDown = false) {
  const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
  const size_t paletteBytes = palette.size() * 4;
  const size_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b(offset + stride * size_t(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, uint32_t(b.size()));
  put32(b, 10, uint32_t(offset));
  put32(b, 14, 40);
  put32(b, 18, uint32_t(width));
  put32(b, 22, uint32_t(topDown ? -height : height));
  put16(b, 26, 1);
  put16(b, 28, uint32_t(bitCount));
  put32(b, 46, uint32_t(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) put32(b, 54 + i * 4, palette[i]);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &b[offset + stride * size_t(topDown ? y : height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      if (bitCount == 24) {
        row[x * 3] = uint8_t(p);
        row[x * 3 + 1] = uint8_t(p >> 8);
        row[x * 3 + 2] = uint8_t(p >> 16);
      } else {
        row[x] = uint8_t(p);
      }
    }
  }
  return b;
}

inline uint32_t rgb(const CColor& c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

// Every report a control makes: its tag and its value at that moment.
class RecordingListener : public CControlListener {
 public:
  struct Report {
    long tag;
    float value;
  };
  void valueChanged(CDrawContext*, CControl* control) override {
    reports.push_back({control->getTag(), control->getValue()});
  }
  std::vector<float> values() const {
    std::vector<float> v;
    for (const Report& r : reports) v.push_back(r.value);
    return v;
  }
  std::vector<Report> reports;
};

}  // namespace vorna::test
