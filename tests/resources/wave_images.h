// Small hand-made wave images for the archive and wave set tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vorna::test {

inline void putWord(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

inline uint32_t floatBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

struct TableImage {
  std::vector<int16_t> samples;
  uint32_t loopStart = 0;
  float cycleFactor = 1.0f / 22050.0f;
  float phaseOffset = 0.0f;
};

// Tables laid out one after the other behind the note map; map[j] picks table number map[j].
inline std::vector<uint8_t> makeImage(const std::vector<TableImage>& tables, const std::vector<int>& map) {
  std::vector<uint32_t> offsets;
  uint32_t next = 128;
  for (const TableImage& t : tables) {
    offsets.push_back(next);
    next += 4 + uint32_t(t.samples.size() + 1) / 2;
  }
  std::vector<uint8_t> image;
  for (int j = 0; j < 128; ++j) putWord(image, offsets[size_t(map[size_t(j)])]);
  for (const TableImage& t : tables) {
    putWord(image, uint32_t(t.samples.size()));
    putWord(image, t.loopStart);
    putWord(image, floatBits(t.cycleFactor));
    putWord(image, floatBits(t.phaseOffset));
    for (int16_t s : t.samples) {
      image.push_back(uint8_t(uint16_t(s) & 255));
      image.push_back(uint8_t(uint16_t(s) >> 8));
    }
    if (t.samples.size() % 2) image.insert(image.end(), {0, 0});
  }
  return image;
}

// One table of the given samples for every key.
inline std::vector<uint8_t> singleTable(std::vector<int16_t> samples, uint32_t loopStart = 0) {
  TableImage t;
  t.samples = std::move(samples);
  t.loopStart = loopStart;
  return makeImage({t}, std::vector<int>(128, 0));
}

}  // namespace vorna::test
