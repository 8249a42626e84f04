#include "engine/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/math_constants.h"

namespace vorna {
namespace {


class FilterTest : public ::testing::Test {};

TEST_F(FilterTest, ModeTableAndMenuOrder) {
  struct Case {
    int code;
    const char* name;
    FilterOutput output;
    int stages;
  };
  const Case cases[] = {
      {1, "Lowpass -12dB/Oct", FilterOutput::low, 1},    {2, "Lowpass -24dB/Oct", FilterOutput::low, 2},
      {3, "Hipass -12dB/Oct", FilterOutput::high, 1},    {4, "Hipass -24dB/Oct", FilterOutput::high, 2},
      {5, "Bandpass -12dB/Oct", FilterOutput::band, 1},  {6, "Bandpass -24dB/Oct", FilterOutput::band, 2},
      {7, "Notch -12dB/Oct", FilterOutput::notch, 1},    {8, "Notch -24dB/Oct", FilterOutput::notch, 2},
      {9, "Lowpass -36dB/Oct", FilterOutput::low, 3},    {10, "Hipass -36dB/Oct", FilterOutput::high, 3},
      {11, "Bandpass -36dB/Oct", FilterOutput::band, 3}, {12, "Notch -36dB/Oct", FilterOutput::notch, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(isFilterMode(c.code));
    EXPECT_STREQ(filterMode(c.code).name, c.name);
    EXPECT_EQ(filterMode(c.code).output, c.output);
    EXPECT_EQ(filterMode(c.code).stages, c.stages);
    EXPECT_TRUE(Filter(c.code).active());
  }
  for (int code : {0, -1, 13, 1000}) {
    EXPECT_FALSE(isFilterMode(code));
    EXPECT_STREQ(filterMode(code).name, "Off");
    Filter off(code);
    EXPECT_FALSE(off.active());
    EXPECT_EQ(off.process(1.0f), 0.0f);
  }
  const int menu[] = {0, 1, 2, 9, 3, 4, 10, 5, 6, 11, 7, 8, 12};
  const char* const menuNames[] = {"Off",
                                   "Lowpass -12dB/Oct",
                                   "Lowpass -24dB/Oct",
                                   "Lowpass -36dB/Oct",
                                   "Hipass -12dB/Oct",
                                   "Hipass -24dB/Oct",
                                   "Hipass -36dB/Oct",
                                   "Bandpass -12dB/Oct",
                                   "Bandpass -24dB/Oct",
                                   "Bandpass -36dB/Oct",
                                   "Notch -12dB/Oct",
                                   "Notch -24dB/Oct",
                                   "Notch -36dB/Oct"};
  for (int p = 0; p < kFilterModeCount; ++p) {
    EXPECT_EQ(filterMenuCode(p), menu[p]);
    EXPECT_EQ(filterMenuPosition(menu[p]), p);
    EXPECT_STREQ(filterMode(filterMenuCode(p)).name, menuNames[p]);
  }
  EXPECT_EQ(filterMenuPosition(13), -1);
  EXPECT_EQ(filterMenuCode(13), 0);
}

TEST_F(FilterTest, FrequencyConstantFallsAsTheRateRises) {
  EXPECT_NEAR(RateScale().filterConstant, kPi / 8, 1e-7);
  EXPECT_EQ(RateScale(44100.0).filterConstant, RateScale().filterConstant);
  EXPECT_NEAR(RateScale(48000.0).filterConstant, kPi / 8 * 44100 / 48000, 1e-7);
  EXPECT_NEAR(RateScale(96000.0).filterConstant, kPi / 8 * 44100 / 96000, 1e-7);
}

// The corner, asin(F / 2) * 2 * rate / pi (two sub-steps a sample), and the
// limiter's pull per second are those of 44.1 kHz at every higher rate, up to
// the top of about 7.09 kHz; below 44.1 kHz the top is the rate's own.
TEST_F(FilterTest, CornerInHertzIsTheSameAtEveryRate) {
  auto corner = [](const Filter& f, double rate) { return std::asin(f.f() / 2.0) * 2.0 * rate / kPi; };
  for (float cutoff : {0.0f, 0.05f, 0.25f, 0.5f, 0.64f, 0.7f, 1.0f}) {
    Filter reference(1);
    reference.setParameters(cutoff, 0.5f);
    const double expected = corner(reference, 44100.0);
    for (double rate : {22050.0, 44099.5, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, cutoff " << cutoff);
      Filter filter(1);
      filter.setParameters(cutoff, 0.5f, RateScale(rate));
      const double top = std::asin(0.25) * 2.0 * rate / kPi;  // F = 0.5
      EXPECT_NEAR(corner(filter, rate), std::min(expected, top), 1e-4 * expected);
      EXPECT_NEAR(filter.d() * rate, reference.d() * 44100.0, 1e-5 * reference.d() * 44100.0);
      EXPECT_EQ(filter.q(), reference.q());
    }
  }
  EXPECT_NEAR(std::asin(0.25) * 2.0 * 44100.0 / kPi, 7094.0, 1.0);
}

TEST_F(FilterTest, Coefficients) {
  struct Case {
    float rate, cutoff, resonance;
    double f, q, d;
  };
  const Case cases[] = {
      {44100, 0.25f, 0.0f, 0.19662048, 2.0, 0.2},
      {44100, 0.5f, 0.0f, 0.39056579, 2.0, 0.2},
      {44100, 0.6f, 0.5f, 2 * std::sin((0.6 * 0.999 + 0.001) * kPi / 8), 0.31821, 0.25},
      {44100, 0.65f, 1.0f, 0.5, 0.0, 0.3},  // above about 0.643 F stays at 0.5
      {44100, 1.0f, 1.0f, 0.5, 0.0, 0.3},
      {44100, 0.0f, 0.5f, 0.00078539814, 0.31821, 0.25},  // an ended envelope at full amount
      {44100, 7.0f, 0.0f, 0.5, 2.0, 0.2},
      {44100, -5.0f, 0.0f, 0.5, 2.0, 0.2},           // a negative coefficient is taken as the limit
      {44100, 0.25f, -0.5f, 0.19662048, 2.0, 0.15},  // no fourth root: damping held at 2
      {48000, 0.25f, 0.0f, 2 * std::sin(0.25075 * kPi / 8 * 44100 / 48000), 2.0, 0.2 * 44100 / 48000},
      {96000, 0.5f, 0.25f, 2 * std::sin(0.5005 * kPi / 8 * 44100 / 96000), 2 * (1 - std::pow(0.25, 0.25)),
       0.225 * 44100 / 96000},
      {96000, 1.0f, 0.0f, 2 * std::sin(std::asin(0.25) * 44100 / 96000), 2.0, 0.2 * 44100 / 96000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, cutoff " << c.cutoff << ", resonance " << c.resonance);
    Filter filter(1);
    filter.setParameters(c.cutoff, c.resonance, RateScale(c.rate));
    EXPECT_NEAR(filter.f(), c.f, 2e-6);
    EXPECT_NEAR(filter.q(), c.q, 2e-5);
    EXPECT_NEAR(filter.d(), c.d, 1e-6);
    EXPECT_LE(filter.f(), 0.5f);
    EXPECT_LE(filter.q(), 2.0f);
  }
  Filter filter(1);
  filter.setParameters(0.6f, 0.0f);
  EXPECT_LT(filter.f(), 0.5f);
  // A filter updated with one case and then another (twice) holds the second's coefficients as a
  // new filter would: an update with the same inputs changes nothing, one with any input changed
  // (cutoff, resonance, rate; the cases share cutoffs) takes it.
  for (const Case& before : cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "after " << before.rate << " Hz, " << before.cutoff << ", " << before.resonance << ": "
                   << c.rate << " Hz, " << c.cutoff << ", " << c.resonance);
      Filter running(1);
      running.setParameters(before.cutoff, before.resonance, RateScale(before.rate));
      for (int again = 0; again < 2; ++again) running.setParameters(c.cutoff, c.resonance, RateScale(c.rate));
      Filter fresh(1);
      fresh.setParameters(c.cutoff, c.resonance, RateScale(c.rate));
      EXPECT_EQ(running.f(), fresh.f());
      EXPECT_EQ(running.q(), fresh.q());
      EXPECT_EQ(running.d(), fresh.d());
      EXPECT_EQ(running.bandLimit(), fresh.bandLimit());
    }
  }
}

// Until the first control update every coefficient is 0: low-pass and band-pass give 0, high-pass
// and notch pass the average of the two sub-step inputs.
TEST_F(FilterTest, BeforeFirstControlUpdate) {
  const float in[] = {1.0f, -0.5f, 0.25f, 0.75f, 0.0f};
  for (int mode = 1; mode <= 12; ++mode) {
    SCOPED_TRACE(mode);
    Filter filter(mode);
    EXPECT_EQ(filter.f(), 0.0f);
    EXPECT_EQ(filter.q(), 0.0f);
    EXPECT_EQ(filter.d(), 0.0f);
    float previous = 0.0f;
    for (float x : in) {
      const float y = filter.process(x);
      const FilterOutput out = filterMode(mode).output;
      if (out == FilterOutput::low || out == FilterOutput::band) {
        EXPECT_EQ(y, 0.0f);
      } else {
        EXPECT_FLOAT_EQ(y, ((x + previous) * 0.5f + x) * 0.5f);
      }
      previous = x;
    }
  }
}

TEST_F(FilterTest, LowPassSettlesOnConstant) {
  Filter filter(1);
  filter.setParameters(0.3f, 0.5f);
  float y = 0.0f;
  for (int i = 0; i < 5000; ++i) y = filter.process(1.0f);
  EXPECT_NEAR(y, 1.0f, 1e-5);
  EXPECT_NEAR(filter.stage(0).low, 1.0f, 1e-5);
  EXPECT_NEAR(filter.stage(0).band, 0.0f, 1e-5);
  EXPECT_NEAR(filter.stage(0).high, 0.0f, 1e-5);

  filter.clearState();
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(filter.stage(j).low, 0.0f);
    EXPECT_EQ(filter.stage(j).band, 0.0f);
  }
}

TEST_F(FilterTest, FlushDenormalsClearsOnlyTinyState) {
  Filter filter(9);
  filter.setParameters(0.2f, 0.0f);
  filter.process(1.0f);
  const float low = filter.stage(0).low;
  ASSERT_NE(low, 0.0f);
  // Let the state decay into the denormal range with a silent input.
  for (int i = 0; i < 200000; ++i) filter.process(0.0f);
  filter.flushDenormals();
  for (int j = 0; j < 3; ++j) {
    const Filter::Stage& s = filter.stage(j);
    for (float v : {s.low, s.band, s.high, s.notch}) EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
  }
  Filter fresh(1);
  fresh.setParameters(0.2f, 0.0f);
  fresh.process(1.0f);
  fresh.flushDenormals();
  EXPECT_EQ(fresh.stage(0).low, low);  // normal values are kept
}

// Steady-state gain in dB of a sine of the given frequency through a fresh filter.
double gainDb(int mode, float cutoff, float resonance, double hz, double rate = 44100.0) {
  Filter filter(mode);
  filter.setParameters(cutoff, resonance);
  const double amplitude = 0.01;  // small enough to keep the limiter out of the way
  const int settle = 20000, measure = 44100;
  double re = 0.0, im = 0.0;
  for (int n = 0; n < settle + measure; ++n) {
    const double phase = 2 * kPi * hz * n / rate;
    const float y = filter.process(static_cast<float>(amplitude * std::sin(phase)));
    if (n >= settle) {
      re += y * std::cos(phase);
      im += y * std::sin(phase);
    }
  }
  const double measured = 2.0 * std::sqrt(re * re + im * im) / measure;
  return 20.0 * std::log10(measured / amplitude);
}

// Cutoff value whose corner lies at hz at 44.1 kHz.
float cutoffFor(double hz) { return static_cast<float>((hz / 11025.0 - 0.001) / 0.999); }

// Low-pass and high-pass: flat in the pass band, 12 dB per octave per stage in the stop band.
TEST_F(FilterTest, LowAndHighPassSlopes) {
  const double corner = 1000.0;
  struct Case {
    int mode;
    bool low;
    int stages;
  };
  const Case cases[] = {{1, true, 1},  {2, true, 2},  {9, true, 3},
                        {3, false, 1}, {4, false, 2}, {10, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const float cutoff = cutoffFor(corner);
    const double pass = gainDb(c.mode, cutoff, 0.0f, c.low ? corner / 8 : corner * 4);
    const double stop1 = gainDb(c.mode, cutoff, 0.0f, c.low ? corner * 4 : corner / 4);
    const double stop2 = gainDb(c.mode, cutoff, 0.0f, c.low ? corner * 8 : corner / 8);
    EXPECT_NEAR(pass, 0.0, 0.3 * c.stages);
    EXPECT_NEAR(stop1 - stop2, 12.0 * c.stages, 1.0 * c.stages);
    EXPECT_LT(stop1, -20.0 * c.stages);
  }
}

// Band-pass: a peak at the corner and 6 dB per octave per stage on each side. Notch: a deep null at
// the corner and the signal passed an octave or more away.
TEST_F(FilterTest, BandPassAndNotchResponses) {
  const double corner = 2000.0;
  const float cutoff = cutoffFor(corner);
  for (int mode : {5, 6, 11}) {
    SCOPED_TRACE(mode);
    const int stages = filterMode(mode).stages;
    const double peak = gainDb(mode, cutoff, 0.0f, corner);
    const double below = gainDb(mode, cutoff, 0.0f, corner / 16);
    const double below2 = gainDb(mode, cutoff, 0.0f, corner / 32);
    const double above = gainDb(mode, cutoff, 0.0f, corner * 4);
    EXPECT_GT(peak, below + 18.0 * stages);
    EXPECT_GT(peak, above);
    EXPECT_GT(peak, gainDb(mode, cutoff, 0.0f, corner * 0.7));
    EXPECT_GT(peak, gainDb(mode, cutoff, 0.0f, corner * 1.4));
    EXPECT_NEAR(below - below2, 6.0 * stages, 0.5 * stages);
  }
  for (int mode : {7, 8, 12}) {
    SCOPED_TRACE(mode);
    EXPECT_LT(gainDb(mode, cutoff, 0.0f, corner), -40.0);
    EXPECT_NEAR(gainDb(mode, cutoff, 0.0f, corner / 16), 0.0, 0.5);
    EXPECT_NEAR(gainDb(mode, cutoff, 0.0f, corner * 5), 0.0, 1.5);
  }
}

TEST_F(FilterTest, ResonancePeaksAtCorner) {
  const double corner = 1000.0;
  const float cutoff = cutoffFor(corner);
  const double flat = gainDb(1, cutoff, 0.0f, corner);
  const double resonant = gainDb(1, cutoff, 0.9f, corner);
  EXPECT_NEAR(flat, -6.0, 1.0);  // two coinciding real poles
  EXPECT_GT(resonant, 10.0);
}

// At full resonance the damping is 0: driven at its corner the filter is held by the cubic limiter,
// and left alone it keeps ringing long after a damped one has died away.
TEST_F(FilterTest, FullResonanceIsHeldByLimiter) {
  auto ring = [](float resonance, float* peak) {
    Filter filter(1);
    filter.setParameters(0.1f, resonance);
    *peak = 0.0f;
    for (int i = 0; i < 20000; ++i) {
      const float x = static_cast<float>(std::sin(2 * kPi * 1102.5 * i / 44100.0));
      *peak = std::max(*peak, std::fabs(filter.process(x)));
    }
    float late = 0.0f;
    for (int i = 0; i < 20000; ++i) {
      const float y = std::fabs(filter.process(0.0f));
      if (i > 10000) late = std::max(late, y);
    }
    return late;
  };
  float peak = 0.0f;
  EXPECT_GT(ring(1.0f, &peak), 1e-3f);
  EXPECT_LT(peak, 2.0f);
  EXPECT_LT(ring(0.9f, &peak), 1e-10f);
}

TEST_F(FilterTest, CopiesAreIndependentValues) {
  Filter a(2);
  a.setParameters(0.3f, 0.2f);
  a.process(1.0f);
  Filter b = a;
  const float ya = a.process(0.5f);
  const float yb = b.process(0.5f);
  EXPECT_EQ(ya, yb);
  b = Filter(5);
  EXPECT_EQ(b.f(), 0.0f);
  EXPECT_EQ(b.stage(0).low, 0.0f);
  EXPECT_EQ(b.mode(), 5);
}

}  // namespace
}  // namespace vorna
