// Breakpoint envelopes: the time envelopes the voices step through (LoopEnvelope)
// and the key, velocity and pressure curves rendered into lookup tables (Envelope).
//
// Points are the segment boundaries: point i is the start of segment i, point
// count() the end of the last segment in use. Times are in the envelope's own
// unit (seconds for the time envelopes), levels are 0 to 1.
#pragma once

#include <vector>

#include "patch/param.h"

namespace vorna {

// One segment: a run from startLevel to endLevel along a power curve.
// Byte form: the seven fields in declaration order, one float word each.
class EnvelopeSegment : public Param {
 public:
  EnvelopeSegment() : Param("unnamed", "unnamed") {}
  EnvelopeSegment(const EnvelopeSegment& o) : EnvelopeSegment() { *this = o; }
  EnvelopeSegment& operator=(const EnvelopeSegment& o);

  float startTime = 0.0f;  // sum of the earlier durations
  float duration = 1.0f;
  float startLevel = 1.0f;
  float endLevel = 1.0f;
  float curveExponent = 1.0f;  // e, derived from curve by setCurve
  float curveScale = 1.0f;     // 1 / (2^e - 1), derived
  float curve = 0.5f;          // shape control 0 to 1, 0.5 is a straight line

  static constexpr int kSize = 28;
  int dataSize() const override { return kSize; }
  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;

  // Stores c (clamped to [0, 1]) and derives curveExponent and curveScale from
  // it and the direction of the segment (levels as they are now). Rising with
  // curve c and falling with curve 1 - c give the same exponent.
  void setCurve(float c);
};

// Envelope with up to capacity() segments, count() of them in use.
// Byte form: count, capacity, switch (words), then count segment forms.
// Loading keeps the constructed capacity (the stored capacity word is not
// used); segments beyond count keep their content and are not saved.
class Envelope : public Param {
 public:
  // Every one of the capacity segments gets duration 1/count and both levels at level.
  Envelope(const char* name, const char* shortName, int capacity, int count, float level);

  int capacity() const { return static_cast<int>(segments_.size()); }
  int count() const { return count_; }
  // On/off switch of the waveshaper curves; 0 for every other envelope.
  int switchValue() const { return switch_; }
  void setSwitch(int on) { switch_ = on; }

  // Segment slot i, 0 to capacity() - 1.
  EnvelopeSegment& segment(int i) { return segments_[static_cast<size_t>(i)]; }
  const EnvelopeSegment& segment(int i) const { return segments_[static_cast<size_t>(i)]; }

  // End of the last segment in use; 0 without segments.
  float totalTime() const;

  int dataSize() const override { return 12 + EnvelopeSegment::kSize * count_; }
  int storedSize() const override { return 12 + EnvelopeSegment::kSize * capacity(); }
  void save(uint8_t*& p) const override;
  // Trusts its input but never writes past the segment array: segments beyond
  // the capacity are read and dropped, and count becomes at most capacity().
  void load(const uint8_t*& p) override;
  // Accepts a stored count of 0 to capacity() whose segments are all there.
  int validate(const uint8_t* data, size_t size) const override;

  // Editing. Indices are expected inside the segments in use; an index outside
  // the segment array is ignored.
  virtual void recalcStartTimes(int from);
  // Removes point i + 1, merging segments i and i + 1 (0 <= i < count - 1).
  virtual void removePoint(int i);
  // Splits the segment that holds time at that time with a point at level;
  // returns the index of the first half, or -1 (full, no segments, or time
  // outside every segment) without changing anything.
  virtual int insertPoint(float time, float level);
  virtual void setSegmentDuration(int i, float duration);
  // Point i: the start of segment i and the end of segment i - 1.
  virtual void setPointLevel(int i, float level);
  // Point i + 1: the end of segment i and the start of segment i + 1.
  virtual void setSegmentEndLevel(int i, float level);
  virtual void setSegmentCurve(int i, float curve);
  // Moves the point between segments i and i + 1 by delta, keeping the total time.
  virtual void dragSegmentEnd(int i, float delta);

  // Renders the segments in use over n table entries, each segment getting a
  // share of the entries in proportion to its duration (the last one the rest).
  // Never writes outside the n entries, whatever the durations; without
  // segments in use the table holds the first slot's start level.
  void render(float* table, int n) const;
  // The shape of one segment over m samples, from startLevel to exactly
  // endLevel. m of 0 writes nothing; m of 1 (and a shape that cannot be
  // scaled) gives the start level; a curve whose derived values are not
  // finite is drawn straight.
  static void renderSegment(const EnvelopeSegment& segment, float* out, int m);

  // Takes the segments in use of another envelope (the editor's paste): as many
  // as fit in this envelope's capacity; the switch stays.
  virtual void pasteSegments(const Envelope& other);

 protected:
  // Reads the envelope part of the byte form; returns the stored segment count
  // (0 when negative), which may exceed the capacity.
  int loadSegments(const uint8_t*& p);
  // Size of the envelope part in data and its stored count, or -1.
  int validateSegments(const uint8_t* data, size_t size, int& storedCount) const;

  int count_;
  int switch_ = 0;
  std::vector<EnvelopeSegment> segments_;
};

// Envelope with a loop, a tempo-sync switch and per-segment time weights; the
// voices step through these.
// Byte form: the Envelope form, then loopStart, loopLength, sync (words), then
// count time weights (floats).
class LoopEnvelope : public Envelope {
 public:
  // Presets: 0 rises from 0 to 1 and falls to 0.5, 0.35, 0.15 and 0 (with 5
  // segments); 1 is a flat line at 0.5. Loop start 1, loop length 2, sync off,
  // every time weight 0.25.
  LoopEnvelope(const char* name, const char* shortName, int capacity, int count, int preset);

  int loopStart() const { return loopStart_; }
  int loopLength() const { return loopLength_; }  // 0 means no loop
  void setLoopStart(int s) { loopStart_ = s; }
  void setLoopLength(int n) { loopLength_ = n; }
  // The loop counts only when it lies within the segments in use:
  // loopLength >= 1, loopStart >= 0 and loopStart + loopLength <= count.
  // Loaded data may hold any loop; the voices treat another one as no loop.
  bool hasLoop() const;

  int sync() const { return sync_; }  // 1: times follow the host tempo
  void setSync(int s) { sync_ = s; }

  // Per segment slot: how far its duration ignores the voice's time scaling
  // (1 ignores it, 0 follows it fully). Always within [0, 1].
  float timeWeight(int i) const { return timeWeights_[static_cast<size_t>(i)]; }
  void setTimeWeight(int i, float w);

  // For the editor; 0 when hasLoop() is false.
  float loopStartTime() const;
  float loopTime() const;
  float loopEndLevel() const;

  int dataSize() const override { return Envelope::dataSize() + 12 + 4 * count_; }
  int storedSize() const override { return Envelope::storedSize() + 12 + 4 * capacity(); }
  void save(uint8_t*& p) const override;
  // After reading, every time weight (all capacity of them) outside [0, 1]
  // (or not a number) becomes 0.
  void load(const uint8_t*& p) override;
  int validate(const uint8_t* data, size_t size) const override;

  void removePoint(int i) override;
  int insertPoint(float time, float level) override;
  // Lengthens or shortens segment i by delta (not below 0); later points move.
  void dragSegmentEnd(int i, float delta) override;
  // Also pulls the loop inside the pasted segments (no loop when it cannot be).
  void pasteSegments(const Envelope& other) override;

 private:
  int loopStart_ = 1;
  int loopLength_ = 2;
  int sync_ = 0;
  std::vector<float> timeWeights_;
};

}  // namespace vorna
