/*
 * Checks how lists of partials become single-cycle wave tables. The render test compares the
 * output with a direct sum of sines. The build tests look at how many tables a wave set gets,
 * which keys use which table and, through harmonicLevel, which harmonics each one still holds. The
 * last test expects an AdditiveParam object to give the same bytes as the plain arrays.
 */
#include "engine/additive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "patch/additive_param.h"

namespace vorna {
namespace {

// Each tuple is harmonic, amplitude and phase, the phase in cycles, so 0.25 is a quarter turn.
// Slots fill from 0 and the rest keep their defaults; the list must not be longer than the arrays.
AdditivePartials make(std::initializer_list<std::tuple<int, float, float>> list) {
  AdditivePartials p;
  int i = 0;
  for (const auto& [k, a, phi] : list) {
    p.harmonic[i] = k;
    p.amplitude[i] = a;
    p.phase[i] = phi;
    ++i;
  }
  return p;
}

// Magnitude of harmonic k in one table cycle of 8192 samples, relative to full scale.
double harmonicLevel(const WaveTable& t, int k) {
  // Correlates the table with a cosine and a sine of k cycles. hypot joins the two, so the phase
  // doesn't matter. A full-scale sine sums to 32767 * N / 2, which the final scaling turns into
  // 1.0.
  double re = 0, im = 0;
  for (uint32_t j = 0; j < t.sampleCount; ++j) {
    const double angle = 2.0 * M_PI * k * j / t.sampleCount;
    re += t.samples[j] * std::cos(angle);
    im += t.samples[j] * std::sin(angle);
  }
  return 2.0 * std::hypot(re, im) / t.sampleCount / 32767.0;
}

TEST(AdditiveRender, PartialsRunBackwardsFromTheirPhaseAndNormalise) {
  const AdditivePartials p = make({{1, 1.0f, 0.25f}, {3, 0.5f, 0.0f}, {5, 2.0f, 0.0f}, {-2, 0.3f, 0.1f}});
  // The turning pair follows the sine closely at the builder's table length.
  constexpr int n = 8192;
  // A limit of 4 drops harmonic 5, while 1000 keeps all four partials. Harmonic -2 is below either
  // limit and runs the other way.
  for (int h : {4, 1000}) {
    std::vector<float> x(n);
    AdditiveBuilder::render(p, x.data(), n, h);
    std::vector<double> expected(n);
    double peak = 0;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < 4; ++i) {
        if (p.harmonic[i] > h) continue;
        expected[size_t(j)] +=
            p.amplitude[i] * std::sin(2 * M_PI * p.phase[i] - 2 * M_PI * p.harmonic[i] * j / n);
      }
      peak = std::max(peak, std::fabs(expected[size_t(j)]));
    }
    // The expected sum is divided by its own peak, because render scales its loudest sample to 1.
    double worst = 0, largest = 0;
    for (int j = 0; j < n; ++j) {
      worst = std::max(worst, std::fabs(x[size_t(j)] - expected[size_t(j)] / peak));
      largest = std::max(largest, double(std::fabs(x[size_t(j)])));
    }
    EXPECT_LT(worst, 2e-3) << h;
    EXPECT_NEAR(largest, 1.0, 1e-6) << h;
  }
  // Harmonic 0 at phase 0 is constantly zero and 7 is over the limit of 6, so there is no peak to
  // divide by. The buffer starts at 5 to show that it is overwritten with zeros, not left alone or
  // filled with NaN.
  std::vector<float> silent(16, 5.0f);
  AdditiveBuilder::render(make({{0, 1.0f, 0.0f}, {7, 1.0f, 0.0f}}), silent.data(), 16, 6);
  EXPECT_EQ(silent, std::vector<float>(16, 0.0f));
}

TEST(AdditiveBuild, OneSineServesEveryKey) {
  const auto set = AdditiveBuilder::buildWaveSet(make({{1, 1.0f, 0.0f}}));
  ASSERT_TRUE(set);
  // Each table adds 16400 bytes to a fixed 512: 16912 with one table, 33312 with two.
  EXPECT_EQ(set->byteSize(), 512u + 16400u);
  EXPECT_EQ(set->tableCount(), 1);
  const WaveTable& t = set->table(0);
  EXPECT_EQ(t.sampleCount, 8192u);
  EXPECT_EQ(t.loopStart, 0u);
  EXPECT_EQ(t.cycleFactor, 4096.0f / 22050.0f);
  EXPECT_EQ(t.phaseOffset, 0.0f);
  EXPECT_EQ(t.samples[0], 0);
  // The wave runs backwards, so a quarter of the way in, at 2048 of 8192, it is at its lowest, and
  // at 6144 at its highest.
  EXPECT_EQ(t.samples[2048], -32767);
  EXPECT_EQ(t.samples[6144], 32767);
  for (int j = 0; j < 128; ++j) EXPECT_EQ(set->noteMap(j), 128u) << j;
}

TEST(AdditiveBuild, TableCountAndKeyRanges) {
  struct Case {
    const char* what;
    AdditivePartials partials;
    int tables;
    int lastKeyOfFirstTable;  // -1: one table for all keys
  };
  // The split keys fit a limit of 22050 Hz with key 69 at 440 Hz. Harmonic 3 of key 117 is 3 *
  // 7040 = 21120 Hz, but key 118 would give about 22376. At key 69 harmonic 50 is 22000 Hz and
  // still fits, while 51 is 22440 and doesn't.
  const Case cases[] = {
      {"partials 1 and 3", make({{1, 1.0f, 0.0f}, {3, 1.0f, 0.0f}}), 2, 117},
      {"amplitude 0 does not count; the later partial does", make({{3, 0.0f, 0.0f}, {3, 1.0f, 0.0f}}), 1, -1},
      {"only the first of a repeated harmonic counts", make({{2, 1.0f, 0.0f}, {2, 0.5f, 0.5f}}), 1, -1},
      {"harmonics outside 1 to 100 are not tables",
       make({{1, 1.0f, 0.0f}, {101, 1.0f, 0.0f}, {-4, 1.0f, 0.0f}}), 1, -1},
      {"harmonics 50 and 51 part at key 69", make({{51, 1.0f, 0.0f}, {50, 1.0f, 0.0f}}), 2, 68},
  };
  for (const Case& c : cases) {
    const auto set = AdditiveBuilder::buildWaveSet(c.partials);
    ASSERT_TRUE(set) << c.what;
    EXPECT_EQ(set->tableCount(), c.tables) << c.what;
    for (int j = 0; j < 128; ++j) {
      // The ?: binds last, so the whole || is its condition: -1 gives table 0 for each key.
      EXPECT_EQ(set->tableNumber(j), c.lastKeyOfFirstTable < 0 || j <= c.lastKeyOfFirstTable ? 0 : 1)
          << c.what << " key " << j;
    }
  }

  // The tables hold what their keys may play.
  const auto set = AdditiveBuilder::buildWaveSet(make({{1, 1.0f, 0.0f}, {3, 1.0f, 0.0f}}));
  EXPECT_EQ(set->byteSize(), 512u + 2u * 16400u);
  // table() takes a key here, not a table number: 117 is the last key with harmonic 3 and 118 the
  // first without it.
  EXPECT_NEAR(harmonicLevel(set->table(117), 3), harmonicLevel(set->table(117), 1), 1e-3);
  EXPECT_LT(harmonicLevel(set->table(118), 3), 1e-4);
  EXPECT_EQ(set->table(127).samples[2048], -32767);
  const auto high = AdditiveBuilder::buildWaveSet(make({{51, 1.0f, 0.0f}, {50, 1.0f, 0.0f}}));
  // Two equal partials share the full scale after normalising, about 0.5 each. Alone in the last
  // table, harmonic 50 comes close to 1.
  EXPECT_GT(harmonicLevel(high->table(68), 51), 0.3);
  EXPECT_LT(harmonicLevel(high->table(69), 51), 1e-4);
  EXPECT_GT(harmonicLevel(high->table(127), 50), 0.9) << "keys above every limit keep the last table";
}

TEST(AdditiveBuild, NothingAudibleGivesNoWaveSet) {
  EXPECT_FALSE(AdditiveBuilder::buildWaveSet(AdditivePartials()));
  // Zero amplitude, harmonic 0 and harmonic 101 each rule a partial out. The result is then empty,
  // not a set of silent tables, so callers must test it.
  EXPECT_FALSE(AdditiveBuilder::buildWaveSet(make({{1, 0.0f, 0.0f}, {0, 1.0f, 0.0f}, {101, 1.0f, 0.0f}})));
}

TEST(AdditiveBuild, ReadsTheAdditiveObject) {
  AdditiveParam param("Additive 1", "Add 1");
  EXPECT_FALSE(AdditiveBuilder::buildWaveSet(param));
  // Slots 4 and 9 are used with gaps between them, while the arrays use 0 and 1. The sets must
  // still match, so slot numbers leave no trace.
  param.setHarmonic(4, 1);
  param.setAmplitude(4, 1.0f);
  param.setHarmonic(9, 3);
  param.setAmplitude(9, 0.5f);
  param.setPhase(9, 0.25f);
  const auto fromParam = AdditiveBuilder::buildWaveSet(param);
  const auto fromArrays = AdditiveBuilder::buildWaveSet(make({{1, 1.0f, 0.0f}, {3, 0.5f, 0.25f}}));
  ASSERT_TRUE(fromParam && fromArrays);
  // The sizes must agree first, because memcmp reads that many bytes from both sets.
  ASSERT_EQ(fromParam->byteSize(), fromArrays->byteSize());
  EXPECT_EQ(std::memcmp(fromParam->bytes(), fromArrays->bytes(), fromParam->byteSize()), 0);
}

}  // namespace
}  // namespace vorna
