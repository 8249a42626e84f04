#include "engine/wave_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wave_images.h"

namespace vorna {
namespace {

using test::makeImage;
using test::TableImage;

std::unique_ptr<WaveSet> parse(const std::vector<uint8_t>& image, std::string* why = nullptr) {
  return WaveSet::fromImage(image.data(), image.size(), why);
}

void setWord(std::vector<uint8_t>& image, size_t word, uint32_t value) {
  for (int i = 0; i < 4; ++i) image.at(4 * word + size_t(i)) = uint8_t(value >> (8 * i));
}

TEST(WaveSet, RejectsInconsistentImages) {
  const std::vector<uint8_t> good = test::singleTable({1, 2, 3, 4, 5, 6, 7, 8});  // table at word 128
  ASSERT_TRUE(parse(good));
  struct Case {
    const char* what;
    size_t word;
    uint32_t value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"note map points into the note map", 5, 100},
      {"note map points past the image", 77, 100000},
      {"note map points to the last word", 0, 128 + 7},
      {"note map points into another table's samples", 3, 130},
      {"sample count runs past the image", 128, 9},
      {"sample count far past the image", 128, 0xFFFFFFFFu},
      {"sample count of one", 128, 1},
      {"sample count of zero", 128, 0},
      {"loop start at the end", 129, 8},
      {"loop start beyond the end", 129, 1000},
      {"cycle factor NaN", 130, test::floatBits(nan)},
      {"cycle factor infinite", 130, test::floatBits(inf)},
      {"cycle factor zero", 130, test::floatBits(0.0f)},
      {"cycle factor negative", 130, test::floatBits(-1.0f)},
      {"phase offset NaN", 131, test::floatBits(nan)},
      {"phase offset beyond a table", 131, test::floatBits(3.0f)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    setWord(image, c.word, c.value);
    std::string why;
    EXPECT_FALSE(parse(image, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  EXPECT_FALSE(parse(std::vector<uint8_t>(good.begin(), good.end() - 1))) << "image one byte short";
  EXPECT_FALSE(parse(std::vector<uint8_t>(good.begin(), good.begin() + 520))) << "no room for a table";
  // Loop start 7 still leaves one phase unit to loop; trailing bytes are allowed.
  std::vector<uint8_t> image = good;
  setWord(image, 129, 7);
  image.resize(image.size() + 6, 0);
  EXPECT_TRUE(parse(image));
}

TEST(WaveSet, NoteMapSelectsTables) {
  TableImage low, high;
  low.samples = {100, 100, 100, 100};
  high.samples = {-7, -7};
  high.cycleFactor = 0.5f;
  high.phaseOffset = 0.25f;
  std::vector<int> map(128, 0);
  for (int j = 64; j < 128; ++j) map[size_t(j)] = 1;
  const auto set = parse(makeImage({low, high}, map));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->tableCount(), 2);
  const std::pair<int, int16_t> expected[] = {{-5, 100}, {0, 100}, {63, 100}, {64, -7}, {127, -7}, {300, -7}};
  for (const auto& [index, sample] : expected) EXPECT_EQ(set->table(index).samples[0], sample) << index;
  const WaveTable& t = set->table(100);
  EXPECT_EQ(t.sampleCount, 2u);
  EXPECT_FLOAT_EQ(t.tableEnd(), 1.0f);
  EXPECT_FLOAT_EQ(t.cycleFactor, 0.5f);
  EXPECT_FLOAT_EQ(t.phaseOffset, 0.25f);
  EXPECT_EQ(set->noteMap(100), 128u + 4u + 2u);

  const auto one = parse(test::singleTable({1, 2}));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->tableCount(), 1);
  for (int j = 0; j < 128; ++j) EXPECT_EQ(one->tableNumber(j), 0);
}

TEST(WaveTable, LoopStartWrapsBackToTheLoop) {
  // Eight samples: four phase units. Loop start 4 samples = unit 2: units 0 and 1 play once.
  const auto looped = parse(test::singleTable({0, 1, 2, 3, 4, 5, 6, 7}, 4));
  const auto whole = parse(test::singleTable({0, 1, 2, 3, 4, 5, 6, 7}, 0));
  ASSERT_TRUE(looped && whole);
  const WaveTable& t = looped->table(0);
  EXPECT_FLOAT_EQ(t.loopLength(), 2.0f);
  EXPECT_FLOAT_EQ(whole->table(0).loopLength(), 4.0f);

  std::vector<float> visited;
  float phase = 0.0f;
  for (int n = 0; n < 8; ++n) {
    visited.push_back(phase);
    phase = t.wrapPhase(phase + 1.0f);
  }
  EXPECT_EQ(visited, (std::vector<float>{0, 1, 2, 3, 2, 3, 2, 3}));
  EXPECT_FLOAT_EQ(whole->table(0).wrapPhase(4.0f), 0.0f);

  const std::pair<float, float> reads[] = {
      {4.0f, 2.0f}, {5.5f, 3.5f}, {-1.0f, 3.0f}, {-9.0f, 3.0f}, {-0.5f, 3.5f}};
  for (const auto& [q, wrapped] : reads) EXPECT_FLOAT_EQ(t.wrapRead(q), wrapped) << q;
}

TEST(WaveTable, ReadInterpolatesWithinAPhaseUnit) {
  const auto set = parse(test::singleTable({0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 32767, -32768}));
  ASSERT_TRUE(set);
  const WaveTable& t = set->table(0);
  const std::pair<float, float> cases[] = {
      {3.0f, 500.0f},                      // i = 2 (2.5 rounds to even), f = 1: sample 5
      {4.0f, 800.0f},                      // i = 4 (3.5 rounds to even), f = 0: sample 8
      {3.5f, 650.0f},                      // i = 3, f = 0.5: between samples 6 and 7
      {0.0f, 0.0f},                        // i = 0
      {0.25f, 25.0f},     {5.0f, 900.0f},  // i = 4 (4.5 rounds to even), f = 1: sample 9
      {5.25f, 16383.25f},                  // i = 5, f = 0.25: from full scale up toward full scale down
  };
  for (const auto& [q, sample] : cases) EXPECT_FLOAT_EQ(t.read(q), sample / 65536.0f) << q;
  EXPECT_NEAR(t.read(5.0001f), 0.49998f, 1e-4f) << "the largest sample reads just below 0.5";
}

TEST(WaveSet, DamagedImagesParseOnlyWhenEveryReadStaysInside) {
  TableImage a, b;
  for (int i = 0; i < 40; ++i) a.samples.push_back(int16_t(i * 100));
  b.samples = {5, 6, 7, 8, 9, 10};
  b.loopStart = 2;
  std::vector<int> map(128, 0);
  for (int j = 50; j < 128; ++j) map[size_t(j)] = 1;
  const std::vector<uint8_t> good = makeImage({a, b}, map);
  uint32_t seed = 5;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  int parsed = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> image = good;
    // Damage one word of the note map or of a table header, with a small or an arbitrary value.
    const size_t word = next() % 2 ? next() % 128 : (next() % 2 ? 128 + next() % 4 : 128 + 24 + next() % 4);
    setWord(image, word, next() % 2 ? next() % 200 : next() * 977u);
    const auto set = parse(image);
    if (!set) continue;
    ++parsed;
    float sum = 0;
    for (int j = 0; j < 128; ++j) {
      const WaveTable& t = set->table(j);
      ASSERT_GE(t.loopLength(), 1.0f);
      for (float q = -3.0f * t.tableEnd(); q < 3.0f * t.tableEnd(); q += 0.37f) sum += t.read(t.wrapRead(q));
    }
    EXPECT_TRUE(std::isfinite(sum));
  }
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace vorna
