#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "effect_test_util.h"
#include "effects/auto_pan.h"
#include "effects/quad_phaser.h"
#include "effects/rotary_speaker.h"

namespace vorna {
namespace {

using test::kRate;
using test::kTwoPi;
using test::Stereo;

TEST(QuadPhaser, DepthZeroPassesTheInput) {
  for (float mix : {0.0f, 0.5f, 1.0f}) {
    QuadPhaser fx(kRate);
    fx.setParameter(1, 0.0f);
    fx.setMix(mix);
    const Stereo in = test::stereo(test::noise(5000), test::noise(5000, 2));
    const Stereo out = test::run(fx, in);
    EXPECT_EQ(out.l, in.l) << mix;
    EXPECT_EQ(out.r, in.r) << mix;
  }
}

// x + A^6 x for six first-order allpass stages of coefficient c.
double phaserGain(double c, double freq) {
  const std::complex<double> z = std::polar(1.0, -kTwoPi * freq / kRate);
  return std::abs(1.0 + std::pow((c + z) / (1.0 + c * z), 6));
}

TEST(QuadPhaser, NotchesWhereTheStagesTurnByOddHalfTurns) {
  // Slowest sweep: over a fraction of a second the left stages sit at
  // -0.5 - 0.4 |cos| = -0.9 and the right ones at -0.5 - 0.4 |sin| = -0.5.
  const double coefficient[2] = {-0.9, -0.5};
  for (int side = 0; side < 2; ++side) {
    const double c = coefficient[side];
    // Notches and peaks of the model on a fine grid.
    std::vector<double> notches, peaks;
    double prev2 = phaserGain(c, 10.0), prev = phaserGain(c, 11.0);
    for (double f = 12.0; f < 20000.0; f += 1.0) {
      const double g = phaserGain(c, f);
      if (prev < prev2 && prev < g) notches.push_back(f - 1.0);
      if (prev > prev2 && prev > g) peaks.push_back(f - 1.0);
      prev2 = prev;
      prev = g;
    }
    ASSERT_EQ(notches.size(), 3u) << side;  // total phase -pi, -3 pi, -5 pi
    ASSERT_GE(peaks.size(), 2u) << side;
    for (double f : notches) {
      QuadPhaser fx(kRate);
      fx.setParameter(0, 0.0f);
      fx.setParameter(1, 1.0f);
      fx.setParameter(2, 0.0f);
      fx.setMix(1.0f);
      const double gain = test::sineGain(fx, f, side == 0, 2205, 4410);
      EXPECT_LT(gain, side == 0 ? 0.03 : 0.08) << side << " notch at " << f;
    }
    for (double f : peaks) {
      QuadPhaser fx(kRate);
      fx.setParameter(0, 0.0f);
      fx.setParameter(1, 1.0f);
      fx.setParameter(2, 0.0f);
      fx.setMix(1.0f);
      EXPECT_NEAR(test::sineGain(fx, f, side == 0, 2205, 4410), 2.0, 0.02) << side << " peak at " << f;
    }
  }
}

TEST(QuadPhaser, FeedbackStaysStableAndResetClears) {
  QuadPhaser fx(kRate);
  fx.setParameter(0, 1.0f);
  fx.setParameter(1, 1.0f);
  fx.setParameter(2, 1.0f);  // 0.8
  fx.setMix(1.0f);
  const Stereo in = test::stereo(test::noise(441000), test::noise(441000, 2));
  const Stereo out = test::run(fx, in);
  ASSERT_TRUE(test::allFinite(out));
  EXPECT_LT(test::energy(out.l, 400000, 441000) / test::energy(in.l, 400000, 441000), 30.0);
  fx.reset();
  const Stereo silent = test::run(fx, Stereo(1000));
  EXPECT_LT(test::energy(silent.l, 0, 1000), 1e-30);
}

TEST(AutoPan, GainRangesFollowMixAndDepth) {
  struct Case {
    float mix, depth;
    float leftLo, leftHi, rightLo, rightHi;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
      {1.0f, 0.5f, 0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.5f, 1.0f, 0.5f, 1.0f},
      {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    AutoPan fx(kRate);
    fx.setParameter(0, 1.0f);  // oscillator 1.575 Hz
    fx.setParameter(1, c.depth);
    fx.setMix(c.mix);
    const int n = 44100;
    const Stereo out = test::run(fx, test::stereo(std::vector<float>(n, 1.0f), std::vector<float>(n, 1.0f)));
    const auto [ll, lh] = std::minmax_element(out.l.begin(), out.l.end());
    const auto [rl, rh] = std::minmax_element(out.r.begin(), out.r.end());
    EXPECT_NEAR(*ll, c.leftLo, 1e-3f) << c.mix << " " << c.depth;
    EXPECT_NEAR(*lh, c.leftHi, 1e-3f) << c.mix << " " << c.depth;
    EXPECT_NEAR(*rl, c.rightLo, 1e-3f) << c.mix << " " << c.depth;
    EXPECT_NEAR(*rh, c.rightHi, 1e-3f) << c.mix << " " << c.depth;
    if (c.mix == 1.0f && c.depth == 1.0f) {
      // b^2 and 1 - b^2: the two gains always add up to 1.
      for (int i = 0; i < n; ++i) ASSERT_NEAR(out.l[i] + out.r[i], 1.0f, 1e-5f) << i;
    }
  }
}

TEST(AutoPan, SweepsAtTwiceTheOscillatorFrequency) {
  for (float v : {0.0f, 0.5f, 1.0f}) {
    AutoPan fx(kRate);
    fx.setParameter(0, v);
    fx.setMix(1.0f);
    const int n = 44100 * 20;
    const Stereo out = test::run(fx, test::stereo(std::vector<float>(n, 1.0f), std::vector<float>(n, 1.0f)));
    int crossings = 0;
    for (int i = 1; i < n; ++i) crossings += (out.l[i - 1] < 0.5f) != (out.l[i] < 0.5f);
    const double sweep = crossings / 2.0 / 20.0;
    EXPECT_NEAR(sweep, 2 * (v + 0.05) * 1.5, 0.06) << v;
  }
}

TEST(RotarySpeaker, LinesAndRanges) {
  RotarySpeaker fx(kRate);
  for (int u = 0; u < 2; ++u) {
    EXPECT_EQ(fx.rotor(u).lines[0].size(), 45);
    EXPECT_EQ(fx.rotor(u).lines[1].size(), 45);
    EXPECT_FLOAT_EQ(fx.rotor(u).halfRange, 21.05f);
  }
  EXPECT_FLOAT_EQ(fx.rotor(0).depth, 21.05f);
  EXPECT_FLOAT_EQ(fx.rotor(1).depth, 21.05f * 0.9f);
  EXPECT_FLOAT_EQ(fx.rotor(0).separation, 0.7f);
  EXPECT_NEAR(fx.crossover().c(), kRate / (kTwoPi * 3825.0), 1e-3);
}

TEST(RotarySpeaker, LowRotorModulatesTheLevelsInOpposition) {
  // A steady input sits in the low band; with no separation the low rotor's
  // taps give 1 + b on the left and 1 - b on the right.
  RotarySpeaker fx(kRate);
  fx.setParameter(3, 0.0f);
  fx.setMix(1.0f);
  const int n = 44100 * 4;
  const Stereo out = test::run(fx, test::stereo(std::vector<float>(n, 0.5f), std::vector<float>(n, 0.5f)));
  double lo = 9, hi = -9;
  int crossings = 0;
  for (int i = 4410; i < n; ++i) {
    ASSERT_NEAR(out.l[i] + out.r[i], 2.0f, 1e-3f) << i;
    lo = std::min(lo, double(out.l[i]));
    hi = std::max(hi, double(out.l[i]));
    crossings += (out.l[i - 1] < 1.0f) != (out.l[i] < 1.0f);
  }
  EXPECT_NEAR(lo, 0.0, 0.01);
  EXPECT_NEAR(hi, 2.0, 0.01);
  // Low rotor at "Speed" 0.5: (8.9 x 0.5 + 0.1) / 2 = 2.275 Hz.
  EXPECT_NEAR(crossings / 2.0 / ((n - 4410) / kRate), 2.275, 0.15);
}

TEST(RotarySpeaker, SeparationSpreadsTheTaps) {
  const Stereo in = test::stereo(test::noise(20000), test::noise(20000, 2));
  for (float sep : {0.0f, 0.7f, 1.0f}) {
    RotarySpeaker fx(kRate);
    fx.setParameter(3, sep);
    fx.setMix(1.0f);
    const Stereo out = test::run(fx, in);
    ASSERT_TRUE(test::allFinite(out));
    // At 1 both taps of each rotor go equally to both sides.
    double maxDiff = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
      maxDiff = std::max(maxDiff, double(std::fabs(out.l[i] - out.r[i])));
    if (sep == 1.0f) {
      EXPECT_LT(maxDiff, 1e-6);
    } else {
      EXPECT_GT(maxDiff, 0.1) << sep;
    }
  }
}

}  // namespace
}  // namespace vorna
