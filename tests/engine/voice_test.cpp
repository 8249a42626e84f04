// Voice lifecycle, buses and filters, AM units and the waveshaper.
#include "engine/voice.h"

#include <gtest/gtest.h>

#include "patch/int_param.h"
#include "patch/param_index.h"
#include "voice_test_util.h"

namespace vorna::test {
namespace {

// f counts filters from 0, while mode is the stored menu code, with 0 for no filter.
void setFilterMode(TestContext& ctx, int f, int mode) {
  ctx.program.objectAs<IntParam>(obj::kFilterMode + f).setValue(mode);
}

// Filter codes: 1 low-pass 12 dB, 4 high-pass 12 dB (the editor's menu order).
const int kLowPass = filterMenuCode(1);
const int kHighPass = filterMenuCode(4);

TEST(VoiceTest, BusOneIsSilentWithoutItsFilterAndTheRawBusReachesBothSides) {
  TestContext ctx;
  ctx.playWave(0, sineWave());
  // With only the filtered path turned up, even a gain of 4 must give exact zeros, because bus 1
  // is heard through its filter and that is off.
  ctx.values.rawLevel[0] = 0.0f;
  ctx.values.out1Level[0] = 4.0f;
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  float peak = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    voice->tick();
    peak = std::max({peak, std::fabs(voice->leftOutput), std::fabs(voice->rightOutput)});
  }
  EXPECT_EQ(0.0f, peak);
  EXPECT_TRUE(voice->started);  // silent, yet sounding

  ctx.values.out1Level[0] = 0.0f;
  ctx.values.rawLevel[0] = 1.0f;
  // The same voice is restarted with the levels swapped. peak is still 0 from the first half, so
  // the final check measures the raw bus alone; the test sine peaks near 0.5.
  voice->noteOn(60, 100);
  for (int i = 0; i < 2000; ++i) {
    voice->tick();
    ASSERT_EQ(voice->leftOutput, voice->rightOutput);
    peak = std::max(peak, std::fabs(voice->leftOutput));
  }
  EXPECT_GT(peak, 0.45f);
}

// Each filter's output reaches the left side by KT Pan x VS Pan and the right side by
// (1 - KT Pan) x (1 - VS Pan): both curves at their default 0.5 give a quarter to each side.
TEST(VoiceTest, PanCurvesShareEachFilterBetweenTheSides) {
  struct {
    float kt, vs, left, right;
  } cases[] = {{0.5f, 0.5f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f, 0.5f}};
  for (auto c : cases) {
    TestContext ctx;
    ctx.playWave(0, sineWave());
    // A first voice records the unfiltered bus. The second plays the same note through the filter,
    // so feeding the recording to a separate Filter predicts its output sample by sample. Only 63
    // samples are compared because the 64th tick brings a control update that may move the
    // coefficient. The high-pass is used since a low-pass is silent until then.
    auto plain = ctx.makeVoice();
    plain->noteOn(60, 100);
    const auto bus = renderLeft(*plain, 63);

    ctx.values.rawLevel[0] = 0.0f;
    ctx.values.out1Level[0] = 1.0f;
    setFilterMode(ctx, 0, kHighPass);
    // Equal end levels make each curve constant, so the key and velocity played don't matter. For
    // kt 0 and vs 0.5 the left side gets 0 x 0.5 = 0 and the right (1 - 0) x (1 - 0.5) = 0.5.
    straightCurve(ctx.program.objectAs<Envelope>(obj::kFltKtPan), c.kt, c.kt);
    straightCurve(ctx.program.objectAs<Envelope>(obj::kFltVsPan), c.vs, c.vs);
    // The curve tables are computed from the program, so edits to its envelopes need this rebuild
    // to reach the voice.
    ctx.refreshCurves();
    auto voice = ctx.makeVoice();
    voice->noteOn(60, 100);
    Filter reference(kHighPass);  // as the voice's filter 1 before its first control update
    float peak = 0.0f;
    for (int i = 0; i < 63; ++i) {
      voice->tick();
      const float y = reference.process(bus[i]);
      ASSERT_FLOAT_EQ(c.left * y, voice->leftOutput) << i;
      ASSERT_FLOAT_EQ(c.right * y, voice->rightOutput) << i;
      peak = std::max(peak, std::fabs(y));
    }
    // Guards against a pass in which both sides of the comparison were merely silent.
    EXPECT_GT(peak, 0.1f);
  }
}

TEST(VoiceTest, FirstControlUpdateComesAtThe64thTick) {
  TestContext ctx;
  ctx.playWave(0, sineWave());
  ctx.values.rawLevel[0] = 0.0f;
  ctx.values.out1Level[0] = 1.0f;
  ctx.program.setValue(param::kFilterCutoff, 0.5f);  // "Flt1 Cutoff"
  setFilterMode(ctx, 0, kLowPass);
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  for (int i = 1; i < 64; ++i) {
    voice->tick();
    ASSERT_EQ(0.0f, voice->leftOutput) << i;  // low-pass at coefficient 0
  }
  // age counts control updates, not samples: still 0 after 63 ticks and 1 after the next. The
  // update comes before the output is formed within that tick, so the 64th sample is already
  // audible.
  EXPECT_EQ(0u, voice->age);
  voice->tick();
  EXPECT_EQ(1u, voice->age);
  EXPECT_GT(voice->filter[0].f(), 0.0f);
  EXPECT_NE(0.0f, voice->leftOutput);
}

TEST(VoiceTest, FilterModeIsTakenAtNoteOn) {
  TestContext ctx;
  setFilterMode(ctx, 1, kLowPass);
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  // Switching the mode off in the program leaves the sounding note's filter running; the next
  // noteOn picks the change up.
  setFilterMode(ctx, 1, 0);
  EXPECT_TRUE(voice->filter[1].active());
  EXPECT_FALSE(voice->filter[0].active());
  voice->noteOn(61, 100);
  EXPECT_FALSE(voice->filter[1].active());
  setFilterMode(ctx, 0, 13);  // outside 1 to 12: no filter
  voice->noteOn(62, 100);
  EXPECT_FALSE(voice->filter[0].active());
  voice->reset();
  EXPECT_FALSE(voice->filter[1].active());
}

TEST(VoiceTest, VoiceWithEveryShapeOffFinishesOneSampleAfterKeyUp) {
  TestContext ctx;  // every shape "Off"
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  for (int i = 0; i < 5000; ++i) voice->tick();
  EXPECT_FALSE(voice->started);
  EXPECT_FALSE(voice->finished);
  // noteOff only marks the release. The tick that follows sets finished, so a caller must keep
  // ticking a released voice until then, even one that never sounded.
  voice->noteOff();
  EXPECT_FALSE(voice->finished);
  voice->tick();
  EXPECT_TRUE(voice->finished);
}

TEST(VoiceTest, KilledSilentVoiceWaitsForItsRelease) {
  TestContext ctx;
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  voice->kill();
  // Three times the length of a normal fade: with nothing sounding there is no fade to end the
  // voice, so only the key release does.
  for (int i = 0; i < 3000; ++i) voice->tick();
  EXPECT_FALSE(voice->finished);
  voice->noteOff();
  voice->tick();
  EXPECT_TRUE(voice->finished);
}

TEST(VoiceTest, KillFadesASoundingVoiceOutIn1000Samples) {
  TestContext ctx;
  ctx.playWave(0, sineWave());
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  for (int i = 0; i < 100; ++i) voice->tick();
  ASSERT_TRUE(voice->started);
  voice->kill();
  // started drops at once while finished waits for the fade, so in between the voice still needs
  // ticks.
  EXPECT_FALSE(voice->started);
  int samples = 0;
  while (!voice->finished && samples < 5000) {
    voice->tick();
    ++samples;
  }
  EXPECT_NEAR(1000, samples, 2);
}

// The first level segment and a stolen voice's fade last as long in seconds at
// any rate (the fade: 1000 samples at 44.1 kHz, 2177 at 96 kHz).
TEST(VoiceTest, FadeAndEnvelopesFollowTheSampleRate) {
  // Counts in samples. The first segment lasts until the level envelope's current() leaves 0, and
  // the fade runs from kill() to finished. The loop limits turn a voice that hangs into a failed
  // check instead of an endless test.
  auto measure = [](float rate, int& firstSegment, int& fade) {
    TestContext ctx;
    ctx.sampleRate = rate;
    ctx.playWave(0, sineWave());
    auto voice = ctx.makeVoice();
    voice->noteOn(60, 100);
    firstSegment = 0;
    while (voice->operators[0].levelEnvelope.current() == 0 && firstSegment < 1000000) {
      voice->tick();
      ++firstSegment;
    }
    voice->kill();
    fade = 0;
    while (!voice->finished && fade < 10000) {
      voice->tick();
      ++fade;
    }
  };
  int segment44, fade44;
  measure(44100.0f, segment44, fade44);
  // A longer segment keeps the tolerance of 2 samples meaningful when the count is scaled to other
  // rates.
  ASSERT_GT(segment44, 100);
  EXPECT_NEAR(1000, fade44, 2);
  for (float rate : {22050.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    int segment, fade;
    measure(rate, segment, fade);
    EXPECT_NEAR(segment44 * rate / 44100.0, segment, 2);
    EXPECT_NEAR(1000.0 * rate / 44100.0, fade, 2);
  }
}

TEST(VoiceTest, SustainPedalOwesTheRelease) {
  TestContext ctx;
  ctx.playWave(0, sineWave());
  ctx.sustain = true;
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  // With the pedal down, noteOff only records the debt in sustained. Lifting the pedal is not
  // enough here: the test calls noteOff again, and that second call starts the release.
  voice->noteOff();
  EXPECT_TRUE(voice->sustained);
  for (int i = 0; i < 44100; ++i) voice->tick();
  EXPECT_FALSE(voice->finished);  // the level is held at 1 in its loop
  ctx.sustain = false;
  voice->noteOff();
  int samples = 0;
  while (!voice->finished && samples < 100000) {
    voice->tick();
    ++samples;
  }
  // The release runs the two segments after the loop: 0.2 s each at time scale 1.
  EXPECT_NEAR(2 * 8820, samples, 2 * 8820 * 0.01);
}

// a, b and c are slot contents: an operator's index, or -1 for an empty slot.
struct AmCase {
  int a, b, c;
  int expected;  // 0: op 0 alone, 1: nothing, 2: op 0 x op 1
};

class AmUnitTest : public ::testing::TestWithParam<AmCase> {};

// Empty slots drop out of the product instead of zeroing it, so {0, -1, -1} passes operator 0
// unchanged. Only a unit with three empty slots gives 0. The last case shows that neither the
// position nor the order of the sources matters.
TEST_P(AmUnitTest, MultipliesItsSources) {
  const AmCase c = GetParam();
  TestContext ctx;
  ctx.playWave(0, sineWave(2048));
  ctx.playWave(1, sineWave(512));
  // The direct path is muted, so the left output is the AM unit alone and can be compared exactly.
  ctx.values.rawLevel[0] = 0.0f;
  ctx.values.amRawLevel[0] = 1.0f;  // "AM1 Raw Out"
  auto& slots = ctx.program.objectAs<OperatorSetParam>(obj::kAm);
  slots.setSlot(0, c.a);
  slots.setSlot(1, c.b);
  slots.setSlot(2, c.c);
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  float peak = 0.0f;
  for (int i = 0; i < 1000; ++i) {
    voice->tick();
    const float o0 = voice->operators[0].outputValue, o1 = voice->operators[1].outputValue;
    const float expected = c.expected == 0 ? o0 : (c.expected == 1 ? 0.0f : o0 * o1);
    ASSERT_EQ(expected, voice->leftOutput) << i;
    peak = std::max(peak, std::fabs(expected));
  }
  // The silent case has no peak to show; the others must prove they multiplied a real signal.
  if (c.expected != 1) {
    EXPECT_GT(peak, 0.1f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AmUnitTest,
                         ::testing::Values(AmCase{0, -1, -1, 0}, AmCase{-1, -1, -1, 1}, AmCase{0, 1, -1, 2},
                                           AmCase{-1, 1, 0, 2}));

// AM unit 2 reads unit 1's output of the same sample; a rebinding takes effect at once.
TEST(AmUnitTest, SecondUnitSeesTheFirstAndRebinds) {
  TestContext ctx;
  ctx.playWave(0, sineWave(2048));
  ctx.values.rawLevel[0] = 0.0f;
  ctx.values.amRawLevel[1] = 1.0f;
  auto& am2 = ctx.program.objectAs<OperatorSetParam>(obj::kAm + 1);
  // Slot numbers continue past the operators, so a unit can take another unit as its source. Exact
  // equality with operator 0 rules out a delay of one sample between the units.
  am2.setSlot(0, 6);  // the output of AM unit 1, which passes operator 0
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  for (int i = 0; i < 100; ++i) {
    voice->tick();
    ASSERT_EQ(voice->operators[0].outputValue, voice->leftOutput);
  }
  am2.setSlot(0, 0);
  am2.setSlot(1, 0);
  // Units are numbered from 1 here, but from 0 in obj::kAm + 1 and amRawLevel[1]. The call hands
  // the edited slots to a voice that is already sounding. Operator 0 in two slots counts twice,
  // giving its square.
  voice->bindAmUnit(2);  // now operator 0 squared
  voice->tick();
  const float o0 = voice->operators[0].outputValue;
  EXPECT_NE(0.0f, o0);
  EXPECT_EQ(o0 * o0, voice->leftOutput);
}

// The waveshaper curve of operator 0 with its waveshaping envelope held at 1.
struct ShaperContext : TestContext {
  // from and to are the curve's levels at its two ends, and amount is a constant mix level. The
  // program is edited first and the caches are rebuilt afterwards, since refreshCurves and
  // refreshShaper work from the program's state at the time of the call.
  ShaperContext(float from, float to, float amount) {
    playWave(0, sineWave());
    flatten(program.objectAs<LoopEnvelope>(obj::kOscWsEnv), 1.0f);
    auto& curve = program.objectAs<Envelope>(obj::kWsCurve);
    curve.setSwitch(1);
    straightCurve(curve, from, to);
    straightCurve(program.objectAs<Envelope>(obj::kAtWs), amount, amount);
    refreshCurves();
    caches.refreshShaper(program, 0);
  }
};

// A new voice for each run makes the starts identical, so two runs can be compared sample by
// sample.
std::vector<float> play(TestContext& ctx, int n) {
  auto voice = ctx.makeVoice();
  voice->noteOn(60, 100);
  return renderLeft(*voice, n);
}

TEST(WaveshaperTest, DiagonalCurveOrZeroAmountLeavesTheSound) {
  TestContext plainCtx;
  plainCtx.playWave(0, sineWave());
  const auto plain = play(plainCtx, 1000);

  ShaperContext diagonal(0.0f, 1.0f, 1.0f);
  // Without a shaper in place the diagonal comparison would pass without testing anything.
  ASSERT_NE(nullptr, diagonal.caches.shaper(0));
  const auto shaped = play(diagonal, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_NEAR(plain[i], shaped[i], 2e-3) << i;

  ShaperContext silent(0.5f, 0.5f, 0.0f);  // a flat curve, but no amount
  // The flat curve would silence the sound if any of it leaked in, so the exact match shows that
  // amount 0 bypasses the shaper completely.
  const auto unchanged = play(silent, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(plain[i], unchanged[i]) << i;
}

TEST(WaveshaperTest, FullAmountGivesTheCurveAndSwitchingOffStopsIt) {
  ShaperContext flat(0.5f, 0.5f, 1.0f);  // every input maps to the middle: silence
  auto voice = flat.makeVoice();
  voice->noteOn(60, 100);
  for (int i = 0; i < 1000; ++i) {
    voice->tick();
    ASSERT_NEAR(0.0f, voice->leftOutput, 1e-6) << i;
  }
  flat.program.objectAs<Envelope>(obj::kWsCurve).setSwitch(0);
  // The switch in the program takes effect through this refresh, which leaves a null shaper. The
  // same voice keeps ticking, so the sound must return without a new noteOn.
  flat.caches.refreshShaper(flat.program, 0);
  EXPECT_EQ(nullptr, flat.caches.shaper(0));
  float peak = 0.0f;
  for (int i = 0; i < 1000; ++i) {
    voice->tick();
    peak = std::max(peak, std::fabs(voice->leftOutput));
  }
  EXPECT_GT(peak, 0.45f);
}

}  // namespace
}  // namespace vorna::test
