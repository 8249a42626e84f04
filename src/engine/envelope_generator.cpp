#include "engine/envelope_generator.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "patch/envelope.h"

namespace vorna {

namespace {

inline float flushed(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? 0.0f : v; }

inline float mapLevel(float x, LevelMap map, float r) {
  return map == LevelMap::pitch ? std::pow(r, 2.0f * x - 1.0f) : x;
}

// Whole ticks of a segment length; a length below one tick (or not a number) gives 0, which ends
// the generator when the segment is loaded.
inline int wholeTicks(float length) {
  if (!(length >= 1.0f)) return 0;
  if (length >= 2147483520.0f) return INT_MAX;
  return static_cast<int>(length);
}

}  // namespace

float EnvelopeGenerator::tempoScale(const LoopEnvelope& envelope, float tempoFactor) {
  return envelope.sync() == 1 ? tempoFactor : 1.0f;
}

void EnvelopeGenerator::start(float levelScale, float timeUnit, float timeScale, const LoopEnvelope& envelope,
                              float minimumLength, LevelMap map, float mapArgument) {
  count_ = std::clamp(envelope.count(), 0, std::min(kCapacity, envelope.capacity()));
  float prev = count_ > 0 ? mapLevel(envelope.segment(0).startLevel * levelScale, map, mapArgument) : 0.0f;
  const float ticksPerUnit = timeUnit * kTicksPerSecond;
  float carry = 0.0f;

  start_ = prev;
  for (int i = 0; i < count_; ++i) {
    const EnvelopeSegment& segment = envelope.segment(i);
    const float w = envelope.timeWeight(i);
    float length = ((1.0f - w) * timeScale + w) * segment.duration * ticksPerUnit - carry;
    carry = 0.0f;
    if (length < minimumLength) {
      carry = minimumLength - length;
      length = minimumLength;
    }
    float exponent = segment.curveExponent;
    float scale = segment.curveScale;
    // An exponent of 0 has no finite scale: such a segment is kept straight.
    if (exponent == 0.0f || !std::isfinite(exponent) || !std::isfinite(scale)) {
      exponent = 1.0f;
      scale = 1.0f;
    }
    segments_[i] = {length, mapLevel(segment.endLevel * levelScale, map, mapArgument), exponent, scale};
  }

  const int loopStart = envelope.loopStart();
  const int loopLength = envelope.loopLength();
  hasLoop_ = loopLength >= 1 && loopStart >= 0 && loopStart + loopLength <= count_;
  loopStart_ = hasLoop_ ? loopStart : 0;
  loopExit_ = hasLoop_ ? loopStart + loopLength : kReturnSlot;

  if (count_ == 0) {
    running_() = 0;
    countdown_() = 0;
    current_ = 0;
    following_ = 0;
    a_ = b() = v() = c() = d() = 0.0f;
    m() = 1.0f;
    return;
  }
  load(0);
}

void EnvelopeGenerator::bindLane(EnvelopeLanes& lanes, int lane) {
  EnvelopeLanes& from = *lanes_;
  const int i = lane_;
  lanes.v[lane] = from.v[i];
  lanes.m[lane] = from.m[i];
  lanes.b[lane] = from.b[i];
  lanes.c[lane] = from.c[i];
  lanes.d[lane] = from.d[i];
  lanes.countdown[lane] = from.countdown[i];
  lanes.running[lane] = from.running[i];
  lanes_ = &lanes;
  lane_ = lane;
}

int EnvelopeGenerator::nextOf(int i) const {
  if (i == kReturnSlot) i = loopStart_;
  return hasLoop_ && i == loopExit_ - 1 ? kReturnSlot : i + 1;
}

void EnvelopeGenerator::load(int i) {
  // The return slot runs the loop's first segment again, from the level the loop ended at.
  const Segment& segment = segments_[i == kReturnSlot ? loopStart_ : i];
  const float prev =
      i == kReturnSlot ? segments_[loopExit_ - 1].target : (i == 0 ? start_ : segments_[i - 1].target);
  current_ = i;
  c() = segment.exponent;
  a_ = flushed((segment.target - prev) * segment.scale);
  b() = prev - a_;
  d() = 1.0f / segment.length;
  const int ticks = wholeTicks(segment.length);
  countdown_() = ticks;
  v() = a_;
  m() = 1.0f;
  running_() = ticks;
  following_ = nextOf(i);
}

void EnvelopeGenerator::exitLoop() {
  if (!hasLoop_) return;
  if (loopExit_ == count_) {
    fadeOut();
    return;
  }
  const float cur = v() + b();
  load(loopExit_);
  const Segment& segment = segments_[current_];
  a_ = flushed((segment.target - cur) * segment.scale);
  b() = cur - a_;
  v() = a_;
}

void EnvelopeGenerator::fadeOut(int ticks) {
  if (ticks < 1) ticks = 1;
  const float cur = b() + v();
  following_ = count_;
  countdown_() = ticks;
  running_() = ticks;
  d() = 1.0f / (float)ticks;  // 0.001 over the 1000 ticks of the reference rate
  c() = 2.0f;
  m() = 1.0f;
  a_ = -cur * 0.33333334f;
  b() = cur - a_;
  v() = a_;
}

}  // namespace vorna
