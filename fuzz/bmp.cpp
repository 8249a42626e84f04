// Bitmap files through the GUI kit's reader.
#include "fuzz_util.h"
#include "gui/bmp_reader.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  BmpImage image;
  std::string error;
  if (!decodeBmp(bytes.data(), bytes.size(), image, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.pixels.size() == size_t(image.width) * size_t(image.height));
  for (uint32_t pixel : image.pixels) FUZZ_CHECK((pixel >> 24) == 0);
  return 0;
}
