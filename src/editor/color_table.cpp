#include "editor/color_table.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace vorna {

namespace {

std::array<CColor, kNumSkinColors> gColors{};

// Lines as a C stream reader with a 1024-byte buffer hands them out.
constexpr size_t kLineBuffer = 1024;

}  // namespace

CColor skinColor(int index) {
  return index >= 0 && index < kNumSkinColors ? gColors[size_t(index)] : kBlackCColor;
}

void setSkinColor(int index, const CColor& color) {
  if (index >= 0 && index < kNumSkinColors) gColors[size_t(index)] = color;
}

bool parseSkinColors(const char* text, size_t size) {
  size_t at = 0;
  int count = 0;
  char line[kLineBuffer];
  while (at < size) {
    size_t length = 0;
    bool ended = false;
    while (at < size && length < kLineBuffer - 1) {
      const char c = text[at++];
      line[length++] = c;
      if (c == '\n') {
        ended = true;
        break;
      }
    }
    // A line cut by the end of the text is not taken.
    if (!ended && at >= size) return false;
    line[length] = 0;
    if (line[0] == ';') continue;
    long v[4];
    const char* p = line;
    for (long& n : v) {
      char* end = nullptr;
      n = std::strtol(p, &end, 10);
      if (end == p) return false;
      p = end;
    }
    gColors[size_t(count)] = CColor{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
    if (++count == kNumSkinColors) return true;
  }
  return false;
}

bool loadSkinColors(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  return parseSkinColors(data.data(), data.size());
}

}  // namespace vorna
