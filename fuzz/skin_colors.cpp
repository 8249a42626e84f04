// The skin's "colors.txt": any bytes are read without reading past them, and
// reading the same text twice gives the same colours.
#include <cstring>
#include <vector>

#include "editor/color_table.h"
#include "fuzz_util.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: the reader must stop at the end, without a terminator.
  std::vector<char> text(data, data + size);
  const bool first = parseSkinColors(text.data(), text.size());
  CColor colors[kNumSkinColors];
  for (int i = 0; i < kNumSkinColors; ++i) colors[i] = skinColor(i);
  const bool second = parseSkinColors(text.data(), text.size());
  FUZZ_CHECK(first == second);
  for (int i = 0; i < kNumSkinColors; ++i) FUZZ_CHECK(skinColor(i) == colors[i]);
  return 0;
}
