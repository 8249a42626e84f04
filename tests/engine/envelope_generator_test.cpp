#include "engine/envelope_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "patch/envelope.h"

namespace vorna {
namespace {

struct SegmentShape {
  float duration;
  float endLevel;
  float exponent = 1.0f;
};

// A loop envelope of capacity 128 with the given segments, time weights 0 (every segment follows
// the time scale fully) and the given loop (length 0: none).
std::unique_ptr<LoopEnvelope> makeEnvelope(float startLevel, const std::vector<SegmentShape>& segments,
                                           int loopStart = 0, int loopLength = 0) {
  auto e = std::make_unique<LoopEnvelope>("Test", "Test", 128, static_cast<int>(segments.size()), 1);
  e->setPointLevel(0, startLevel);
  for (size_t i = 0; i < segments.size(); ++i) {
    const int k = static_cast<int>(i);
    e->setSegmentDuration(k, segments[i].duration);
    e->setSegmentEndLevel(k, segments[i].endLevel);
    e->setTimeWeight(k, 0.0f);
    EnvelopeSegment& s = e->segment(k);
    s.curveExponent = segments[i].exponent;
    s.curveScale = 1.0f / (std::exp2(segments[i].exponent) - 1.0f);
  }
  e->setLoopStart(loopStart);
  e->setLoopLength(loopLength);
  return e;
}

// The default level envelope: 0 -> 1 -> 0.5 -> 0.35 -> 0.15 -> 0, 0.2 s each, loop on segments 1
// and 2, time weights 0.25.
std::unique_ptr<LoopEnvelope> defaultLevelEnvelope() {
  return std::make_unique<LoopEnvelope>("Osc1 Level", "Level", 128, 5, 0);
}

// The length in ticks of every segment the generator loads, until it ends or maxTicks pass.
std::vector<int> loadedLengths(EnvelopeGenerator& g, int maxTicks = 1000000) {
  std::vector<int> lengths;
  if (g.isRunning()) lengths.push_back(g.running());
  for (int t = 0; t < maxTicks && g.isRunning(); ++t) {
    g.step();
    if (g.isRunning() && g.countdown() == g.running()) lengths.push_back(g.running());
  }
  return lengths;
}

// Steps until the segment in progress changes; returns the last value of the old segment.
float runSegment(EnvelopeGenerator& g) {
  const int segment = g.current();
  float value = g.value();
  while (g.isRunning() && g.current() == segment) value = g.step();
  return value;
}

TEST(EnvelopeGeneratorTest, CurvedSegmentsFollowThePowerLaw) {
  struct Case {
    float exponent, from, to;
    float at250, at500;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 1.0f, 0.25f, 0.5f},     {3.0f, 0.0f, 1.0f, 0.136f, 0.339f},
      {-3.0f, 0.0f, 1.0f, 0.558f, 0.805f}, {1.0f, 1.0f, 0.2f, 0.8f, 0.6f},
      {0.0f, 0.0f, 1.0f, 0.25f, 0.5f},  // a zero exponent is kept straight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exponent);
    auto e = makeEnvelope(c.from, {{1000.0f / 44100.0f, c.to, c.exponent}});
    EnvelopeGenerator g;
    g.start(1.0f, 1.0f, 1.0f, *e, 50.0f);
    ASSERT_EQ(g.running(), 1000);
    std::vector<float> v;
    for (int t = 0; t < 1000; ++t) v.push_back(g.step());
    for (float x : v) ASSERT_TRUE(std::isfinite(x));
    EXPECT_NEAR(v[249], c.at250, 2e-3);
    EXPECT_NEAR(v[499], c.at500, 2e-3);
    EXPECT_NEAR(v[999], c.to, 3e-3);  // a curved segment falls a little short
    EXPECT_EQ(g.running(), 0);
  }
}

TEST(EnvelopeGeneratorTest, SegmentLengths) {
  struct Case {
    const char* what;
    std::vector<float> durations;
    float timeWeight, timeUnit, timeScale;
    std::vector<int> lengths;
  };
  // Durations that are binary fractions keep every product exact.
  const Case cases[] = {
      {"follows the time scale", {0.5f}, 0.0f, 1.0f, 2.0f, {44100}},
      {"ignores the time scale", {0.5f}, 1.0f, 1.0f, 2.0f, {22050}},
      {"weighted", {0.5f, 0.5f}, 0.25f, 1.0f, 2.0f, {38587, 38587}},
      {"weighted, faster", {0.5f}, 0.25f, 1.0f, 0.5f, {13781}},
      {"control rate", {1.0f}, 0.0f, 1.0f / 64.0f, 1.0f, {689}},
      {"0.1 s is 4410 ticks at any sample rate", {0.1f}, 0.0f, 1.0f, 1.0f, {4410}},
      // 21.5 ticks -> 50 (carry 28.47); 43.07 - 28.47 -> 50 (carry 35.4); 172.27 - 35.4 -> 136.
      {"minimum length with carry", {1.0f / 2048, 1.0f / 1024, 1.0f / 256}, 0.0f, 1.0f, 1.0f, {50, 50, 136}},
      {"carry into a long segment", {1.0f / 2048, 1.0f / 128}, 0.0f, 1.0f, 1.0f, {50, 316}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SegmentShape> shapes;
    for (float d : c.durations) shapes.push_back({d, 1.0f});
    auto e = makeEnvelope(0.0f, shapes);
    for (size_t i = 0; i < shapes.size(); ++i) e->setTimeWeight(static_cast<int>(i), c.timeWeight);
    EnvelopeGenerator g;
    g.start(1.0f, c.timeUnit, c.timeScale, *e, 50.0f);
    EXPECT_EQ(loadedLengths(g), c.lengths);
  }
}

TEST(EnvelopeGeneratorTest, TempoSyncScale) {
  auto e = defaultLevelEnvelope();
  EXPECT_EQ(EnvelopeGenerator::tempoScale(*e, 0.5f), 1.0f);
  e->setSync(1);
  EXPECT_EQ(EnvelopeGenerator::tempoScale(*e, 0.5f), 0.5f);
}

TEST(EnvelopeGeneratorTest, LoopRunsThroughReturnSlot) {
  auto e = defaultLevelEnvelope();
  EnvelopeGenerator g;
  g.start(1.0f, 1.0f, 1.0f, *e, 50.0f);
  EXPECT_EQ(g.running(), 8820);
  EXPECT_NEAR(runSegment(g), 1.0f, 1e-3);
  EXPECT_NEAR(runSegment(g), 0.5f, 1e-3);
  EXPECT_NEAR(runSegment(g), 0.35f, 1e-3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(g.current(), EnvelopeGenerator::kReturnSlot);
    EXPECT_EQ(g.running(), 8820);
    const float first = g.step();
    EXPECT_NEAR(first, 0.35f, 1e-3);  // from where the loop ended, not from segment 1's start
    EXPECT_NEAR(runSegment(g), 0.5f, 1e-3);
    ASSERT_EQ(g.current(), 2);
    EXPECT_NEAR(runSegment(g), 0.35f, 1e-3);
  }
  EXPECT_TRUE(g.isRunning());
}

TEST(EnvelopeGeneratorTest, ExitLoopMidSegmentStartsReleaseFromValueNow) {
  for (bool fromReturnSlot : {false, true}) {
    SCOPED_TRACE(fromReturnSlot);
    auto e = defaultLevelEnvelope();
    EnvelopeGenerator g;
    g.start(1.0f, 1.0f, 1.0f, *e, 50.0f);
    runSegment(g);
    runSegment(g);
    float value = 0.0f;
    if (fromReturnSlot) {
      runSegment(g);
      ASSERT_EQ(g.current(), EnvelopeGenerator::kReturnSlot);
      while (value < 0.42f) value = g.step();
    } else {
      ASSERT_EQ(g.current(), 2);
      do value = g.step();
      while (value > 0.42f);
    }
    EXPECT_NEAR(value, 0.42f, 1e-4);
    g.exitLoop();
    EXPECT_EQ(g.current(), 3);
    EXPECT_FLOAT_EQ(g.value(), value);
    EXPECT_NEAR(g.step(), value, 1e-4);
    EXPECT_NEAR(runSegment(g), 0.15f, 1e-3);
    EXPECT_EQ(g.current(), 4);
    EXPECT_NEAR(runSegment(g), 0.0f, 1e-3);
    EXPECT_FALSE(g.isRunning());
  }
}

TEST(EnvelopeGeneratorTest, ExitLoopWithoutReleaseSegments) {
  // A loop over the last segments fades out instead.
  auto e = defaultLevelEnvelope();
  e->setLoopStart(3);
  EnvelopeGenerator g;
  g.start(1.0f, 1.0f, 1.0f, *e, 50.0f);
  for (int t = 0; t < 100; ++t) g.step();
  const float now = g.value();
  g.exitLoop();
  EXPECT_EQ(g.running(), EnvelopeGenerator::kFadeTicks);
  EXPECT_EQ(loadedLengths(g).size(), 1u);
  EXPECT_NEAR(g.value(), now * 0.001f, 2e-4);

  // Without a loop (none set, or one that does not fit in the segments) nothing changes.
  for (int loopStart : {0, 4}) {
    SCOPED_TRACE(loopStart);
    auto plain = defaultLevelEnvelope();
    plain->setLoopStart(loopStart);
    plain->setLoopLength(loopStart == 0 ? 0 : 2);
    EnvelopeGenerator a, b;
    a.start(1.0f, 1.0f, 1.0f, *plain, 50.0f);
    b.start(1.0f, 1.0f, 1.0f, *plain, 50.0f);
    for (int t = 0; t < 10000; ++t) {
      a.step();
      b.step();
    }
    a.exitLoop();
    std::vector<int> segments;
    for (int t = 0; t < 40000; ++t) {
      ASSERT_EQ(a.step(), b.step());
      if (segments.empty() || segments.back() != a.current()) segments.push_back(a.current());
    }
    EXPECT_EQ(segments, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(a.isRunning());
  }
}

TEST(EnvelopeGeneratorTest, FadeOutFromPointEight) {
  auto e = makeEnvelope(0.8f, {{1.0f, 0.8f}});
  EnvelopeGenerator g;
  g.start(1.0f, 1.0f, 1.0f, *e, 50.0f);
  g.step();
  g.fadeOut();
  float previous = g.value();
  EXPECT_NEAR(previous, 0.8f, 1e-6);
  for (int t = 0; t < 1000; ++t) {
    ASSERT_TRUE(g.isRunning());
    const float v = g.step();
    ASSERT_LT(v, previous);
    previous = v;
  }
  EXPECT_NEAR(previous, 0.0009f, 1e-4);
  EXPECT_EQ(g.running(), 0);
}

TEST(EnvelopeGeneratorTest, LevelScaleAndPitchMap) {
  struct Case {
    float level, levelScale;
    LevelMap map;
    float r, expected;
  };
  const Case cases[] = {
      {0.5f, 1.6f, LevelMap::identity, 1.0f, 0.8f}, {0.0f, 1.0f, LevelMap::pitch, 2.0f, 0.5f},
      {0.5f, 1.0f, LevelMap::pitch, 2.0f, 1.0f},    {1.0f, 1.0f, LevelMap::pitch, 2.0f, 2.0f},
      {0.75f, 1.0f, LevelMap::pitch, 4.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " r " << c.r);
    auto e = makeEnvelope(c.level, {{0.01f, c.level}, {0.01f, c.level}});
    EnvelopeGenerator g;
    g.start(c.levelScale, 1.0f, 1.0f, *e, 50.0f, c.map, c.r);
    for (int t = 0; t < 100; ++t) EXPECT_FLOAT_EQ(g.step(), c.expected);
  }
  // A pitch envelope rising from 0 to 1 sweeps from 1/r to r.
  auto e = makeEnvelope(0.0f, {{1000.0f / 44100.0f, 1.0f}});
  EnvelopeGenerator g;
  g.start(1.0f, 1.0f, 1.0f, *e, 50.0f, LevelMap::pitch, 3.0f);
  EXPECT_NEAR(g.value(), 1.0f / 3.0f, 1e-6);
  float last = 0.0f;
  while (g.isRunning()) last = g.step();
  EXPECT_NEAR(last, 3.0f, 5e-3);
}

TEST(EnvelopeGeneratorTest, DegenerateEnvelopes) {
  // No segments (loaded with count 0): never runs.
  LoopEnvelope empty("Empty", "Empty", 8, 1, 0);
  const uint8_t zeroCount[] = {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t* p = zeroCount;
  empty.load(p);
  ASSERT_EQ(empty.count(), 0);
  EnvelopeGenerator g;
  g.start(1.0f, 1.0f, 1.0f, empty, 50.0f);
  EXPECT_FALSE(g.isRunning());
  EXPECT_TRUE(std::isfinite(g.step()));
  g.exitLoop();
  EXPECT_FALSE(g.isRunning());

  // A segment shorter than one tick (no minimum length) ends the generator when it is loaded.
  auto shortOne = makeEnvelope(0.0f, {{1.0f / 44100.0f, 1.0f}, {0.1f / 44100.0f, 0.5f}, {1.0f, 0.0f}});
  g.start(1.0f, 1.0f, 1.0f, *shortOne, 0.0f);
  EXPECT_EQ(g.running(), 1);
  g.step();
  EXPECT_EQ(g.current(), 1);
  EXPECT_FALSE(g.isRunning());

  // A level difference too small for a normal float gives a flat segment, with no denormal tail.
  auto tiny = makeEnvelope(0.0f, {{0.01f, 1e-39f}});
  g.start(1.0f, 1.0f, 1.0f, *tiny, 50.0f);
  for (int t = 0; t < 200; ++t) ASSERT_EQ(g.step(), 0.0f);
}

TEST(EnvelopeGeneratorTest, EndedGeneratorKeepsItsLastCurve) {
  auto flat = makeEnvelope(0.0f, {{0.01f, 0.7f}, {0.01f, 0.7f}});
  EnvelopeGenerator g;
  g.start(1.0f, 1.0f, 1.0f, *flat, 50.0f);
  while (g.isRunning()) g.step();
  for (int t = 0; t < 1000; ++t) EXPECT_NEAR(g.step(), 0.7f, 1e-6);
}

}  // namespace
}  // namespace vorna
