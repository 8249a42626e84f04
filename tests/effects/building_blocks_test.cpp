#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "effect_test_util.h"
#include "effects/delay_line.h"
#include "effects/first_order_allpass.h"
#include "effects/one_pole_lowpass.h"
#include "effects/quadrature_oscillator.h"

namespace vorna {
namespace {

using test::kRate;
using test::kTwoPi;

TEST(DelayLine, ResizeMakesAClearedLineOfAtLeastTwoSamples) {
  DelayLine line;
  EXPECT_FALSE(line.valid());
  for (int n : {-3, 0, 1, 2, 7}) {
    ASSERT_TRUE(line.resize(n));
    EXPECT_EQ(line.size(), std::max(n, 2)) << n;
    EXPECT_EQ(line.writeIndex(), 0);
    EXPECT_EQ(line.readIndex(), 1);
    for (int i = 0; i < line.size(); ++i) EXPECT_EQ(line.at(i), 0.0f);
    line.write(5.0f);  // dirty it for the next round
    line.readNext();
  }
  // The same size again clears and rewinds too.
  line.resize(7);
  line.write(1.0f);
  line.write(2.0f);
  line.resize(7);
  EXPECT_EQ(line.writeIndex(), 0);
  EXPECT_EQ(line.readIndex(), 1);
  EXPECT_EQ(line.at(0), 0.0f);
  EXPECT_EQ(line.at(1), 0.0f);
}

TEST(DelayLine, WriteReadDelaysBySizeMinusOne) {
  for (int size : {2, 3, 10, 441}) {
    DelayLine line;
    line.resize(size);
    int echoAt = -1;
    for (int n = 0; n < 3 * size; ++n) {
      const float y = line.writeRead(n == 0 ? 1.0f : 0.0f);
      if (y != 0.0f) {
        EXPECT_EQ(echoAt, -1) << "second echo, size " << size;
        echoAt = n;
      }
    }
    EXPECT_EQ(echoAt, size - 1) << size;
  }
}

TEST(DelayLine, ReadAtInterpolatesAndWraps) {
  DelayLine line;
  line.resize(8);
  for (int i = 0; i < 8; ++i) line.write(10.0f * i);  // buffer[i] = 10 i, write index back at 0
  ASSERT_EQ(line.writeIndex(), 0);
  struct Case {
    float p;
    float expected;
  };
  const Case cases[] = {
      {3.0f, 30.0f},  {3.25f, 32.5f},  {0.0f, 0.0f}, {-1.0f, 70.0f},  // one length up
      {-0.5f, 35.0f},                                                 // between the last and the first sample
      {7.5f, 35.0f},  {8.25f, 2.5f},                                  // one length down
      {-8.0f, 0.0f},  {-0.25f, 17.5f},  // three quarters of the way from 70 to 0
      {-9.5f, 65.0f},                   // more than one length away still wraps
      {17.0f, 10.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(line.readAt(c.p), c.expected) << "p = " << c.p;
}

// Complex response of a stepped filter at freq, measured with a sine.
template <typename Step>
std::complex<double> response(Step step, double freq) {
  const int settle = 4410, count = 44100;
  const std::vector<float> x = test::sine(freq, settle + count);
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = step(x[i]);
  return test::tone(y, freq, settle, count) / test::tone(x, freq, settle, count);
}

TEST(OnePoleLowpass, DefaultStateAndResponse) {
  OnePoleLowpass def;
  EXPECT_NEAR(def.a(), 0.6110155f, 1e-7f);
  EXPECT_NEAR(def.b(), 0.3889845f, 1e-7f);
  EXPECT_EQ(def.state(), 0.0f);

  // y = b y1 + a x: about -3 dB at the cutoff for cutoffs well below the rate.
  for (float cutoff : {50.0f, 200.0f, 1000.0f}) {
    OnePoleLowpass lp;
    lp.setCutoff(cutoff, kRate);
    EXPECT_NEAR(lp.c(), kRate / (kTwoPi * cutoff), lp.c() * 1e-6);
    for (double freq : {cutoff * 0.5, double(cutoff), cutoff * 10.0}) {
      const std::complex<double> z = std::polar(1.0, -kTwoPi * freq / kRate);
      const double expected = std::abs(double(lp.a()) / (1.0 - double(lp.b()) * z));
      EXPECT_NEAR(std::abs(response([&](float x) { return lp.step(x); }, freq)), expected, 2e-3)
          << cutoff << " " << freq;
    }
    if (cutoff < 100.0f) {
      EXPECT_NEAR(std::abs(response([&](float x) { return lp.step(x); }, cutoff)), std::sqrt(0.5), 0.01);
    }
    lp.setState(0.0f);
    float y = 0.0f;
    for (int i = 0; i < 44100; ++i) y = lp.step(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4f);  // float rounding at the fixed point
  }
}

TEST(FirstOrderAllpass, UnitGainWithTheExpectedPhase) {
  for (float g : {-0.9f, -0.5f, 0.3f, 0.7f}) {
    for (double freq : {300.0, 3000.0, 12000.0}) {
      FirstOrderAllpass ap;
      ap.setCoefficient(g);
      const std::complex<double> z = std::polar(1.0, -kTwoPi * freq / kRate);  // z^-1
      const std::complex<double> expected = (double(g) + z) / (1.0 + double(g) * z);
      const std::complex<double> got = response([&](float x) { return ap.step(x); }, freq);
      EXPECT_NEAR(std::abs(got), 1.0, 2e-3) << g << " " << freq;
      EXPECT_NEAR(std::abs(got - expected), 0.0, 3e-3) << g << " " << freq;
    }
  }
}

TEST(FirstOrderAllpass, ZeroCoefficientIsAOneSampleDelay) {
  FirstOrderAllpass ap;
  const float in[] = {1.0f, -2.0f, 3.0f, 0.5f};
  float prev = 0.0f;
  for (float x : in) {
    EXPECT_NEAR(ap.step(x), prev, 1e-20f);
    prev = x;
  }
}

TEST(QuadratureOscillator, RunsAtItsFrequencyAndHoldsUnitAmplitude) {
  for (double freq : {0.5, 440.0, 5000.0}) {
    QuadratureOscillator osc;
    osc.setIncrement(static_cast<float>(2.0 * std::sin(kTwoPi / 2.0 * freq / kRate)));
    const int blocks = 40000, block = 64;  // about a minute
    int crossings = 0;
    float prev = osc.b();
    double maxDev = 0.0;
    for (int k = 0; k < blocks; ++k) {
      for (int i = 0; i < block; ++i) {
        osc.step();
        if ((prev < 0.0f) != (osc.b() < 0.0f)) ++crossings;
        prev = osc.b();
      }
      osc.renormalise();
      if (k > blocks - 100) {
        maxDev = std::max(maxDev, std::fabs(std::hypot(double(osc.a()), double(osc.b())) - 1.0));
      }
    }
    const double seconds = double(blocks) * block / kRate;
    EXPECT_NEAR(crossings / (2.0 * seconds), freq, freq * 1e-3 + 1.0 / seconds) << freq;
    // The coupled form runs on a slight ellipse (half the increment wide).
    EXPECT_LT(maxDev, osc.increment() * 0.6 + 1e-4) << freq;
  }
}

TEST(QuadratureOscillator, RenormalisingPullsADriftedAmplitudeBack) {
  QuadratureOscillator osc;
  osc.setIncrement(0.01f);
  osc.setState(1.2f, 0.0f);
  for (int k = 0; k < 50; ++k) {
    for (int i = 0; i < 64; ++i) osc.step();
    osc.renormalise();
  }
  EXPECT_NEAR(std::hypot(osc.a(), osc.b()), 1.0f, 0.006f);
  osc.reset();
  EXPECT_EQ(osc.a(), 1.0f);
  EXPECT_EQ(osc.b(), 0.0f);
}

}  // namespace
}  // namespace vorna
