/*
 * Decodes small bitmaps built in memory and compares size and pixels with known values, then
 * damages a good file one field at a time and expects refusal. Valid images come from makeBmp or
 * are laid out byte by byte with put16 and put32 at the header offsets of the format. Expected
 * pixels are 0xRRGGBB, row by row from the top, whatever the order in the file. The last test goes
 * through CBitmap and a real file, to see what a failed load leaves behind.
 */
#include "gui/bmp_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "gui/c_bitmap.h"
#include "gui_test_util.h"

namespace vorna {
namespace {

using test::makeBmp;
using test::put16;
using test::put32;

// 3 × 2 so that 24-bit rows need padding; distinct colours everywhere.
const std::vector<uint32_t> kPixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFF00FF, 0xABCDEF};

TEST(BmpReader, Decodes24BitRowsInBothOrders) {
  for (bool topDown : {false, true}) {
    // Three pixels of 3 bytes make 9, padded to 12 a row. Both row orders must decode to the same
    // top-first list, so a reader that ignored the order would swap the rows in one of the two
    // passes.
    const std::vector<uint8_t> file = makeBmp(3, 2, kPixels, 24, {}, topDown);
    BmpImage image;
    std::string error;
    ASSERT_TRUE(decodeBmp(file.data(), file.size(), image, &error)) << error;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, kPixels) << "topDown " << topDown;
    // The size alone (the skin's check): the same answer without the pixels.
    BmpImage size;
    // The last argument asks for the size only; a null error pointer is accepted too.
    ASSERT_TRUE(decodeBmp(file.data(), file.size(), size, nullptr, true));
    EXPECT_EQ(size.width, 3);
    EXPECT_EQ(size.height, 2);
    EXPECT_TRUE(size.pixels.empty());
  }
}

TEST(BmpReader, Decodes8BitThroughThePalette) {
  const std::vector<uint32_t> palette = {0x000000, 0x102030, 0xFF00FF, 0xFFFFFF};
  const std::vector<uint32_t> indices = {1, 2, 3, 0, 1, 2};
  const std::vector<uint8_t> file = makeBmp(3, 2, indices, 8, palette);
  BmpImage image;
  ASSERT_TRUE(decodeBmp(file.data(), file.size(), image));
  EXPECT_EQ(image.pixels,
            (std::vector<uint32_t>{0x102030, 0xFF00FF, 0xFFFFFF, 0x000000, 0x102030, 0xFF00FF}));
}

TEST(BmpReader, PaletteIndexPastThePaletteReadsBlack) {
  // Index 7 with two palette entries is not an error: the pixel becomes black and the rest of the
  // image is kept.
  const std::vector<uint8_t> file = makeBmp(2, 1, {1, 7}, 8, {0x000000, 0xFFFFFF});
  BmpImage image;
  ASSERT_TRUE(decodeBmp(file.data(), file.size(), image));
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFFFF, 0x000000}));
}

TEST(BmpReader, Decodes1BitAnd16BitAnd32Bit) {
  {                                                 // 1 bit: 10 pixels, MSB first
    std::vector<uint8_t> file(14 + 40 + 8 + 4, 0);  // two palette entries, one 4-byte row
    file[0] = 'B', file[1] = 'M';
    // Offset 10 holds the start of the pixel data, 14 the header size, 18 the width, 22 the height
    // and 28 the bit count. The colour count at 46 stays 0, which for 1 bit means the full two
    // entries.
    put32(file, 10, 14 + 40 + 8);
    put32(file, 14, 40);
    put32(file, 18, 10);
    put32(file, 22, 1);
    put16(file, 28, 1);
    put32(file, 54, 0x000000);
    put32(file, 58, 0xFFFFFF);
    // The first byte lights pixels 0 and 2. The second holds pixels 8 and 9 in its top two bits
    // and lights pixel 9; the rest of the row is padding.
    file[62] = 0b10100000;
    file[63] = 0b01000000;
    BmpImage image;
    ASSERT_TRUE(decodeBmp(file.data(), file.size(), image));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF}));
  }
  {  // 16 bit 5-5-5: pure red and pure blue
    std::vector<uint8_t> file(14 + 40 + 4, 0);
    file[0] = 'B', file[1] = 'M';
    put32(file, 10, 54);
    put32(file, 14, 40);
    put32(file, 18, 2);
    put32(file, 22, 1);
    put16(file, 28, 16);
    // Five set bits must widen to 0xFF, not to 0xF8 as a plain shift by 3 would give.
    put16(file, 54, 0x7C00);
    put16(file, 56, 0x001F);
    BmpImage image;
    ASSERT_TRUE(decodeBmp(file.data(), file.size(), image));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
  }
  {  // 32 bit with masks after the header (blue and red swapped)
    std::vector<uint8_t> file(14 + 40 + 12 + 4, 0);
    file[0] = 'B', file[1] = 'M';
    put32(file, 10, 66);
    put32(file, 14, 40);
    put32(file, 18, 1);
    put32(file, 22, 1);
    put16(file, 28, 32);
    put32(file, 30, 3);  // colour masks
    // The masks come in the order red, green, blue. Red is the low byte here, so the value 0x11
    // decodes to 0x110000; the usual layout would make it blue.
    put32(file, 54, 0x000000FF);
    put32(file, 58, 0x0000FF00);
    put32(file, 62, 0x00FF0000);
    put32(file, 66, 0x00000011);
    BmpImage image;
    ASSERT_TRUE(decodeBmp(file.data(), file.size(), image));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x110000}));
  }
}

TEST(BmpReader, RejectsMalformedFiles) {
  const std::vector<uint8_t> good = makeBmp(3, 2, kPixels);
  struct Case {
    const char* name;
    size_t at;  // where to patch (0 and bits 0: cut the file to `cut` bytes instead)
    int bits;
    uint32_t value;
    size_t cut;
  };
  // Each entry spoils one property of an otherwise good file, so a refusal can be traced to a
  // single check.
  const Case cases[] = {
      {"empty", 0, 0, 0, 1},
      {"header cut short", 0, 0, 0, 30},
      {"last row cut short", 0, 0, 0, good.size() - 1},
      {"not BM", 0, 16, 0x4D42 ^ 0x0101, 0},
      {"unknown header size", 14, 32, 20, 0},
      {"zero width", 18, 32, 0, 0},
      {"negative width", 18, 32, uint32_t(-3), 0},
      {"zero height", 22, 32, 0, 0},
      {"huge size", 18, 32, 100000, 0},
      {"huge area", 18, 32, 30000, 0},
      {"bit count 7", 28, 16, 7, 0},
      {"run-length compressed", 30, 32, 1, 0},
      {"pixel data offset past the end", 10, 32, 100000, 0},
      {"pixel data offset inside the header", 10, 32, 20, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    if (c.bits == 0) {
      file.resize(c.cut);
    } else if (c.bits == 16) {
      put16(file, c.at, c.value);
    } else {
      put32(file, c.at, c.value);
    }
    // The second patch for this case: 30000 x 30000 is 900 million pixels, or 2.7 billion bytes at
    // 24 bits, more than a signed 32-bit integer holds.
    if (std::string(c.name) == "huge area") put32(file, 22, 30000);
    BmpImage image;
    std::string error;
    EXPECT_FALSE(decodeBmp(file.data(), file.size(), image, &error)) << c.name;
    // A refusal must explain itself and leave no pixels. The size-only call below must refuse the
    // same files, including one whose last row is a byte short.
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(image.pixels.empty()) << c.name;
    EXPECT_FALSE(decodeBmp(file.data(), file.size(), image, nullptr, true)) << c.name << ", size only";
  }
}

TEST(BmpReader, RejectsAPaletteThatDoesNotFit) {
  std::vector<uint8_t> file = makeBmp(2, 1, {0, 1}, 8, {0, 0xFFFFFF});
  // Offset 46 is the colour count. 300 exceeds the 256 that 8 bits can address; 200 is allowed,
  // but its entries of 4 bytes would reach from 54 to 854, past the end of this file.
  put32(file, 46, 300);  // more colours than 8 bits can index
  BmpImage image;
  EXPECT_FALSE(decodeBmp(file.data(), file.size(), image));
  put32(file, 46, 200);  // allowed count, but the file ends first
  EXPECT_FALSE(decodeBmp(file.data(), file.size(), image));
}

TEST(CBitmapFile, LoadsAFileAndKeepsItsStateOnFailure) {
  const std::string path = testing::TempDir() + "/kit_bitmap.bmp";
  const std::vector<uint8_t> file = makeBmp(3, 2, kPixels);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  CBitmap* bitmap = new CBitmap();
  EXPECT_FALSE(bitmap->isLoaded());
  ASSERT_TRUE(bitmap->loadFromBmpFile(path));
  EXPECT_EQ(bitmap->getWidth(), 3);
  EXPECT_EQ(bitmap->getHeight(), 2);
  // Column 0 of the second row is the fourth entry of kPixels, which confirms that y counts from
  // the top.
  EXPECT_EQ(test::rgb(bitmap->getPixel(0, 1)), 0x123456u);
  std::string error;
  // A failed load reports an error but keeps the earlier image, so the bitmap stays usable.
  EXPECT_FALSE(bitmap->loadFromBmpFile(path + ".missing", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(bitmap->isLoaded());
  EXPECT_EQ(bitmap->getWidth(), 3);
  // The bitmap is given up through forget() and not delete, as its lifetime is reference counted.
  bitmap->forget();
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vorna
