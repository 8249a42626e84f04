// The bank audit's meters: loudness against the published reference figures,
// the aliasing, Nyquist and DC detectors on made signals; then the factory
// bank itself against its limits.
#include "bank_audit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/math_constants.h"
#include "loudness.h"

namespace vorna::audit {
namespace {

constexpr double kRate = 44100.0;

void addSine(Take& t, double seconds, double hz, double amplitude, bool left = true, bool right = true) {
  size_t n = (size_t)(seconds * kRate), start = t.frames();
  t.left.resize(start + n, 0.0f);
  t.right.resize(start + n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    float v = (float)(amplitude * std::sin(2.0 * kPi * hz * (double)(start + i) / kRate));
    if (left) t.left[start + i] = v;
    if (right) t.right[start + i] = v;
  }
}

TEST(LoudnessMeter, FiltersAt48kHzAreTheStandardsCoefficients) {
  Biquad shelf = kShelf(48000.0), highPass = kHighPass(48000.0);
  const double expected[] = {1.53512485958697,
                             -2.69169618940638,
                             1.19839281085285,
                             -1.69065929318241,
                             0.73248077421585,
                             1.0,
                             -2.0,
                             1.0,
                             -1.99004745483398,
                             0.99007225036621};
  const double got[] = {shelf.b0,    shelf.b1,    shelf.b2,    shelf.a1,    shelf.a2,
                        highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(got[i], expected[i], 1e-7) << "coefficient " << i;
}

// 1 kHz sines: full scale in one channel reads -3.01 LKFS; the EBU's stereo
// -23 dBFS tone reads -23 LUFS, and still does between quieter stretches that
// the relative gate drops, or with silence the absolute gate drops.
TEST(LoudnessMeter, ReadsTheReferenceTones) {
  const double minus23 = std::pow(10.0, -23.0 / 20.0), minus36 = std::pow(10.0, -36.0 / 20.0);
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> segments;  // seconds, amplitude (both channels)
    bool oneChannel;
    double lufs;
  };
  const Case cases[] = {
      {"full scale, left only", {{5.0, 1.0}}, true, -3.01},
      {"-23 dBFS stereo", {{20.0, minus23}}, false, -23.0},
      {"-36, -23, -36 dBFS", {{10.0, minus36}, {60.0, minus23}, {10.0, minus36}}, false, -23.0},
      {"silence around -23 dBFS", {{5.0, 0.0}, {20.0, minus23}, {5.0, 0.0}}, false, -23.0},
  };
  for (const Case& c : cases) {
    Take t;
    for (auto [seconds, amplitude] : c.segments) addSine(t, seconds, 1000.0, amplitude, true, !c.oneChannel);
    EXPECT_NEAR(integratedLoudnessOf(t), c.lufs, 0.1) << c.what;
  }
  EXPECT_LT(integratedLoudnessOf(Take{std::vector<float>(44100), std::vector<float>(44100)}), -150.0);
}

// Harmonic tones read far below -60 dB; one aliased line 50 dB down reads as
// such; a sub-octave rank stays harmonic.
TEST(BankAuditMeasures, OffHarmonicEnergyFindsAliasedLines) {
  const double f0 = 2093.0;
  auto tone = [&](double alias, bool subOctave) {
    std::vector<float> x((size_t)(0.5 * kRate));
    for (size_t i = 0; i < x.size(); ++i) {
      double t = (double)i / kRate, v = 0.0;
      for (int h = 1; h * f0 < 20000.0; ++h) v += 0.3 / h * std::sin(2.0 * kPi * h * f0 * t + h);
      if (subOctave) v += 0.2 * std::sin(kPi * f0 * t);
      v += alias * std::sin(2.0 * kPi * 17990.0 * t);
      x[i] = (float)v;
    }
    return x;
  };
  EXPECT_LT(offHarmonicDb(tone(0.0, false), f0), -90.0);
  EXPECT_LT(offHarmonicDb(tone(0.0, true), f0), -90.0);
  double total = 0.0;
  for (int h = 1; h * f0 < 20000.0; ++h) total += 0.5 * (0.3 / h) * (0.3 / h);
  double alias = std::sqrt(2.0 * total) * std::pow(10.0, -50.0 / 20.0);
  EXPECT_NEAR(offHarmonicDb(tone(alias, false), f0), -50.0, 1.0);
}

// A 5 ms burst at the Nyquist frequency over a note is found at its level;
// the note alone, and bright white noise, hold none.
TEST(BankAuditMeasures, NyquistBurstsAreFoundAndNoiseIsNot) {
  Take note;
  addSine(note, 0.5, 220.0, 0.3);
  EXPECT_LT(nyquistBurstDb(note), -199.0);
  Take burst = note;
  for (size_t i = 10000; i < 10000 + 220; ++i) {
    float v = (i % 2 ? -0.05f : 0.05f);
    burst.left[i] += v;
    burst.right[i] += v;
  }
  EXPECT_NEAR(nyquistBurstDb(burst), -26.0, 3.0);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  Take noise;
  for (int i = 0; i < 22050; ++i) {
    noise.left.push_back(uniform(random));
    noise.right.push_back(uniform(random));
  }
  EXPECT_LT(nyquistBurstDb(noise), -199.0);
}

TEST(BankAuditMeasures, DcIsReadUnderALowNote) {
  std::vector<float> x((size_t)(2 * kRate));
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = (float)(0.5 * std::sin(2.0 * kPi * 65.4 * (double)i / kRate + 0.3));
  EXPECT_LT(std::fabs(hannMean(x, 0, x.size())), 1e-5);  // below -100 dBFS
  for (float& v : x) v += 1e-3f;
  EXPECT_NEAR(hannMean(x, 0, x.size()), 1e-3, 1e-5);
}

// The whole factory bank, played through the built plug-in, within every
// limit; a program that is not names itself and the figure (about 16 s).
TEST(FactoryBankAudit, EveryProgramIsWithinTheLimits) {
  std::vector<Figures> bank = auditBank(VORNA_BUNDLE_DIR);
  ASSERT_EQ(bank.size(), 64u);
  for (const Figures& f : bank)
    for (const std::string& failure : f.failures)
      ADD_FAILURE() << f.program << " " << f.name << ": " << failure;
}

// The top keys at 96 kHz as well: the voicing that keeps them off the
// Nyquist frequency at 44.1 kHz must not lean on that rate's own quirks.
TEST(FactoryBankAudit, TopKeysAt96kHzAreOnTheHarmonicSeries) {
  Options options;
  options.rate = 96000.0;
  options.topKeysOnly = true;
  std::vector<Figures> bank = auditBank(VORNA_BUNDLE_DIR, {}, {}, options);
  ASSERT_EQ(bank.size(), 64u);
  for (const Figures& f : bank)
    for (const std::string& failure : f.failures)
      ADD_FAILURE() << f.program << " " << f.name << " at 96 kHz: " << failure;
}

}  // namespace
}  // namespace vorna::audit
