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

  for (int i = 0; i < count_; ++i) {
    const EnvelopeSegment& segment = envelope.segment(i);
    const float w = envelope.timeWeight(i);
    next_[i] = i + 1;
    float length = ((1.0f - w) * timeScale + w) * segment.duration * ticksPerUnit - carry;
    carry = 0.0f;
    if (length < minimumLength) {
      carry = minimumLength - length;
      length = minimumLength;
    }
    length_[i] = length;
    target_[i] = mapLevel(segment.endLevel * levelScale, map, mapArgument);
    float exponent = segment.curveExponent;
    float scale = segment.curveScale;
    // An exponent of 0 has no finite scale: such a segment is kept straight.
    if (exponent == 0.0f || !std::isfinite(exponent) || !std::isfinite(scale)) {
      exponent = 1.0f;
      scale = 1.0f;
    }
    exponent_[i] = exponent;
    scale_[i] = scale;
    startTerm_[i] = flushed((target_[i] - prev) * scale);
    offset_[i] = prev - startTerm_[i];
    rate_[i] = 1.0f / length;
    prev = target_[i];
  }

  const int loopStart = envelope.loopStart();
  const int loopLength = envelope.loopLength();
  hasLoop_ = loopLength >= 1 && loopStart >= 0 && loopStart + loopLength <= count_;
  loopExit_ = kReturnSlot;
  if (hasLoop_) {
    const int s = loopStart;
    const int x = loopStart + loopLength;
    loopExit_ = x;
    next_[x - 1] = kReturnSlot;
    // Segment s again, but from the level the loop ended at.
    length_[kReturnSlot] = length_[s];
    exponent_[kReturnSlot] = exponent_[s];
    scale_[kReturnSlot] = scale_[s];
    rate_[kReturnSlot] = rate_[s];
    next_[kReturnSlot] = next_[s];
    target_[kReturnSlot] = target_[s];
    startTerm_[kReturnSlot] = flushed((target_[s] - target_[x - 1]) * scale_[s]);
    offset_[kReturnSlot] = target_[x - 1] - startTerm_[kReturnSlot];
  }

  if (count_ == 0) {
    running_ = 0;
    countdown_ = 0;
    current_ = 0;
    following_ = 0;
    a_ = b_ = v_ = c_ = d_ = 0.0f;
    m_ = 1.0f;
    return;
  }
  load(0);
}

void EnvelopeGenerator::load(int i) {
  current_ = i;
  c_ = exponent_[i];
  a_ = startTerm_[i];
  b_ = offset_[i];
  d_ = rate_[i];
  countdown_ = wholeTicks(length_[i]);
  v_ = a_;
  m_ = 1.0f;
  running_ = countdown_;
  following_ = next_[i];
}

void EnvelopeGenerator::exitLoop() {
  if (!hasLoop_) return;
  if (loopExit_ == count_) {
    fadeOut();
    return;
  }
  const float cur = v_ + b_;
  load(loopExit_);
  a_ = flushed((target_[current_] - cur) * scale_[current_]);
  b_ = cur - a_;
  v_ = a_;
}

void EnvelopeGenerator::fadeOut() {
  const float cur = b_ + v_;
  following_ = count_;
  countdown_ = kFadeTicks;
  running_ = kFadeTicks;
  d_ = 0.001f;
  c_ = 2.0f;
  m_ = 1.0f;
  a_ = -cur * 0.33333334f;
  b_ = cur - a_;
  v_ = a_;
}

}  // namespace vorna
