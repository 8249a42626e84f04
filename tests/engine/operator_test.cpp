#include "engine/operator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/random.h"
#include "voice_test_util.h"

namespace vorna::test {
namespace {

// Sample n of the ramp table is 100 n: a read names the samples it interpolates.
std::unique_ptr<WaveSet> rampWave(uint32_t loopStart) {
  std::vector<int16_t> s(16);
  for (int n = 0; n < 16; ++n) s[n] = (int16_t)(100 * n);
  return makeWave(s, 8.0f / 22050.0f, loopStart);
}

struct ReadCase {
  float phase, fmInput;
  uint32_t loopStart;  // samples
  float expectedSample;
  float expectedPhase;
};

class OperatorReadTest : public ::testing::TestWithParam<ReadCase> {};

// The phase stands still (increment 0); the FM input alone moves the read position.
TEST_P(OperatorReadTest, WrapsAndInterpolatesLikeTheTable) {
  const ReadCase c = GetParam();
  TestContext ctx;
  ctx.playWave(0, rampWave(c.loopStart));
  auto voice = ctx.makeVoice();
  voice->noteOn(69, 100);
  Operator& op = voice->operators[0];
  ASSERT_TRUE(op.enabled);
  ASSERT_EQ(8.0f, op.tableEnd);
  op.phaseIncrement = 0.0f;
  op.phase = c.phase;
  op.fmInput = c.fmInput;
  EXPECT_FLOAT_EQ(c.expectedSample / 65536.0f, op.renderSample(1.0f));
  EXPECT_FLOAT_EQ(c.expectedPhase, op.phase);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OperatorReadTest,
    ::testing::Values(ReadCase{3.0f, 0.0f, 0, 500.0f, 3.0f},     // i = 2 (2.5 to even), f = 1: sample 5
                      ReadCase{4.0f, 0.0f, 0, 800.0f, 4.0f},     // i = 4, f = 0: sample 8
                      ReadCase{3.25f, 0.0f, 0, 625.0f, 3.25f},   // between samples 6 and 7
                      ReadCase{1.0f, 5.0f, 0, 1200.0f, 1.0f},    // 6.0: i = 6, f = 0: sample 12
                      ReadCase{1.0f, -18.0f, 0, 1300.0f, 1.0f},  // -17 wraps forward three times by L to 7
                      ReadCase{2.0f, 6.0f, 0, 0.0f, 2.0f},     // reaching L with loop start 0 steps back by L
                      ReadCase{2.0f, 6.0f, 8, 800.0f, 2.0f},   // with the loop at unit 4 it steps back by 4
                      ReadCase{2.0f, 14.0f, 8, 800.0f, 2.0f},  // 16 -> 12 -> 8 -> 4
                      ReadCase{8.5f, 0.0f, 8, 850.0f, 4.5f},   // the stored phase steps back by the loop
                      ReadCase{1.0f, NAN, 0, 0.0f, 1.0f},      // a broken input reads sample 0
                      ReadCase{1.0f, -1000000.5f, 8, 50.0f, 1.0f}));  // far out: wrapped in one step to 0.5

TEST(OperatorTest, ShapeOffMutedOrMissingWaveDisablesTheOperator) {
  TestContext ctx;
  ctx.playWave(0, sineWave());
  ctx.playWave(1, sineWave());
  ctx.program.objectAs<ShapeParam>(obj::kShape + 1).setMuted(true);
  ctx.program.objectAs<ShapeParam>(obj::kShape + 2).setText("Nowhere");  // no wave behind it
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  EXPECT_TRUE(voice->operators[0].enabled);
  EXPECT_FALSE(voice->operators[1].enabled);
  EXPECT_FALSE(voice->operators[2].enabled);
  EXPECT_FALSE(voice->operators[3].enabled);  // "Off"
  EXPECT_FALSE(voice->operators[1].levelEnvelope.isRunning());
}

// A modulator whose output stands at 0.5 moves the carrier's read position by half a cycle, from the
// second sample on (the matrix reads the previous sample's outputs).
TEST(OperatorTest, FmInputOfHalfScaleShiftsHalfACycle) {
  auto render = [](float amount) {
    TestContext ctx;
    ctx.playWave(0, makeWave(std::vector<int16_t>(16, 32767), 8.0f / 22050.0f));
    ctx.playWave(1, sineWave());
    ctx.values.rawLevel[0] = 0.0f;
    ctx.values.rawLevel[1] = 1.0f;
    ctx.values.fmAmount[0][1] = amount;  // "Osc2 FM1": operator 0 into operator 1
    auto voice = ctx.makeVoice();
    voice->noteOn(60, 100);
    return renderLeft(*voice, 200);
  };
  const auto plain = render(0.0f), modulated = render(1.0f);
  EXPECT_FLOAT_EQ(plain[0], modulated[0]);
  for (int n = 1; n < 200; ++n) ASSERT_NEAR(-plain[n], modulated[n], 1e-4) << n;
  EXPECT_GT(std::fabs(plain[100]), 0.1f);
}

// Feedback ("Osc1 FM1"): each read position follows the operator's own previous output.
TEST(OperatorTest, FeedbackReadsThePreviousOutput) {
  TestContext ctx;
  ctx.playWave(0, sineWave(2048));
  ctx.values.fmAmount[0][0] = 0.3f;
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  const Operator& op = voice->operators[0];
  const double inc = op.phaseIncrement;
  float previous = 0.0f;
  double maxChange = 0.0;
  for (int n = 0; n < 500; ++n) {
    voice->tick();
    const double position = (n + 1) * inc + 2048.0 * 0.3 * previous;
    const double expected = 0.49998 * std::sin(2.0 * M_PI * position / 2048.0);
    ASSERT_NEAR(expected, voice->leftOutput, 2e-4) << n;
    maxChange = std::max(maxChange, std::fabs(2048.0 * 0.3 * previous));
    previous = voice->leftOutput;
  }
  EXPECT_GT(maxChange, 100.0);  // the feedback really moved the read position
}

TEST(OperatorTest, RandomStartPhasesDifferAndDrawInOperatorOrder) {
  TestContext ctx;
  for (int k = 0; k < 3; ++k) {
    ctx.playWave(k, sineWave(1024));
    ctx.values.randomPhase[k] = true;
  }
  auto voice = ctx.makeVoice();
  setRandomState(1234);
  voice->noteOn(60, 100);
  // Draw 1 is the voice's random pitch value, draws 2 to 4 the start phases of operators 0 to 2.
  setRandomState(1234);
  nextRandom();
  for (int k = 0; k < 3; ++k) {
    const float y = (1.0f / 32768.0f) * ((float)nextRandom() - 32768.0f);
    float expected = y * 1024.0f;
    if (expected < 0.0f) expected += 1024.0f;
    EXPECT_FLOAT_EQ(expected, voice->operators[k].phase) << k;
  }
  const float first = voice->operators[0].phase;
  voice->noteOn(60, 100);
  EXPECT_NE(first, voice->operators[0].phase);
}

}  // namespace
}  // namespace vorna::test
