// Operator pitch measured from the rendered signal: key and tuning, coarse, fine, LFO divider, fixed
// pitch, random detune and glide.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/random.h"
#include "patch/fixed_pitch_param.h"
#include "voice_test_util.h"

namespace vorna::test {
namespace {

// Operator 0 plays a sine with KT Pitch following the keyboard.
struct PitchContext : TestContext {
  PitchContext() {
    playWave(0, sineWave(2048));
    // Key 0 maps to 0 and the top key to 1, so each note reads its own tuning entry. Without this
    // ramp every note would sound at key 127.
    straightCurve(program.objectAs<Envelope>(obj::kKtPitch), 0.0f, 1.0f);
    refreshCurves();
  }
  // The voice is made and its note started in here, so a test must change values, program or
  // sample rate before calling.
  double play(int note, int samples) {
    auto voice = makeVoice();
    voice->noteOn((uint8_t)note, 100);
    return measureFrequency(renderLeft(*voice, samples), sampleRate);
  }
};

TEST(PitchTest, KeyFollowsTheTuningTableAtAnySampleRate) {
  for (float rate : {44100.0f, 48000.0f}) {
    PitchContext ctx;
    ctx.sampleRate = rate;
    EXPECT_NEAR(440.0, ctx.play(69, (int)rate), 0.01) << rate;
    EXPECT_NEAR(261.6256, ctx.play(60, (int)rate), 0.01) << rate;
  }
}

TEST(PitchTest, DefaultKeyCurvePlaysEveryNoteAtKey127) {
  TestContext ctx;
  ctx.playWave(0, sineWave(2048));
  auto voice = ctx.makeVoice();
  voice->noteOn(40, 100);
  // The increment is table samples per output sample: a 2048-sample cycle times the frequency,
  // divided by the rate.
  EXPECT_FLOAT_EQ(2048.0f * ctx.tuning[127] / 44100.0f, voice->operators[0].phaseIncrement);
}

struct TransposeCase {
  // Index 48 is no transposition and each step is a semitone: 60 doubles 440 Hz to 880, and 0
  // divides it by 16 to 27.5.
  int coarse;
  float fine, divider;
  int fixedOn;
  float fixedHz;
  double expected;
};

class TransposeTest : public ::testing::TestWithParam<TransposeCase> {};

TEST_P(TransposeTest, SoundsAtTheExpectedFrequency) {
  const TransposeCase c = GetParam();
  PitchContext ctx;
  ctx.values.coarseIndex[0] = c.coarse;
  ctx.values.fineRatio[0] = c.fine;
  ctx.values.lfoDivider[0] = c.divider;
  auto& fixed = ctx.program.objectAs<FixedPitchParam>(obj::kFixedPitch);
  fixed.setSwitch(0, c.fixedOn);
  fixed.setFrequency(0, c.fixedHz);
  // Two seconds of signal give the slowest case, 4.4 Hz, nearly nine cycles to measure.
  EXPECT_NEAR(c.expected, ctx.play(69, 88200), c.expected * 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransposeTest,
    ::testing::Values(TransposeCase{60, 1.0f, 1.0f, 0, 440.0f, 880.0},           // coarse +12
                      TransposeCase{0, 1.0f, 1.0f, 0, 440.0f, 27.5},             // coarse -48: four octaves
                      TransposeCase{48, 1.0594631f, 1.0f, 0, 440.0f, 466.1638},  // fine +1 semitone
                      TransposeCase{48, 1.0f, 0.01f, 0, 440.0f, 4.4},            // "Lfo" at its middle
                      TransposeCase{60, 1.5f, 0.01f, 1, 1000.0f, 1000.0},        // fixed ignores the rest
                      TransposeCase{48, 1.0f, 1.0f, 1, 55.0f, 55.0}));

TEST(PitchTest, RandomDetuneFactor) {
  const float up = 1.0594631f, down = 1.0f / up;
  // Up to r = 1 the expected factor is 1 + r * (down - 1), so r = -2 gives 1 + 2 * 0.0561 =
  // 1.1122. Above 1 it is 1 + (r - 1) * (up - 1), so 1.5 gives 1 + 0.5 * 0.0595 = 1.0297.
  struct {
    float r, expected;
  } cases[] = {{-2.0f, 1.1122f}, {1.0f, 0.94387f}, {1.5f, 1.02973f}, {0.0f, 1.0f}};
  for (auto c : cases) EXPECT_NEAR(c.expected, Operator::detuneFactor(c.r, up, down), 1e-4) << c.r;
  EXPECT_EQ(1.0f, Operator::detuneFactor(-2.0f, 1.0f, 1.0f));
}

TEST(PitchTest, RandomDetuneUsesTheVoiceDraw) {
  PitchContext ctx;
  ctx.values.randomPitchUp[0] = 1.0594631f;
  ctx.values.randomPitchDown[0] = 1.0f / 1.0594631f;
  // The voice's first draw is 0: r = -2, the note goes up by F = 1.1122.
  for (uint32_t s = 0; s < 65536; ++s) {
    setRandomState((uint16_t)s);
    if (nextRandom() == 0) {
      // The test draw has already advanced the generator, so the state is set again to make 0 the
      // note's own first draw.
      setRandomState((uint16_t)s);
      break;
    }
  }
  auto voice = ctx.makeVoice();
  voice->noteOn(69, 100);
  EXPECT_FLOAT_EQ(-2.0f, voice->randomPitchValue);
  EXPECT_NEAR(440.0 * 1.11226, measureFrequency(renderLeft(*voice, 44100), 44100.0), 0.05);
}

TEST(PitchTest, GlideRisesFromThePreviousNoteOverTheGlideTime) {
  PitchContext ctx;
  ctx.values.glideOn = true;
  ctx.values.glideSamples[0] = 4410;
  ctx.values.glideRate[0] = 1.0f / 4410.0f;
  auto voice = ctx.makeVoice();
  voice->noteOn(69, 100);
  EXPECT_EQ(1.0f, voice->operators[0].glideFactor);  // nothing to glide from
  auto second = ctx.makeVoice();
  second->noteOn(81, 100);  // an octave up, in another voice
  const Operator& op = second->operators[0];
  // The factor starts at old over new frequency, 440 / 880.
  EXPECT_NEAR(0.5f, op.glideFactor, 1e-6);
  EXPECT_EQ(4410, op.glideCount);
  const auto start = renderLeft(*second, 441);
  // Over these 441 samples the factor climbs from 0.5 to 0.55, averaging 0.525, and 880 * 0.525 =
  // 462 Hz.
  EXPECT_NEAR(440.0 * 1.05, measureFrequency(start, 44100.0), 10.0);  // about the first tenth
  renderLeft(*second, 4410 - 441);
  EXPECT_NEAR(1.0f, op.glideFactor, 1e-4);
  EXPECT_EQ(0, op.glideCount);
  EXPECT_NEAR(880.0, measureFrequency(renderLeft(*second, 44100), 44100.0), 0.05);

  // The note to glide from is kept in the shared caches, not in the voice: once cleared, even a
  // voice that has just played 81 starts 69 without a glide.
  ctx.caches.clearGlideMemory();
  second->noteOn(69, 100);
  EXPECT_EQ(1.0f, second->operators[0].glideFactor);
}

}  // namespace
}  // namespace vorna::test
