/*
 * Pins down the checksum and the two codecs, first with hand-made streams whose result is known in
 * advance, then with round trips through the encoders. The hand-made streams fix the format
 * itself: an encoder and a decoder that shared one mistake would still agree in a round trip.
 * Malformed streams must return false and leave no more output than the capacity allows. The last
 * test bounds the coded size of simple inputs.
 */
#include "resources/vfs_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vorna {
namespace {

// Writes each sample low byte first, in two's complement: -2 becomes 0xFE, 0xFF.
std::vector<uint8_t> samplesToBytes(const std::vector<int>& samples) {
  std::vector<uint8_t> out;
  for (int s : samples) {
    out.push_back(uint8_t(s & 255));
    out.push_back(uint8_t((s >> 8) & 255));
  }
  return out;
}

TEST(VfsChecksum, RunningSumXor) {
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(vfsChecksum(bytes, 3), 4u);  // 1 ^ 3 ^ 6
  EXPECT_EQ(vfsChecksum(bytes, 0), 0u);
  // Unlike a plain sum, the order of the bytes matters.
  const uint8_t swapped[] = {2, 1, 3};
  // The running sums are now 2, 3 and 6, and 2 ^ 3 ^ 6 = 7 instead of 4.
  EXPECT_NE(vfsChecksum(swapped, 3), vfsChecksum(bytes, 3));
}

TEST(ByteCodec, LiteralThenOverlappingReference) {
  // Flag bits are read from the top: 0x40 is a literal, then a reference. The two zero bytes are
  // the smallest reference, distance 1 and length 3, so the copy reads bytes it has just written
  // and has to go byte by byte. The flag bits left over are ignored once the input ends.
  const std::vector<uint8_t> in = {0x40, 'a', 0x00, 0x00};
  std::vector<uint8_t> out;
  ASSERT_TRUE(decodeByteCodec(in.data(), in.size(), 64, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "aaaa");
}

TEST(ByteCodec, LongestReferenceAtFarthestDistance) {
  // 4096 literals, then length 18 at distance 4096.
  std::vector<uint8_t> in;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 4096; ++i) {
    // A flag byte of 0 announces eight literals. As 4096 is a multiple of 8, the last group is
    // full and the reference needs the new flag byte 0x80.
    if (i % 8 == 0) in.push_back(0);
    in.push_back(uint8_t(i * 7));
    expected.push_back(uint8_t(i * 7));
  }
  in.push_back(0x80);
  in.push_back(0xFF);
  in.push_back(0xFF);
  // Distance 4096 from the end of 4096 bytes leads back to index 0, so the first 18 bytes repeat.
  // The total of 4114 stays below the capacity of 8192.
  for (int i = 0; i < 18; ++i) expected.push_back(expected[size_t(i)]);
  std::vector<uint8_t> out;
  ASSERT_TRUE(decodeByteCodec(in.data(), in.size(), 8192, out));
  EXPECT_EQ(out, expected);
}

TEST(ByteCodec, MalformedInputFailsInsideTheBuffers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    size_t capacity;
  };
  // The last case is the stream of the first codec test with one byte less room: one literal and
  // three copied bytes against a capacity of 3.
  const Case cases[] = {
      {"reference before the output starts", {0x80, 0x00, 0x00}, 64},
      {"reference farther back than written", {0x40, 'a', 0x00, 0x01}, 64},
      {"reference cut after its first byte", {0x40, 'a', 0x00}, 64},
      {"literal beyond the capacity", {0x00, 'a', 'b', 'c'}, 2},
      {"reference beyond the capacity", {0x40, 'a', 0x00, 0x00}, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(decodeByteCodec(c.in.data(), c.in.size(), c.capacity, out)) << c.what;
    // A failed call may leave partial output; only its length is bounded here.
    EXPECT_LE(out.size(), c.capacity) << c.what;
  }
}

TEST(SampleCodec, HandCodedStream) {
  // Two samples. First: k = 15, v = 5, q = 0, sign 0 -> r = 5, y = 5. a = (3840 + 256 * 3) >> 1 = 2304,
  // k = 9. Second: v = 0 (9 bits), one 0 then 1 -> q = 1, m = 512, sign 1 -> r = -513;
  // y = 5 + 5 - 513 = -503.
  // Bits: 000000000000101 1 0 | 000000000 01 1 (then zero padding)
  const std::vector<uint8_t> in = {2, 0, 0, 0, 0x00, 0x0B, 0x00, 0x18};
  std::vector<uint8_t> out;
  ASSERT_TRUE(decodeSampleCodec(in.data(), in.size(), 4, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(int16_t(out[0] | out[1] << 8), 5);
  // The prediction 5 + 5 is 2 * 5 - 0, the straight line through the two samples before, with
  // zeros ahead of the first. As bytes the result is 0x09, 0xFE.
  EXPECT_EQ(int16_t(out[2] | out[3] << 8), -503);
}

TEST(SampleCodec, MalformedInputFails) {
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    size_t capacity;
  };
  // Each stream breaks off at a different stage of a sample. With k = 15, the bytes 0x00, 0x01
  // hold 15 low bits and the stop bit but no sign. In the last case 200 samples would fit the
  // capacity, so it is the stream that must stop the decoder.
  const Case cases[] = {
      {"no sample count", {1, 0, 0}, 64},
      {"count beyond the capacity", {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 4},
      // k = 15 and one zero before the stop bit: m = 32768.
      {"magnitude of 32768", {1, 0, 0, 0, 0x00, 0x00, 0x80}, 64},
      {"bits end inside the low part", {1, 0, 0, 0, 0x00}, 64},
      // The second sample (k = 9 after the first) runs out while counting zeros.
      {"bits end before the stop bit", {2, 0, 0, 0, 0x00, 0x0B, 0x00, 0x00}, 64},
      {"bits end before the sign", {1, 0, 0, 0, 0x00, 0x01}, 64},
      {"count larger than the stream", {200, 0, 0, 0, 0xFF, 0xFF}, 1024},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(decodeSampleCodec(c.in.data(), c.in.size(), c.capacity, out)) << c.what;
    EXPECT_LE(out.size(), c.capacity) << c.what;
  }
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> varied() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sets;
  sets.emplace_back("empty", std::vector<uint8_t>{});
  sets.emplace_back("silence", std::vector<uint8_t>(20000, 0));
  uint32_t seed = 12345;
  std::vector<int> noise, steps, runs, sweep;
  for (int i = 0; i < 30000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Takes the upper half of the state, since the low bits of such a generator repeat after short
    // periods. The fixed seed gives the same noise on every run.
    noise.push_back(int16_t(seed >> 16));
  }
  // Three samples per level: after a jump, the line through -32768 and 32767 leads on to 98302,
  // far outside 16 bits.
  for (int i = 0; i < 20000; ++i) steps.push_back((i / 3) % 2 ? 32767 : -32768);
  for (int i = 0; i < 20000; ++i) runs.push_back((i / 5000) * 1000 - 2000);
  // The square reaches 19999 * 19999 = 399960001 and so still fits an int.
  for (int i = 0; i < 20000; ++i) sweep.push_back(int(30000 * std::sin(i * i * 1e-5)));
  sets.emplace_back("full-scale noise", samplesToBytes(noise));
  sets.emplace_back("steepest steps", samplesToBytes(steps));
  sets.emplace_back("long runs", samplesToBytes(runs));
  sets.emplace_back("sweep", samplesToBytes(sweep));
  std::string text;
  for (int i = 0; i < 500; ++i) text += "Basic\\Saw Pulse\\Pulse " + std::to_string(i % 17) + " ";
  if (text.size() % 2) text += ".";  // the sample codec carries whole 16-bit samples
  sets.emplace_back("text", std::vector<uint8_t>(text.begin(), text.end()));
  return sets;
}

TEST(Codecs, RoundTripsAreExact) {
  for (const auto& [what, data] : varied()) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> bytes = encodeByteCodec(data.data(), data.size());
    // The capacity is exactly the original size, so a single byte too many fails. The empty set
    // also passes a size of 0 through encoder and decoder.
    ASSERT_TRUE(decodeByteCodec(bytes.data(), bytes.size(), data.size(), out)) << what;
    EXPECT_EQ(out, data) << "byte codec: " << what;

    const std::vector<uint8_t> samples = encodeSampleCodec(data.data(), data.size());
    // Reuses the vector that still holds the first result: the decoder has to replace old content,
    // not append to it.
    ASSERT_TRUE(decodeSampleCodec(samples.data(), samples.size(), data.size(), out)) << what;
    EXPECT_EQ(out, data) << "sample codec: " << what;
  }
}

TEST(Codecs, CompressWhatIsCompressible) {
  const std::vector<uint8_t> silence(20000, 0);
  // The limit is 2500 bytes. References of the full length 18 cost 17 bits each with their flag,
  // about 2365 bytes in all, so the encoder has to find long matches nearly throughout.
  EXPECT_LT(encodeByteCodec(silence.data(), silence.size()).size(), silence.size() / 8);
  EXPECT_LT(encodeSampleCodec(silence.data(), silence.size()).size(), silence.size() / 4);
  std::vector<int> ramp;
  for (int i = 0; i < 10000; ++i) ramp.push_back(i * 3 - 15000);
  const std::vector<uint8_t> r = samplesToBytes(ramp);
  // A straight line is predicted exactly after two samples.
  EXPECT_LT(encodeSampleCodec(r.data(), r.size()).size(), r.size() / 6);
}

}  // namespace
}  // namespace vorna
