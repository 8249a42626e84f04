#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effect_test_util.h"
#include "effects/ring_modulator.h"
#include "effects/three_band_eq.h"

namespace vorna {
namespace {

using test::kRate;
using test::Stereo;

double eqGain(float cutoff, float rez, float low, float mid, float high, double freq) {
  ThreeBandEq fx(kRate);
  fx.setParameter(0, cutoff);
  fx.setParameter(1, rez);
  fx.setParameter(2, low);
  fx.setParameter(3, mid);
  fx.setParameter(4, high);
  fx.setMix(1.0f);
  return test::sineGain(fx, freq, true, 44100, 44100);
}

TEST(ThreeBandEq, BandsAroundTheCutoff) {
  // "Cutoff" 0 is 50 Hz, 0.5 is 2075 Hz, 1.0 is 8150 Hz.
  struct Case {
    float cutoff;
    double hz;
  };
  const Case cases[] = {{0.0f, 50.0}, {0.5f, 2075.0}, {1.0f, 8150.0}};
  for (const Case& c : cases) {
    const double f = c.hz;
    // Full "Rez": the band output peaks at the cutoff.
    const double peak = eqGain(c.cutoff, 1.0f, 0, 1, 0, f);
    EXPECT_GT(peak, 20.0) << f;
    EXPECT_GT(peak, 2.0 * eqGain(c.cutoff, 1.0f, 0, 1, 0, f * 0.95)) << f;
    EXPECT_GT(peak, 2.0 * eqGain(c.cutoff, 1.0f, 0, 1, 0, f / 0.95)) << f;
    if (c.cutoff == 1.0f) continue;  // the filter is far from analog near half the rate
    // Rez 0 (q = 1): two-pole lowpass and highpass, 12 dB per octave outside.
    EXPECT_NEAR(eqGain(c.cutoff, 0.0f, 1, 0, 0, f / 8), 1.0, 0.03) << f;
    EXPECT_NEAR(eqGain(c.cutoff, 0.0f, 1, 0, 0, f), 1.0, 0.12) << f;
    EXPECT_LT(eqGain(c.cutoff, 0.0f, 1, 0, 0, f * 4), 0.1) << f;
    EXPECT_LT(eqGain(c.cutoff, 0.0f, 0, 0, 1, f / 8), 0.02) << f;
    EXPECT_NEAR(eqGain(c.cutoff, 0.0f, 0, 0, 1, f), 1.0, 0.12) << f;
    // (the digital highpass rises somewhat toward half the rate)
    EXPECT_NEAR(eqGain(c.cutoff, 0.0f, 0, 0, 1, f * 4), 1.0, f < 1000 ? 0.05 : 0.25) << f;
    // Rez 0.9: the band output is 1 / q high at the cutoff.
    const double q = 1.0 - 0.99 * std::pow(0.9, 4);
    EXPECT_NEAR(eqGain(c.cutoff, 0.9f, 0, 1, 0, f), 1.0 / q, 0.06 / q) << f;
  }
}

TEST(ThreeBandEq, FullRezRingsAtTheCutoff) {
  const float cutoff = 0.5f;  // 2075 Hz
  const double atCutoff = eqGain(cutoff, 1.0f, 1, 1, 1, 2075.0);
  EXPECT_GT(atCutoff, 20.0);
  EXPECT_LT(eqGain(cutoff, 1.0f, 1, 1, 1, 2075.0 / 2), atCutoff / 10);
  EXPECT_LT(eqGain(cutoff, 1.0f, 1, 1, 1, 2075.0 * 2), atCutoff / 10);
}

TEST(ThreeBandEq, ResetClearsAndSilenceStaysClean) {
  ThreeBandEq fx(kRate);
  fx.setParameter(1, 1.0f);
  fx.setMix(1.0f);
  test::run(fx, test::stereo(test::noise(5000), test::noise(5000, 2)));
  fx.reset();
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(fx.channel(c).low, 0.0f);
    EXPECT_EQ(fx.channel(c).band, 0.0f);
    EXPECT_EQ(fx.channel(c).high, 0.0f);
  }
  // A ringing filter left alone decays to exactly 0, never through denormals.
  test::run(fx, test::stereo(test::impulse(256), test::impulse(256)));
  test::run(fx, Stereo(44100 * 20));
  EXPECT_EQ(fx.channel(0).low, 0.0f);
  EXPECT_EQ(fx.channel(0).band, 0.0f);
}

TEST(RingModulator, OutputsSumAndDifferenceFrequencies) {
  struct Case {
    float speed1;
    double carrier, input;
  };
  // carrier = (9999 v^2 + 1) / 2 Hz
  const Case cases[] = {{0.5f, 1250.375, 300.0}, {1.0f, 5000.0, 1000.0}, {0.3f, 450.455, 2000.0}};
  for (const Case& c : cases) {
    RingModulator fx(kRate);
    fx.setParameter(0, c.speed1);
    fx.setParameter(2, 0.0f);  // no sweep
    fx.setParameter(3, 1.0f);  // smoothing at 20 kHz
    fx.setMix(1.0f);
    const int n = 44100;
    const std::vector<float> s = test::sine(c.input, n);
    const Stereo out = test::run(fx, test::stereo(s, s));
    for (const std::vector<float>* ch : {&out.l, &out.r}) {
      const double sum = test::amplitude(*ch, c.input + c.carrier, 4410, n - 4410);
      const double diff = test::amplitude(*ch, std::fabs(c.input - c.carrier), 4410, n - 4410);
      EXPECT_NEAR(sum, 0.5, 0.04) << c.speed1;
      EXPECT_NEAR(diff, 0.5, 0.04) << c.speed1;
      EXPECT_LT(test::amplitude(*ch, c.input, 4410, n - 4410), 0.01) << c.speed1;
      EXPECT_LT(test::amplitude(*ch, c.carrier, 4410, n - 4410), 0.01) << c.speed1;
    }
    // Without a sweep both sides read the same carrier sample.
    EXPECT_EQ(out.l, out.r);
  }
}

TEST(RingModulator, SweepSeparatesTheChannelsAndSilenceStaysSilent) {
  RingModulator fx(kRate);
  EXPECT_EQ(fx.carrierLine().size(), 442);
  EXPECT_FLOAT_EQ(fx.halfRange(), 219.5f);
  fx.setMix(1.0f);
  const std::vector<float> s = test::sine(440.0, 20000);
  const Stereo out = test::run(fx, test::stereo(s, s));
  EXPECT_NE(out.l, out.r);
  EXPECT_TRUE(test::allFinite(out));
  RingModulator fresh(kRate);
  fresh.setMix(1.0f);
  const Stereo quiet = test::run(fresh, Stereo(20000));
  double peak = 0.0;
  for (size_t i = 0; i < quiet.size(); ++i) {
    peak = std::max({peak, double(std::fabs(quiet.l[i])), double(std::fabs(quiet.r[i]))});
  }
  EXPECT_LT(peak, 1e-20);
  // The oscillators run free: no renormalising, and they keep their amplitude.
  test::run(fx, Stereo(44100 * 30));
  EXPECT_NEAR(std::hypot(fx.carrier().a(), fx.carrier().b()), 1.0f, 0.05f);
  fx.reset();
  EXPECT_EQ(fx.leftLowpass().state(), 0.0f);
  for (int i = 0; i < fx.carrierLine().size(); ++i) ASSERT_EQ(fx.carrierLine().at(i), 0.0f);
}

}  // namespace
}  // namespace vorna
