/*
 * Exercises envelopes made of segments laid end to end, each with its own start time, duration,
 * levels and derived curve values, and the looping kind, which adds a loop given in segments, a
 * sync value and time weights. The tests build an envelope from a capacity, a segment count and a
 * preset or level, then edit it, render it or pass it through its byte form. Results are compared
 * as points or as whole byte forms. Damaged or oversized data has two ways in: validate refuses
 * it, while load reads it and holds it to the slots there are.
 */
#include "patch/envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "patch_test_util.h"

namespace vorna {
namespace {

using testutil::bytesOf;
using testutil::loadFrom;

struct Point {
  float time;
  float level;
};

// Gives count + 1 points: the start of each segment, then the end of the last one. Times come from
// the stored start times, not from summed durations, so an edit that leaves a start time stale
// shows up. The envelope needs at least one segment.
std::vector<Point> pointsOf(const Envelope& e) {
  std::vector<Point> pts;
  for (int i = 0; i < e.count(); ++i) pts.push_back({e.segment(i).startTime, e.segment(i).startLevel});
  const EnvelopeSegment& last = e.segment(e.count() - 1);
  pts.push_back({last.startTime + last.duration, last.endLevel});
  return pts;
}

// The size check returns from this helper only, so a test carries on after it fails; it also keeps
// the loop from indexing past the shorter list.
void expectPoints(const Envelope& e, const std::vector<Point>& expected) {
  auto pts = pointsOf(e);
  ASSERT_EQ(pts.size(), expected.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(pts[i].time, expected[i].time, 1e-6f) << "point " << i;
    EXPECT_NEAR(pts[i].level, expected[i].level, 1e-6f) << "point " << i;
  }
}

LoopEnvelope levelEnvelope() { return LoopEnvelope("Osc1 Level", "Osc Level", 128, 5, 0); }

TEST(Envelope, ConstructionAndSizes) {
  Envelope curve("Osc1 KT Level", "Level", 8, 1, 1.0f);
  EXPECT_EQ(curve.capacity(), 8);
  EXPECT_EQ(curve.count(), 1);
  EXPECT_EQ(curve.switchValue(), 0);
  // Only segments in use count here: 12 header bytes and one segment of seven 4-byte values, 12 +
  // 28 = 40. The stored size counts all 8 slots instead.
  EXPECT_EQ(curve.dataSize(), 40);
  EXPECT_EQ(curve.storedSize(), 12 + 28 * 8);
  EXPECT_EQ(bytesOf(curve).size(), 40u);
  expectPoints(curve, {{0, 1}, {1, 1}});

  LoopEnvelope level = levelEnvelope();
  // 12 + 5 * 28 for the envelope part, then 12 for the loop values and 5 * 4 for one time weight
  // per used segment: 184.
  EXPECT_EQ(level.dataSize(), 184);
  EXPECT_EQ(level.storedSize(), 12 + 28 * 128 + 12 + 4 * 128);
  EXPECT_EQ(bytesOf(level).size(), 184u);
  expectPoints(level, {{0, 0}, {0.2f, 1}, {0.4f, 0.5f}, {0.6f, 0.35f}, {0.8f, 0.15f}, {1.0f, 0}});
  EXPECT_EQ(level.loopStart(), 1);
  EXPECT_EQ(level.loopLength(), 2);
  EXPECT_EQ(level.sync(), 0);
  // Slot 127 is far beyond the five segments in use, yet already has the default weight.
  EXPECT_EQ(level.timeWeight(127), 0.25f);
  // The loop covers segments 1 and 2, so it runs from 0.2 to 0.6 and ends on segment 2's end
  // level, 0.35.
  EXPECT_NEAR(level.loopStartTime(), 0.2f, 1e-6f);
  EXPECT_NEAR(level.loopTime(), 0.4f, 1e-6f);
  EXPECT_EQ(level.loopEndLevel(), 0.35f);

  LoopEnvelope pitch("Osc1 Pitch", "Osc Pitch", 128, 4, 1);
  expectPoints(pitch, {{0, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}, {1.0f, 0.5f}});
  // Preset 1 sets the end levels of the unused slots too.
  EXPECT_EQ(pitch.segment(100).endLevel, 0.5f);
}

TEST(Envelope, ByteFormLayout) {
  LoopEnvelope e = levelEnvelope();
  e.setSync(1);
  e.setTimeWeight(4, 0.75f);
  auto b = bytesOf(e);
  const uint8_t* r = b.data();
  EXPECT_EQ(getInt(r), 5);    // count
  EXPECT_EQ(getInt(r), 128);  // capacity
  EXPECT_EQ(getInt(r), 0);    // switch
  // segment 1: startTime, duration, startLevel, endLevel, exponent, scale, curve
  r += 28;
  // The three header reads left the cursor at 12, so adding 28 steps over segment 0.
  EXPECT_NEAR(getFloat(r), 0.2f, 1e-7f);
  EXPECT_FLOAT_EQ(getFloat(r), 0.2f);
  EXPECT_EQ(getFloat(r), 1.0f);
  EXPECT_EQ(getFloat(r), 0.5f);
  EXPECT_EQ(getFloat(r), 1.0f);
  EXPECT_EQ(getFloat(r), 1.0f);
  EXPECT_EQ(getFloat(r), 0.5f);
  // The loop part follows the five used segments directly, at byte 152; its position depends on
  // the count, not on the capacity.
  r = b.data() + 12 + 5 * 28;
  EXPECT_EQ(getInt(r), 1);  // loopStart
  EXPECT_EQ(getInt(r), 2);  // loopLength
  EXPECT_EQ(getInt(r), 1);  // sync
  // Steps over the weights of segments 0 to 3, to the one set above.
  r += 16;
  EXPECT_EQ(getFloat(r), 0.75f);
}

TEST(Envelope, RoundTripKeepsSegmentsBeyondCountOfTheTarget) {
  LoopEnvelope source = levelEnvelope();
  source.insertPoint(0.5f, 0.9f);
  source.setSegmentCurve(0, 0.8f);
  source.setLoopStart(2);
  LoopEnvelope target("Flt1 Env", "Cutoff", 128, 5, 0);
  // Marks a slot the incoming six segments do not reach. Loading must leave it alone, and the byte
  // form, which stops at the count, cannot show it.
  target.segment(50).endLevel = 0.123f;
  loadFrom(target, bytesOf(source));
  EXPECT_EQ(bytesOf(target), bytesOf(source));
  EXPECT_EQ(target.count(), 6);
  EXPECT_EQ(target.loopStart(), 2);
  EXPECT_EQ(target.segment(50).endLevel, 0.123f);
}

TEST(Envelope, InsertAndRemovePointTrackTheLoop) {
  LoopEnvelope e = levelEnvelope();
  // The result is the index of the segment that was split. 0.3 falls in segment 1, inside the
  // loop, so the loop grows from 2 to 3 segments and keeps its start.
  EXPECT_EQ(e.insertPoint(0.3f, 0.8f), 1);
  EXPECT_EQ(e.count(), 6);
  EXPECT_EQ(e.loopStart(), 1);
  EXPECT_EQ(e.loopLength(), 3);
  expectPoints(e, {{0, 0}, {0.2f, 1}, {0.3f, 0.8f}, {0.4f, 0.5f}, {0.6f, 0.35f}, {0.8f, 0.15f}, {1.0f, 0}});

  // Removes the point at the end of segment 1, the one just inserted at 0.3, and the loop shrinks
  // back.
  e.removePoint(1);
  EXPECT_EQ(e.count(), 5);
  EXPECT_EQ(e.loopLength(), 2);
  expectPoints(e, {{0, 0}, {0.2f, 1}, {0.4f, 0.5f}, {0.6f, 0.35f}, {0.8f, 0.15f}, {1.0f, 0}});

  // Before the loop: the loop moves with its segments.
  EXPECT_EQ(e.insertPoint(0.1f, 0.5f), 0);
  EXPECT_EQ(e.loopStart(), 2);
  EXPECT_EQ(e.loopLength(), 2);
  e.removePoint(0);
  EXPECT_EQ(e.loopStart(), 1);
  EXPECT_EQ(e.loopLength(), 2);

  // After the loop: untouched.
  EXPECT_EQ(e.insertPoint(0.9f, 0.1f), 4);
  EXPECT_EQ(e.loopStart(), 1);
  EXPECT_EQ(e.loopLength(), 2);
  EXPECT_TRUE(e.hasLoop());
}

TEST(Envelope, InsertPointRefusals) {
  Envelope e("Osc1 KT Level", "Level", 2, 1, 1.0f);
  EXPECT_EQ(e.insertPoint(1.5f, 0.5f), -1);  // beyond the end
  EXPECT_EQ(e.insertPoint(-0.1f, 0.5f), -1);
  // This fills the second and last slot, so the next insert is refused although its time is valid.
  EXPECT_EQ(e.insertPoint(0.5f, 0.5f), 0);
  auto before = bytesOf(e);
  EXPECT_EQ(e.insertPoint(0.25f, 0.2f), -1);  // full
  EXPECT_EQ(bytesOf(e), before);
  // Both halves keep the old curve values.
  Envelope c("Osc1 KT Level", "Level", 8, 1, 0.0f);
  c.setSegmentEndLevel(0, 1.0f);
  c.setSegmentCurve(0, 0.2f);
  c.insertPoint(0.5f, 0.3f);
  EXPECT_EQ(c.segment(1).curve, 0.2f);
  EXPECT_EQ(c.segment(1).curveExponent, c.segment(0).curveExponent);
}

TEST(Envelope, DragSegmentEnd) {
  LoopEnvelope loop = levelEnvelope();
  // In a looping envelope the later points move along: 0.2 + 0.5 = 0.7, and the total grows from
  // 1.0 to 1.5.
  loop.dragSegmentEnd(0, 0.5f);
  EXPECT_NEAR(loop.segment(0).duration, 0.7f, 1e-6f);
  expectPoints(loop, {{0, 0}, {0.7f, 1}, {0.9f, 0.5f}, {1.1f, 0.35f}, {1.3f, 0.15f}, {1.5f, 0}});
  loop.dragSegmentEnd(1, -5.0f);
  EXPECT_EQ(loop.segment(1).duration, 0.0f);

  Envelope e("Osc1 KT Level", "Level", 8, 2, 1.0f);
  // A plain envelope keeps its total time, so a drag trades duration with the next segment. Each
  // has 0.5 here, so only 0.5 of the 0.7 can be taken and the neighbour ends at 0.
  e.dragSegmentEnd(0, 0.7f);
  EXPECT_FLOAT_EQ(e.segment(0).duration, 1.0f);
  EXPECT_FLOAT_EQ(e.segment(1).duration, 0.0f);
  EXPECT_FLOAT_EQ(e.totalTime(), 1.0f);
  e.dragSegmentEnd(0, -3.0f);
  EXPECT_FLOAT_EQ(e.segment(0).duration, 0.0f);
  EXPECT_FLOAT_EQ(e.segment(1).duration, 1.0f);
  e.dragSegmentEnd(1, 0.3f);  // the last segment has no point after it to trade with
  EXPECT_FLOAT_EQ(e.totalTime(), 1.0f);
}

TEST(Envelope, CurveExponentRule) {
  EnvelopeSegment s;
  s.startLevel = 0.0f;
  s.endLevel = 1.0f;
  s.setCurve(0.5f);
  // Curve 0.5 is the straight line: exponent 1 and scale 1 / (2^1 - 1) = 1.
  EXPECT_EQ(s.curveExponent, 1.0f);
  EXPECT_EQ(s.curveScale, 1.0f);
  s.setCurve(-3.0f);  // clamped
  EXPECT_EQ(s.curve, 0.0f);
  EXPECT_NEAR(s.curveExponent, 120.9f, 0.05f);
  s.setCurve(7.0f);
  EXPECT_EQ(s.curve, 1.0f);
  EXPECT_NEAR(s.curveExponent, -59.0f, 0.05f);
  EXPECT_NEAR(s.curveScale, 1.0f / (std::pow(2.0f, s.curveExponent) - 1.0f), 1e-6f);

  // The rule mirrors with direction: 0.1 on a rising segment and 0.9 on a falling one give the
  // same exponent.
  s.setCurve(0.1f);
  float rising = s.curveExponent;
  EnvelopeSegment f;
  f.startLevel = 1.0f;
  f.endLevel = 0.0f;
  f.setCurve(0.9f);
  EXPECT_NEAR(f.curveExponent, rising, 1e-4f);
  EXPECT_GT(rising, 1.0f);
  // Levels changed afterwards do not recompute the derived values.
  f.endLevel = 2.0f;
  EXPECT_NEAR(f.curveExponent, rising, 1e-4f);
}

TEST(Envelope, RenderSegmentShapes) {
  EnvelopeSegment s;
  s.startLevel = 0.0f;
  s.endLevel = 1.0f;
  float out[5];
  Envelope::renderSegment(s, out, 5);
  const float straight[5] = {0.0f, 0.251f, 0.501f, 0.751f, 1.0f};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(out[k], straight[k], 1e-3f) << k;
  // Exact, not near: the last entry must be the end level itself, so that adjoining segments meet
  // without a step.
  EXPECT_EQ(out[4], 1.0f);

  // A curve with a large exponent starts slowly and still ends exactly on the level.
  s.setCurve(0.0f);
  float curved[64];
  Envelope::renderSegment(s, curved, 64);
  EXPECT_LT(curved[32], 0.05f);
  EXPECT_EQ(curved[63], 1.0f);
  for (int k = 1; k < 64; ++k) EXPECT_GE(curved[k], curved[k - 1]);
}

TEST(Envelope, RenderSegmentDegenerateCases) {
  EnvelopeSegment s;
  s.startLevel = 0.3f;
  s.endLevel = 0.9f;
  float out[4] = {-1, -1, -1, -1};
  Envelope::renderSegment(s, out + 1, 0);
  EXPECT_EQ(out[1], -1.0f);
  // A single entry takes the start level, not the end level, and the entry after it stays
  // untouched.
  Envelope::renderSegment(s, out + 1, 1);
  EXPECT_EQ(out[1], 0.3f);
  EXPECT_EQ(out[2], -1.0f);

  // Exponent 0 from loaded data would give an infinite scale: drawn straight.
  s.curveExponent = 0.0f;
  s.curveScale = INFINITY;
  float line[3];
  Envelope::renderSegment(s, line, 3);
  for (float v : line) EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(line[2], 0.9f);
}

TEST(Envelope, RenderSharesTheTableByDuration) {
  Envelope e("Osc1 KT Level", "Level", 8, 2, 0.0f);
  e.setSegmentEndLevel(0, 1.0f);  // up over the first half, then flat at 1
  e.setSegmentEndLevel(1, 1.0f);
  float table[130];
  // Guard entries just past the 128 that render is given; -7 is a level no segment here has.
  table[128] = table[129] = -7.0f;
  e.render(table, 128);
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_EQ(table[63], 1.0f);  // end of the first segment's 64 entries
  // Entry 31 is about halfway up the ramp, near 0.49, which shows a rise and not a jump to 1.
  EXPECT_LT(table[31], 0.6f);
  EXPECT_EQ(table[64], 1.0f);
  EXPECT_EQ(table[127], 1.0f);
  EXPECT_EQ(table[128], -7.0f);

  // Zero total time and negative durations stay inside the table.
  e.setSegmentDuration(0, 0.0f);
  e.setSegmentDuration(1, 0.0f);
  e.render(table, 128);
  EXPECT_EQ(table[128], -7.0f);
  e.setSegmentDuration(0, -2.0f);
  e.setSegmentDuration(1, 1.0f);
  e.render(table, 128);
  EXPECT_EQ(table[128], -7.0f);
  // The total is 1, but the first segment's plain share would be 5 * 128 = 640 entries, so each
  // share must be held to the room left in the table.
  e.setSegmentDuration(0, 5.0f);
  e.setSegmentDuration(1, -4.0f);
  e.render(table, 128);
  EXPECT_EQ(table[128], -7.0f);
}

TEST(Envelope, LoadHoldsTimeWeightsInRange) {
  LoopEnvelope e = levelEnvelope();
  auto b = bytesOf(e);
  // Byte 164, the first time weight: past the header, five segments and the three loop values.
  uint8_t* w = b.data() + 12 + 5 * 28 + 12;
  putWord(w, 1.5f);
  putWord(w, -0.1f);
  putWord(w, NAN);
  putWord(w, 1.0f);
  LoopEnvelope t = levelEnvelope();
  loadFrom(t, b);
  // A loaded weight outside 0 to 1 becomes 0, even one that is too large, and so does NaN. The
  // bound 1.0 itself is kept.
  EXPECT_EQ(t.timeWeight(0), 0.0f);
  EXPECT_EQ(t.timeWeight(1), 0.0f);
  EXPECT_EQ(t.timeWeight(2), 0.0f);
  EXPECT_EQ(t.timeWeight(3), 1.0f);
  EXPECT_EQ(t.timeWeight(4), 0.25f);
  // The setter differs from loading: it clamps to the nearer bound, so 3.0 gives 1 and not 0.
  t.setTimeWeight(5, 3.0f);
  EXPECT_EQ(t.timeWeight(5), 1.0f);
}

TEST(Envelope, LoopOutsideTheSegmentsIsKeptButNotALoop) {
  LoopEnvelope e = levelEnvelope();
  // With five segments: a loop running past the end (4 + 2 = 6), a negative start, a start past
  // the last segment, an empty loop and a negative length.
  const int loops[][2] = {{4, 2}, {-1, 2}, {6, 1}, {1, 0}, {2, -3}};
  for (auto& l : loops) {
    e.setLoopStart(l[0]);
    e.setLoopLength(l[1]);
    LoopEnvelope t = levelEnvelope();
    loadFrom(t, bytesOf(e));
    EXPECT_EQ(t.loopStart(), l[0]);
    EXPECT_EQ(t.loopLength(), l[1]);
    EXPECT_FALSE(t.hasLoop()) << l[0] << "," << l[1];
    EXPECT_EQ(t.loopTime(), 0.0f);
    EXPECT_EQ(t.loopEndLevel(), 0.0f);
  }
  // The largest fit: 3 + 2 = 5 ends exactly on the last segment.
  e.setLoopStart(3);
  e.setLoopLength(2);
  EXPECT_TRUE(e.hasLoop());
}

TEST(Envelope, ValidateAcceptsOnlyWhatFits) {
  Envelope curve("Osc1 KT Level", "Level", 8, 1, 1.0f);
  LoopEnvelope loop = levelEnvelope();
  auto cb = bytesOf(curve);
  auto lb = bytesOf(loop);
  // validate answers with the number of bytes the form takes, or -1 if it must not be loaded.
  EXPECT_EQ(curve.validate(cb.data(), cb.size()), 40);
  EXPECT_EQ(curve.validate(cb.data(), cb.size() - 1), -1);
  EXPECT_EQ(loop.validate(lb.data(), lb.size()), 184);
  EXPECT_EQ(loop.validate(lb.data(), 183), -1);
  EXPECT_EQ(loop.validate(lb.data(), 12 + 5 * 28), -1);  // loop part missing
  // An Envelope reads only the envelope part of a loop form with few segments.
  EXPECT_EQ(curve.validate(lb.data(), lb.size()), 12 + 5 * 28);
  // One segment with a loop part would need 12 + 28 + 12 + 4 = 56 bytes, and the curve form has
  // only 40.
  EXPECT_EQ(loop.validate(cb.data(), cb.size()), -1);

  auto big = lb;
  uint8_t* w = big.data();
  putWord(w, int32_t{129});  // more segments than any slot array holds
  // The buffer grows to the full size of 129 segments, so the refusal comes from the count and not
  // from missing bytes.
  big.resize(12 + 129 * 28 + 12 + 129 * 4);
  EXPECT_EQ(loop.validate(big.data(), big.size()), -1);
  w = big.data();
  // One more than the curve's 8 slots, with bytes to spare.
  putWord(w, int32_t{9});
  EXPECT_EQ(curve.validate(big.data(), big.size()), -1);
  w = big.data();
  putWord(w, int32_t{-1});
  EXPECT_EQ(curve.validate(big.data(), big.size()), -1);
}

TEST(Envelope, TrustedLoadOfTooManySegmentsStaysInsideTheArray) {
  LoopEnvelope source("Big", "Big", 128, 20, 1);
  auto b = bytesOf(source);
  LoopEnvelope small("Small", "Small", 8, 1, 1);
  const uint8_t* r = b.data();
  small.load(r);
  // The cursor passes all 20 segments and the loop part, though only 8 segments are kept;
  // otherwise whatever follows in a patch would be read from the wrong place.
  EXPECT_EQ(r, b.data() + b.size());  // read the whole form
  EXPECT_EQ(small.count(), 8);
  EXPECT_EQ(small.capacity(), 8);
}

TEST(Envelope, HexDumpRoundTripAndRefusal) {
  LoopEnvelope e = levelEnvelope();
  e.insertPoint(0.7f, 0.2f);
  e.setTimeWeight(2, 0.9f);
  std::string text = testutil::textOf(e);
  // Holds the dump twice, one copy for each of the two reads below.
  testutil::TextFile f(text + text);
  LoopEnvelope t("Osc2 Level", "Osc Level", 128, 5, 0);
  ASSERT_TRUE(t.readText(f.get(), e.dataSize()));
  EXPECT_EQ(bytesOf(t), bytesOf(e));

  // The same dump offered to an envelope with fewer slots than its count is refused.
  Envelope small("Osc1 KT Level", "Level", 4, 1, 1.0f);
  // The dump has 6 segments for 4 slots; a refused read must not leave the envelope half changed.
  auto before = bytesOf(small);
  EXPECT_FALSE(small.readText(f.get(), e.dataSize()));
  EXPECT_EQ(bytesOf(small), before);
}

TEST(Envelope, PasteKeepsTheLoopInside) {
  Envelope clip("Clipboard", "Clipboard", 8, 2, 0.7f);
  LoopEnvelope e = levelEnvelope();
  e.setLoopStart(2);
  e.setLoopLength(3);
  e.pasteSegments(clip);
  EXPECT_EQ(e.count(), 2);
  EXPECT_EQ(e.segment(1).endLevel, 0.7f);
  // The loop began at segment 2, which no longer exists once only segments 0 and 1 are left, so
  // its length drops to 0.
  EXPECT_FALSE(e.hasLoop());
  EXPECT_EQ(e.loopLength(), 0);

  LoopEnvelope big("Big", "Big", 128, 12, 1);
  Envelope into("Osc1 KT Level", "Level", 8, 1, 1.0f);
  into.pasteSegments(big);
  // Twelve segments are cut to the 8 slots of the target.
  EXPECT_EQ(into.count(), 8);
}

}  // namespace
}  // namespace vorna
