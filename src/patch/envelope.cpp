/*
 * Holds envelopes as a fixed array of segments, of which the first count_ are in use, and edits,
 * stores and renders them. Neighbouring segments each keep their own copy of the point they share,
 * so the level setters and insertPoint write both sides. Start times are running sums of the
 * durations, so edits that change durations finish in recalcStartTimes. Loading does not check the
 * data's length; validate does that and has to come first. LoopEnvelope calls the base operations
 * and then adjusts what it adds: the loop range and the time weights.
 */
#include "patch/envelope.h"

#include <algorithm>
#include <cmath>

#include "patch/byte_cursor.h"

namespace vorna {

// ---- EnvelopeSegment ------------------------------------------------------

EnvelopeSegment& EnvelopeSegment::operator=(const EnvelopeSegment& o) {
  // Only the seven numbers are copied. The Param base keeps what it was constructed with, so
  // moving segments along the array leaves it alone.
  startTime = o.startTime;
  duration = o.duration;
  startLevel = o.startLevel;
  endLevel = o.endLevel;
  curveExponent = o.curveExponent;
  curveScale = o.curveScale;
  curve = o.curve;
  return *this;
}

void EnvelopeSegment::save(uint8_t*& p) const {
  putWord(p, startTime);
  putWord(p, duration);
  putWord(p, startLevel);
  putWord(p, endLevel);
  putWord(p, curveExponent);
  putWord(p, curveScale);
  putWord(p, curve);
}

void EnvelopeSegment::load(const uint8_t*& p) {
  getWord(p, startTime);
  getWord(p, duration);
  getWord(p, startLevel);
  getWord(p, endLevel);
  getWord(p, curveExponent);
  getWord(p, curveScale);
  getWord(p, curve);
}

void EnvelopeSegment::setCurve(float c) {
  c = std::min(std::max(c, 0.0f), 1.0f);
  curve = c;
  // Equal levels take the falling branch, like a segment that goes down.
  float x = endLevel > startLevel ? c : 1.0f - c;
  x = std::min(std::max(x, 0.0001f), 0.9999f);
  float y = x - 0.5f;
  float t = static_cast<float>(static_cast<double>(y) * y * y);
  // The cube keeps the exponent near 1 around the middle and steep at the ends. An x of 0.5 gives
  // e = 1, a straight line; 0.75 gives t = 0.015625 and e = -6.5; 0.25 gives e = 16.
  float e = y > 0.0f ? static_cast<float>(1.0 - 480.0 * t) : static_cast<float>(1.0 - 960.0 * t);
  curveExponent = e;
  // An exponent of 0 makes the divisor zero and the scale infinite; renderSegment replaces such
  // values before drawing.
  curveScale = static_cast<float>(1.0 / (std::pow(2.0, static_cast<double>(e)) - 1.0));
}

// ---- Envelope -------------------------------------------------------------

Envelope::Envelope(const char* name, const char* shortName, int capacity, int count, float level)
    : Param(name, shortName), count_(count), segments_(static_cast<size_t>(std::max(capacity, 1))) {
  // The array has at least one slot even for a capacity of 0, because render reads slot 0 when no
  // segment is in use. The count can only be clamped here, once the array exists.
  count_ = std::min(std::max(count, 0), this->capacity());
  float duration = count_ > 0 ? 1.0f / static_cast<float>(count_) : 1.0f;
  for (EnvelopeSegment& s : segments_) {
    s.duration = duration;
    s.startLevel = level;
    s.endLevel = level;
  }
  recalcStartTimes(0);
}

float Envelope::totalTime() const {
  if (count_ <= 0) return 0.0f;
  const EnvelopeSegment& last = segment(count_ - 1);
  return last.startTime + last.duration;
}

void Envelope::save(uint8_t*& p) const {
  putWord(p, static_cast<int32_t>(count_));
  putWord(p, static_cast<int32_t>(capacity()));
  putWord(p, static_cast<int32_t>(switch_));
  for (int i = 0; i < count_; ++i) segment(i).save(p);
}

int Envelope::loadSegments(const uint8_t*& p) {
  int stored = getInt(p);
  getInt(p);  // the writer's capacity; ours stays as constructed
  switch_ = getInt(p);
  if (stored < 0) stored = 0;
  EnvelopeSegment dropped;
  // Surplus segments are read into a throwaway object so that p ends right behind the envelope
  // part, where LoopEnvelope::load expects its loop words.
  for (int i = 0; i < stored; ++i) (i < capacity() ? segment(i) : dropped).load(p);
  count_ = std::min(stored, capacity());
  return stored;
}

void Envelope::load(const uint8_t*& p) { loadSegments(p); }

int Envelope::validateSegments(const uint8_t* data, size_t size, int& storedCount) const {
  ByteReader r(data, size);
  int32_t n;
  // A negative count must be refused before the cast to size_t below, which would turn it into a
  // huge number.
  if (!r.word(n) || n < 0 || n > capacity()) return -1;
  // The 8 bytes are the capacity and switch words. Two segments make the whole part 4 + 8 + 2 * 28
  // = 68 bytes.
  if (!r.skip(8) || !r.skip(static_cast<size_t>(n) * EnvelopeSegment::kSize)) return -1;
  storedCount = n;
  return static_cast<int>(r.p - data);
}

int Envelope::validate(const uint8_t* data, size_t size) const {
  int n;
  return validateSegments(data, size, n);
}

// Takes the start time of segment from as given and rebuilds those after it, so everything up to
// that segment must already be right. With a start of 0.5 and a duration of 0.2, the next segment
// starts at 0.7.
void Envelope::recalcStartTimes(int from) {
  int i = std::max(from, 0);
  if (i >= count_) return;
  float t = segment(i).startTime;
  for (; i < count_; ++i) {
    segment(i).startTime = t;
    t += segment(i).duration;
  }
}

void Envelope::removePoint(int i) {
  if (i < 0 || i >= count_ - 1) return;
  // The merged segment keeps the start level and curve of segment i and takes over the end level
  // of its neighbour.
  EnvelopeSegment& s = segment(i);
  s.duration += segment(i + 1).duration;
  s.endLevel = segment(i + 1).endLevel;
  // Copying from front to back reads each slot before it is overwritten.
  for (int k = i + 1; k < count_ - 1; ++k) segment(k) = segment(k + 1);
  --count_;
  recalcStartTimes(i);
}

int Envelope::insertPoint(float time, float level) {
  if (count_ >= capacity() || count_ == 0) return -1;
  int i = 0;
  // Both ends count as inside, so a time exactly on a boundary splits the earlier segment and
  // leaves its second half with duration 0.
  while (i < count_ && !(segment(i).startTime <= time && time <= segment(i).startTime + segment(i).duration))
    ++i;
  if (i == count_) return -1;
  // Runs from the back so that no segment is overwritten before it has moved. The capacity check
  // above guarantees the extra slot.
  for (int k = count_ - 1; k >= i; --k) segment(k + 1) = segment(k);
  EnvelopeSegment& first = segment(i);
  EnvelopeSegment& second = segment(i + 1);
  first.duration = time - first.startTime;
  first.endLevel = level;
  second.startLevel = level;
  second.startTime = time;
  // The second half is still a copy with the full duration. Splitting a segment of start 1 and
  // duration 2 at 1.5 leaves 0.5 and 1.5.
  second.duration = second.duration - first.duration;
  ++count_;
  recalcStartTimes(i);
  return i;
}

void Envelope::setSegmentDuration(int i, float duration) {
  if (i < 0 || i >= capacity()) return;
  segment(i).duration = duration;
  recalcStartTimes(i);
}

void Envelope::setPointLevel(int i, float level) {
  // An index equal to capacity() is valid: it is the end of the last slot, and only the segment
  // before it is written.
  if (i < 0 || i > capacity()) return;
  if (i < count_) segment(i).startLevel = level;
  if (i > 0) segment(i - 1).endLevel = level;
}

void Envelope::setSegmentEndLevel(int i, float level) {
  if (i < 0 || i >= capacity()) return;
  segment(i).endLevel = level;
  if (i < count_ - 1) segment(i + 1).startLevel = level;
}

void Envelope::setSegmentCurve(int i, float curve) {
  if (i < 0 || i >= capacity()) return;
  segment(i).setCurve(curve);
}

void Envelope::dragSegmentEnd(int i, float delta) {
  if (i < 0 || i >= count_ - 1) return;
  float d = segment(i).duration;
  float next = segment(i + 1).duration;
  // The point cannot pass either neighbour. With durations 0.5 and 0.25, a delta of 1 gives 0.75
  // and 0.
  float moved = std::min(std::max(d + delta, 0.0f), d + next);
  setSegmentDuration(i, moved);
  setSegmentDuration(i + 1, next - (moved - d));
}

void Envelope::renderSegment(const EnvelopeSegment& s, float* out, int m) {
  if (m <= 0) return;
  float e = s.curveExponent;
  float scale = s.curveScale;
  if (!std::isfinite(e) || !std::isfinite(scale)) {
    e = 1.0f;
    scale = 1.0f;
  }
  out[0] = 0.0f;
  // Follows scale * ((1 + x)^e - 1) without calling pow: y tracks scale * (1 + x)^e and r tracks 1
  // / (1 + x), while x grows by h per step. Ten steps per sample keep the error small and move x
  // by 1 / m.
  float y = scale;
  float r = 1.0f;
  float h = 0.1f / static_cast<float>(m);
  for (int k = 1; k < m; ++k) {
    for (int j = 0; j < 10; ++j) {
      float u = h * r + 1e-32f;
      y = y * (1.0f + e * u);
      r = r * (1.0f - u);
    }
    out[k] = y - scale;
  }
  // The last sample stands at x = (m - 1) / m and the steps are approximate, so dividing by it
  // brings that sample to endLevel. With m = 1 it is 0 and cannot be a divisor.
  float last = out[m - 1];
  if (last != 0.0f && std::isfinite(last)) {
    for (int k = 0; k < m; ++k) out[k] = s.startLevel + (s.endLevel - s.startLevel) * out[k] / last;
  } else {
    for (int k = 0; k < m; ++k) out[k] = s.startLevel;
  }
}

void Envelope::render(float* table, int n) const {
  if (n <= 0) return;
  if (count_ <= 0) {
    std::fill(table, table + n, segment(0).startLevel);
    return;
  }
  // If all durations are 0 this is infinite and each share below becomes NaN, so the last segment
  // fills the table.
  float inverse = 1.0f / totalTime();
  int p = 0;
  for (int i = 0; i < count_ - 1; ++i) {
    float share = segment(i).duration * static_cast<float>(n) * inverse;
    int left = n - p;
    int m = 0;
    // Compared as floats before the cast, since converting a float too large for int is undefined.
    // Three equal segments over 128 entries get 42, 42 and 44.
    if (share >= static_cast<float>(left)) {
      m = left;
    } else if (share > 0.0f) {  // also false for NaN
      m = static_cast<int>(share);
    }
    renderSegment(segment(i), table + p, m);
    p += m;
  }
  renderSegment(segment(count_ - 1), table + p, n - p);
}

void Envelope::pasteSegments(const Envelope& other) {
  if (&other == this) return;
  int n = std::min(other.count(), capacity());
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) segment(i) = other.segment(i);
  count_ = n;
  recalcStartTimes(0);
}

// ---- LoopEnvelope ---------------------------------------------------------

LoopEnvelope::LoopEnvelope(const char* name, const char* shortName, int capacity, int count, int preset)
    : Envelope(name, shortName, capacity, count, 1.0f), timeWeights_(segments_.size(), 0.25f) {
  int n = count_;
  if (preset == 0) {
    setPointLevel(0, 0.0f);
    setSegmentEndLevel(0, 1.0f);
    setSegmentEndLevel(1, 0.5f);
    setSegmentEndLevel(2, 0.35f);
    setSegmentEndLevel(3, 0.15f);
    setSegmentEndLevel(n - 1, 0.0f);
  } else if (preset == 1) {
    for (int i = 0; i < this->capacity(); ++i) {
      setPointLevel(i, 0.5f);
      setSegmentEndLevel(i, 0.5f);
    }
  }
  recalcStartTimes(0);
}

bool LoopEnvelope::hasLoop() const {
  // Subtracting avoids the overflow that loopStart_ + loopLength_ could cause with loaded values;
  // the length is already known to be at least 1 here.
  return loopLength_ >= 1 && loopStart_ >= 0 && loopStart_ <= count_ - loopLength_;
}

void LoopEnvelope::setTimeWeight(int i, float w) {
  if (i < 0 || i >= capacity()) return;
  // NaN would pass through the min and max unchanged, so it is tested separately.
  timeWeights_[static_cast<size_t>(i)] = std::isnan(w) ? 0.0f : std::min(std::max(w, 0.0f), 1.0f);
}

float LoopEnvelope::loopStartTime() const { return hasLoop() ? segment(loopStart_).startTime : 0.0f; }

float LoopEnvelope::loopTime() const {
  if (!hasLoop()) return 0.0f;
  const EnvelopeSegment& last = segment(loopStart_ + loopLength_ - 1);
  return last.startTime + last.duration - loopStartTime();
}

float LoopEnvelope::loopEndLevel() const {
  return hasLoop() ? segment(loopStart_ + loopLength_ - 1).endLevel : 0.0f;
}

void LoopEnvelope::save(uint8_t*& p) const {
  Envelope::save(p);
  putWord(p, static_cast<int32_t>(loopStart_));
  putWord(p, static_cast<int32_t>(loopLength_));
  putWord(p, static_cast<int32_t>(sync_));
  putWords(p, timeWeights_.data(), count_);
}

void LoopEnvelope::load(const uint8_t*& p) {
  int stored = loadSegments(p);
  loopStart_ = getInt(p);
  loopLength_ = getInt(p);
  sync_ = getInt(p);
  // Runs over the stored count, not count_, so that p also moves past the weights of dropped
  // segments.
  for (int i = 0; i < stored; ++i) {
    float w = getFloat(p);
    if (i < capacity()) timeWeights_[static_cast<size_t>(i)] = w;
  }
  for (float& w : timeWeights_)
    if (!(w >= 0.0f && w <= 1.0f)) w = 0.0f;
}

int LoopEnvelope::validate(const uint8_t* data, size_t size) const {
  int n = 0;
  int used = validateSegments(data, size, n);
  if (used < 0) return -1;
  ByteReader r(data + used, size - static_cast<size_t>(used));
  if (!r.skip(12 + 4 * static_cast<size_t>(n))) return -1;
  return static_cast<int>(r.p - data);
}

void LoopEnvelope::removePoint(int i) {
  // Repeats the base check so that an index the base refuses does not alter the loop.
  if (i < 0 || i >= count_ - 1) return;
  // A merge wholly before the loop shifts it; one that touches it shortens it. For a loop over
  // segments 2 and 3, removing at 0 moves the start to 1, while removing at 1, 2 or 3 cuts the
  // length to 1.
  if (i + 1 < loopStart_) {
    --loopStart_;
  } else if (i < loopStart_ + loopLength_ && loopLength_ >= 1) {
    --loopLength_;
  }
  Envelope::removePoint(i);
}

int LoopEnvelope::insertPoint(float time, float level) {
  int r = Envelope::insertPoint(time, level);
  if (r != -1) {
    if (r < loopStart_) {
      ++loopStart_;
    } else if (r < loopStart_ + loopLength_) {
      ++loopLength_;
    }
  }
  return r;
}

void LoopEnvelope::dragSegmentEnd(int i, float delta) {
  // The last segment is allowed here, unlike in the base, because no neighbour has to give up
  // time.
  if (i < 0 || i >= count_) return;
  setSegmentDuration(i, std::max(segment(i).duration + delta, 0.0f));
}

void LoopEnvelope::pasteSegments(const Envelope& other) {
  Envelope::pasteSegments(other);
  if (hasLoop()) return;
  if (loopStart_ < 0 || loopStart_ >= count_ || loopLength_ < 1) {
    loopLength_ = 0;
    if (loopStart_ < 0 || loopStart_ >= count_) loopStart_ = 0;
  } else {
    // The start still fits, so only the length is cut: start 1 and length 4 with 3 segments become
    // length 2.
    loopLength_ = count_ - loopStart_;
  }
}

}  // namespace vorna
