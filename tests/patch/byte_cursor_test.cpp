/*
 * Checks the byte form of words, floats and raw bytes, with the put functions moving a write
 * pointer on and the get functions a read pointer. The pointer's end position is compared each
 * time, since callers chain calls without counting bytes. ByteReader covers the bounded case,
 * where a read that does not fit must fail.
 */
#include "patch/byte_cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorna {
namespace {

TEST(ByteCursor, WordsAreBigEndianAndFloatsTheirBitPattern) {
  uint8_t buf[16];
  uint8_t* w = buf;
  putWord(w, uint32_t{0x01020304});
  putWord(w, int32_t{-1});
  putWord(w, 1.0f);
  putWord(w, -2.5f);
  EXPECT_EQ(w, buf + 16);
  // -2.5 is -1.25 times 2, so its bits are 0xC0200000 and the high byte comes first.
  const std::vector<uint8_t> expected = {1,    2,    3, 4, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0x3F, 0x80, 0, 0, 0xC0, 0x20, 0,    0};
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), expected);

  const uint8_t* r = buf;
  EXPECT_EQ(getWord(r), 0x01020304u);
  EXPECT_EQ(getInt(r), -1);
  EXPECT_EQ(getFloat(r), 1.0f);
  float f;
  getWord(r, f);
  EXPECT_EQ(f, -2.5f);
  EXPECT_EQ(r, buf + 16);
}

TEST(ByteCursor, ArraysAndRawBytesRoundTrip) {
  const int32_t ints[3] = {7, -7, 123456789};
  const float floats[2] = {0.25f, 1e-30f};
  uint8_t buf[3 * 4 + 2 * 4 + 5];
  uint8_t* w = buf;
  putWords(w, ints, 3);
  putWords(w, floats, 2);
  putBytes(w, "abcde", 5);
  EXPECT_EQ(w, buf + sizeof buf);

  int32_t ints2[3];
  float floats2[2];
  char text[6] = {};
  const uint8_t* r = buf;
  getWords(r, ints2, 3);
  getWords(r, floats2, 2);
  getBytes(r, text, 5);
  EXPECT_EQ(r, buf + sizeof buf);
  EXPECT_EQ(ints2[2], 123456789);
  EXPECT_EQ(ints2[1], -7);
  EXPECT_EQ(floats2[1], 1e-30f);
  EXPECT_STREQ(text, "abcde");
}

TEST(ByteReader, RefusesToReadPastTheEndAndStaysPut) {
  const uint8_t data[6] = {0, 0, 0, 9, 0xAA, 0xBB};
  ByteReader r(data, sizeof data);
  int32_t v = 0;
  ASSERT_TRUE(r.word(v));
  EXPECT_EQ(v, 9);
  EXPECT_EQ(r.remaining(), 2u);
  EXPECT_FALSE(r.word(v));
  EXPECT_EQ(r.remaining(), 2u);
  EXPECT_FALSE(r.skip(3));
  uint8_t two[2];
  // Both refused calls must have consumed nothing: the last two bytes are still there to read.
  EXPECT_TRUE(r.bytes(two, 2));
  EXPECT_EQ(two[1], 0xBB);
  // At the end, asking for nothing still succeeds.
  EXPECT_TRUE(r.need(0));
  EXPECT_FALSE(r.need(1));
}

}  // namespace
}  // namespace vorna
