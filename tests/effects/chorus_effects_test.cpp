#include "effects/chorus_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effect_test_util.h"

namespace vorna {
namespace {

using test::kRate;
using test::kTwoPi;
using test::Stereo;

// Feeds a ramp through a wet-only effect: linear interpolation of a ramp is
// exact, so each output sample tells the delay of its tap.
struct Delays {
  std::vector<double> l, r;
};
Delays measureDelays(Effect& fx, int n) {
  fx.setMix(1.0f);
  std::vector<float> ramp(n);
  for (int i = 0; i < n; ++i) ramp[i] = static_cast<float>(i) / 1024.0f;
  const Stereo out = test::run(fx, test::stereo(ramp, ramp));
  Delays d;
  for (int i = 0; i < n; ++i) {
    d.l.push_back(i - 1024.0 * out.l[i]);
    d.r.push_back(i - 1024.0 * out.r[i]);
  }
  return d;
}

TEST(Chorus, SweepsTheDelayOverItsRangeInQuadrature) {
  struct Case {
    int type;
    float intensity, depth;
    double maxDelay;  // 2 H D samples, H = d / 2 - 1
  };
  const Case cases[] = {
      {9, 0.25f, 1.0f, 1045.375},  // d = 23.75 ms
      {9, 0.0f, 0.5f, 218.5 / 2},  // d = 5 ms
      {15, 0.0f, 1.0f, 9.025},     // 0.25 ms: 11.025 samples
      {15, 1.0f, 1.0f, 174.4},     // 4 ms
  };
  for (const Case& c : cases) {
    auto fx = test::make(c.type);
    fx->setParameter(0, 1.0f);  // oscillator 0.5125 Hz
    fx->setParameter(1, c.intensity);
    fx->setParameter(2, c.depth);
    fx->setParameter(3, 0.0f);  // no feedback
    const int n = 90000, skip = 2000;
    const Delays d = measureDelays(*fx, n);
    const double w = kTwoPi * 0.5125 / kRate, half = c.maxDelay / 2;
    double worst = 0.0, lo = 1e9, hi = -1e9;
    for (int i = skip; i < n; ++i) {
      // left follows b = -sin, right a = cos
      worst = std::max(worst, std::fabs(d.l[i] - half * (1.0 - std::sin(w * (i + 1)))));
      worst = std::max(worst, std::fabs(d.r[i] - half * (1.0 + std::cos(w * (i + 1)))));
      lo = std::min(lo, d.l[i]);
      hi = std::max(hi, d.l[i]);
    }
    EXPECT_LT(worst, 0.003 * c.maxDelay + 0.02) << c.type << " " << c.intensity;
    EXPECT_NEAR(lo, 0.0, 0.002 * c.maxDelay + 0.02) << c.type << " " << c.intensity;
    EXPECT_NEAR(hi, c.maxDelay, 0.002 * c.maxDelay + 0.02) << c.type << " " << c.intensity;
  }
  Flanger flanger(kRate);
  flanger.setParameter(1, 0.0f);
  EXPECT_EQ(flanger.leftLine().size(), 12);
}

TEST(Chorus, FeedbackIsInverted) {
  for (int type : {9, 15}) {
    auto fx = test::make(type);
    fx->setParameter(2, 0.0f);  // no sweep: the tap reads the sample just written
    fx->setParameter(3, 1.0f);
    fx->setMix(1.0f);
    const Stereo out = test::run(*fx, test::stereo(test::impulse(10), test::impulse(10)));
    float expected = 1.0f;
    for (int i = 0; i < 10; ++i) {
      EXPECT_NEAR(out.l[i], expected, 1e-6f) << i;
      EXPECT_NEAR(out.r[i], expected, 1e-6f) << i;
      expected *= -0.95f;
    }
  }
}

TEST(Chorus, ResetRestartsTheSweepAndClearsTheLines) {
  Chorus fx(kRate);
  fx.setMix(1.0f);
  const Stereo in = test::stereo(test::noise(5000), test::noise(5000, 2));
  const Stereo first = test::run(fx, in);
  fx.reset();
  EXPECT_EQ(fx.oscillator().a(), 1.0f);
  EXPECT_EQ(fx.oscillator().b(), 0.0f);
  const Stereo second = test::run(fx, in);
  // Same output again, up to the rounding of positions taken from a write index
  // that is elsewhere in the line.
  for (size_t i = 0; i < first.size(); ++i) ASSERT_NEAR(first.l[i], second.l[i], 1e-4f) << i;
}

// Index of the first sample above floor, or -1.
int firstAbove(const std::vector<float>& x, float floor) {
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > floor) return int(i);
  }
  return -1;
}

TEST(RichChorus, CrossFeedbackAndColour) {
  // Feedback 0.5 is no cross feedback: a left-only input leaves the right silent.
  for (float fb : {0.5f, 1.0f, 0.0f}) {
    RichChorus fx(kRate);
    fx.setParameter(2, fb);
    fx.setMix(1.0f);
    const Stereo out = test::run(fx, test::stereo(test::noise(20000), std::vector<float>(20000, 0.0f)));
    const double right = test::energy(out.r, 0, out.size());
    if (fb == 0.5f) {
      EXPECT_LT(right, 1e-30);
    } else {
      EXPECT_GT(right, 1.0) << fb;
    }
  }
  // With little sweep the taps sit at 10 ms; the colour line adds a second copy
  // of about the same weight one line length later.
  RichChorus fx(kRate);
  fx.setParameter(1, 0.0f);  // depths of at most 0.0013 x 0.05 rate = 2.9 samples
  fx.setParameter(3, 1.0f);  // colour line of 2205 samples
  fx.setMix(1.0f);
  const Stereo out = test::run(fx, test::stereo(test::impulse(4000), std::vector<float>(4000, 0.0f)));
  const int first = firstAbove(out.l, 1e-6f);
  EXPECT_GE(first, 436);
  EXPECT_LE(first, 441);
  // The four taps average to unit weight for each copy.
  double direct = 0.0, coloured = 0.0;
  for (int i = 430; i < 450; ++i) direct += out.l[i];
  for (int i = 2204 + 430; i < 2204 + 450; ++i) coloured += out.l[i];
  EXPECT_NEAR(direct, 1.0, 0.01);
  EXPECT_NEAR(coloured, 1.0, 0.01);
  EXPECT_LT(test::energy(out.l, 1400, 2600), 1e-3);
}

TEST(Ensemble, FixedDelayAndGainsWithoutModulation) {
  // "Amount 1" 0 holds every tap at 12 ms = 529.2 samples, read before the write.
  for (int type : {20, 21, 22}) {
    auto fx = test::make(type);
    fx->setParameter(2, 0.0f);
    if (type != 22) fx->setParameter(3, 0.0f);   // "Amount 2" 0: gains stay 1
    fx->setParameter(type == 22 ? 3 : 4, 0.5f);  // no feedback
    fx->setMix(1.0f);
    const Stereo out = test::run(*fx, test::stereo(test::impulse(2000), test::impulse(2000, 2.0f)));
    const float gain = type == 22 ? 3 * 0.3333f : 1.0f;  // three taps averaged
    for (int i = 0; i < 2000; ++i) {
      const float l = i == 529 ? 0.8f * gain : i == 530 ? 0.2f * gain : 0.0f;
      EXPECT_NEAR(out.l[i], l, 1e-4f) << type << " " << i;
      EXPECT_NEAR(out.r[i], 2.0f * l, 2e-4f) << type << " " << i;
    }
  }
}

TEST(Ensemble, AmountsSetTheDelaySwingAndTheLevelSwing) {
  // "Amount 1" 1: 12 ms +- 2.5 ms.
  {
    StereoEnsemble fx(kRate);
    fx.setParameter(0, 1.0f);  // 10 Hz
    fx.setParameter(3, 0.0f);
    fx.setParameter(4, 0.5f);
    fx.setParameter(2, 1.0f);
    const Delays d = measureDelays(fx, 30000);
    const auto [lo, hi] = std::minmax_element(d.l.begin() + 2000, d.l.end());
    EXPECT_NEAR(*lo, 529.2 - 110.25, 0.2);
    EXPECT_NEAR(*hi, 529.2 + 110.25, 0.2);
  }
  // "Amount 2" 1 swings the level between 0 and 1, 0 keeps it at 1.
  for (float amount2 : {1.0f, 0.5f, 0.0f}) {
    StereoEnsemble fx(kRate);
    fx.setParameter(1, 0.0f);  // 2 Hz
    fx.setParameter(2, 0.0f);
    fx.setParameter(3, amount2);
    fx.setParameter(4, 0.5f);
    fx.setMix(1.0f);
    const int n = 30000;
    const Stereo out = test::run(fx, test::stereo(std::vector<float>(n, 1.0f), std::vector<float>(n, 1.0f)));
    for (const std::vector<float>* ch : {&out.l, &out.r}) {
      const auto [lo, hi] = std::minmax_element(ch->begin() + 1000, ch->end());
      EXPECT_NEAR(*lo, 1.0f - amount2, 1e-3f) << amount2;
      EXPECT_NEAR(*hi, 1.0f, 1e-3f) << amount2;
    }
  }
}

TEST(Ensemble, CrossEnsembleFeedsEachCopyIntoTheOtherLine) {
  for (int type : {20, 21}) {
    auto fx = test::make(type);
    fx->setParameter(2, 0.0f);
    fx->setParameter(3, 0.0f);
    fx->setParameter(4, 1.0f);  // feedback 0.98
    fx->setMix(1.0f);
    const Stereo out = test::run(*fx, test::stereo(test::impulse(3000), std::vector<float>(3000, 0.0f)));
    const double right = test::energy(out.r, 0, out.size());
    if (type == 21) {
      // 12 ms later on the right, then back on the left.
      EXPECT_NEAR(out.r[1058], 0.98f * 0.64f, 1e-3f);
      EXPECT_LT(test::energy(out.l, 1000, 1200), 1e-12);
      EXPECT_GT(test::energy(out.l, 1580, 1600), 0.1);
    } else {
      EXPECT_LT(right, 1e-30);
      EXPECT_NEAR(out.l[1058], 0.98f * 0.64f, 1e-3f);
    }
  }
}

TEST(Ensemble, RunsFiniteWithFullFeedbackAndResetClears) {
  for (int type : {10, 20, 21, 22}) {
    auto fx = test::make(type);
    fx->setParameter(type == 22 ? 3 : (type == 10 ? 2 : 4), 1.0f);
    fx->setMix(1.0f);
    const Stereo out = test::run(*fx, test::stereo(test::noise(200000), test::noise(200000, 9)));
    ASSERT_TRUE(test::allFinite(out)) << fx->name();
    EXPECT_LT(test::energy(out.l, 190000, 200000) / 10000, 10.0) << fx->name();
    fx->reset();
    if (type == 10) continue;  // the rich chorus keeps its swept lines
    const Stereo silent = test::run(*fx, Stereo(5000));
    EXPECT_LT(test::energy(silent.l, 0, 5000), 1e-30) << fx->name();
  }
}

}  // namespace
}  // namespace vorna
