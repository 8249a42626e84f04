// The step sequencer of key voices: step order, note and velocity offsets, step and note lengths.
#include <gtest/gtest.h>

#include "engine/random.h"
#include "voice_test_util.h"

namespace vorna::test {
namespace {

constexpr int kStepLength = 10;

// Step s transposes by s + 1, so a started note names its step.
struct SequencerContext : TestContext {
  // The step values are set before noteOn, and the key voice is registered as watched so that each
  // allocation also records its parentKey.
  explicit SequencerContext(int steps) {
    values.stepCount = steps;
    values.stepLength = kStepLength;
    for (int s = 0; s < kNumSteps; ++s) {
      values.stepTranspose[s] = s + 1;
      values.stepNoteLength[s] = 5;
    }
    for (int i = 0; i < 4; ++i) {
      spare.push_back(makeVoice());
      spare.back()->reset();
    }
    key = makeVoice();
    watched = key.get();
    key->noteOn(60, 100);
  }
  // Runs n steps of the key voice; answers the step indices played.
  std::vector<int> run(int steps) {
    // Only the record is cleared; the sequencer's position carries over, so a second run goes on
    // where the first stopped.
    allocations.clear();
    for (int i = 0; i < steps * kStepLength; ++i) {
      key->tick();
      for (auto& v : spare) v->finished = true;  // free again for the next step
    }
    std::vector<int> indices;
    // The key is note 60 and step s adds s + 1, so note 61 is step 0.
    for (auto& a : allocations) indices.push_back(a.note - 61);
    return indices;
  }
  std::unique_ptr<Voice> key;
};

TEST(SequencerTest, SequentialOrderStartsAtTheSecondStepAndWraps) {
  EXPECT_EQ((std::vector<int>{0, 0, 0}), SequencerContext(1).run(3));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 1}), SequencerContext(4).run(5));

  SequencerContext ctx(16);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), ctx.run(10));
  // The next index would be 11, which is past the new count and restarts at 0; taking it modulo 4
  // would give 3.
  ctx.values.stepCount = 4;  // lowered while at step 10: the next step wraps
  EXPECT_EQ((std::vector<int>{0, 1}), ctx.run(2));
}

TEST(SequencerTest, RandomOrderTakesTheDrawsTopFourBitsModuloTheCount) {
  // With three steps, 15 % 3 = 0, 7 % 3 = 1 and 5 % 3 = 2.
  for (auto [topBits, expected] : {std::pair{15, 0}, std::pair{7, 1}, std::pair{5, 2}}) {
    SequencerContext ctx(3);
    ctx.values.randomSteps = true;
    // Stops one tick short of the step, so the random state can be set right before the draw.
    for (int i = 0; i < kStepLength - 1; ++i) ctx.key->tick();
    uint32_t s = 0;
    for (; s < 65536; ++s) {
      setRandomState((uint16_t)s);
      if ((nextRandom() >> 12) == topBits) break;
    }
    // The search used up the draw it was looking for, so the state is set again.
    setRandomState((uint16_t)s);
    ctx.key->tick();
    ASSERT_EQ(1u, ctx.allocations.size());
    EXPECT_EQ(expected, ctx.allocations[0].note - 61) << topBits;
  }
}

TEST(SequencerTest, StepNotesAndVelocitiesAreHeldToTheMidiRange) {
  // The first case exceeds the top (100 + 48 = 148, 100 + 64 = 164), the second falls below 0, and
  // the third stays inside: 67 and 50.
  struct {
    int key, velocity, transpose, velocityOffset, note, stepVelocity;
  } cases[] = {{100, 100, 48, 64, 127, 127}, {10, 30, -48, -64, 0, 0}, {60, 64, 7, -14, 67, 50}};
  for (auto c : cases) {
    SequencerContext ctx(1);
    ctx.values.stepTranspose[0] = c.transpose;
    ctx.values.stepVelocityOffset[0] = c.velocityOffset;
    ctx.key->noteOn((uint8_t)c.key, (uint8_t)c.velocity);
    ctx.run(1);
    ASSERT_EQ(1u, ctx.allocations.size());
    EXPECT_EQ(c.note, ctx.allocations[0].note);
    EXPECT_EQ(c.stepVelocity, ctx.allocations[0].velocity);
  }
}

TEST(SequencerTest, KeyVoiceCannotBeStolenWhileStartingAStep) {
  SequencerContext ctx(2);
  ctx.run(2);
  ASSERT_EQ(2u, ctx.allocations.size());
  // The parent key is recorded at the moment of allocation; the check after the loop shows that
  // the normal value is restored once the step has started.
  for (auto& a : ctx.allocations) EXPECT_EQ(VoiceBase::kStartingStep, a.watchedParentKey);
  EXPECT_EQ(VoiceBase::kKeyVoice, ctx.key->parentKey);
}

TEST(SequencerTest, StepVoiceEndsAfterItsNoteLengthUnlessThePedalHoldsIt) {
  for (bool pedal : {false, true}) {
    SequencerContext ctx(1);
    ctx.values.stepNoteLength[0] = 7;
    ctx.sustain = pedal;
    // Ticked directly, because run() would mark the new step voice finished. The step starts in
    // the tenth tick, and its countdown is still the full 7 afterwards.
    for (int i = 0; i < kStepLength; ++i) ctx.key->tick();
    Voice& step = *ctx.spare.front();
    ASSERT_FALSE(step.finished);
    EXPECT_EQ(60, step.parentKey);
    EXPECT_EQ(7, step.stepNoteCountdown);
    for (int i = 0; i < 6; ++i) step.tick();
    EXPECT_TRUE(step.keyDown);
    step.tick();
    EXPECT_FALSE(step.keyDown);
    EXPECT_EQ(pedal, step.sustained);
    step.tick();
    EXPECT_EQ(!pedal, step.finished);  // every shape "Off": released voices finish at once
  }
}

TEST(SequencerTest, StepVoiceCountdownStopsWithTheSequencer) {
  SequencerContext ctx(1);
  ctx.run(1);
  Voice& step = *ctx.spare.front();
  // run() marked the voice finished to free it; this makes it sound again. Its note length is 5,
  // so 100 ticks would release it if the countdown still ran.
  step.finished = false;
  ctx.values.stepCount = 0;
  for (int i = 0; i < 100; ++i) step.tick();
  EXPECT_TRUE(step.keyDown);
}

TEST(SequencerTest, StepsStopAtKeyUpEvenUnderThePedal) {
  for (bool pedal : {false, true}) {
    SequencerContext ctx(4);
    ctx.sustain = pedal;
    EXPECT_EQ(3u, ctx.run(3).size());
    ctx.key->noteOff();
    EXPECT_TRUE(ctx.run(5).empty());
  }
}

TEST(SequencerTest, NewStepLengthTakesEffectAtTheNextStep) {
  SequencerContext ctx(4);
  std::vector<int> times;
  for (int t = 1; t <= 100; ++t) {
    // Tick 15 lies in the count begun at tick 10, which keeps its length and ends at 20. The new
    // length then gives 20 + 30 = 50, and 80.
    if (t == 15) ctx.values.stepLength = 30;  // while the second step is being counted
    const size_t before = ctx.allocations.size();
    ctx.key->tick();
    for (auto& v : ctx.spare) v->finished = true;
    if (ctx.allocations.size() != before) times.push_back(t);
  }
  EXPECT_EQ((std::vector<int>{10, 20, 50, 80}), times);
}

}  // namespace
}  // namespace vorna::test
