// Steps a multi-segment envelope: computed at note-on from a LoopEnvelope, then advanced one tick
// at a time (per sample, or per control interval for the filter envelopes). Each segment moves from
// the previous level towards its own end level along a power curve; a loop repeats a run of
// segments while the key is held and the release leaves it for the segments after it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/voice_lanes.h"

namespace vorna {

class LoopEnvelope;

// How start() maps every level of the envelope.
enum class LevelMap {
  identity,  // x -> x (level, waveshaping and filter envelopes)
  pitch,     // x -> r^(2x - 1): 0 gives 1/r, 0.5 gives 1, 1 gives r (pitch envelopes)
};

// The per-tick state of up to eight generators, one lane each, so that a voice can step the
// generators of its six operators together. Lanes are independent: lane i of every row belongs to
// the same generator.
struct alignas(16) EnvelopeLanes {
  static constexpr int kLanes = kVoiceLanes;
  float v[kLanes] = {};  // running term
  float m[kLanes] = {};  // running weight
  float b[kLanes] = {};  // offset of the current segment
  float c[kLanes] = {};  // exponent of the current segment
  float d[kLanes] = {};  // rate of the current segment
  int32_t countdown[kLanes] = {};
  int32_t running[kLanes] = {};
};

// All storage is inside the object (or in the lane it is bound to): a voice holds its generators
// by value and never allocates.
class EnvelopeGenerator {
 public:
  static constexpr int kCapacity = 128;    // segments
  static constexpr int kReturnSlot = 128;  // extra slot that jumps back to the loop start
  static constexpr int kFadeTicks = 1000;  // length of fadeOut at the reference rate

  // Ticks per second of duration at time unit 1. A voice at another sample rate passes a time unit
  // scaled by its rate (RateScale), so that a duration lasts the same in seconds.
  static constexpr float kTicksPerSecond = 44100.0f;

  EnvelopeGenerator() { m() = 1.0f; }
  EnvelopeGenerator(const EnvelopeGenerator&) = delete;
  EnvelopeGenerator& operator=(const EnvelopeGenerator&) = delete;

  // Keeps the per-tick state in lane `lane` of `lanes` from now on (the voice steps the lanes
  // together); the state so far moves along.
  void bindLane(EnvelopeLanes& lanes, int lane);

  // The time scale factor of tempo sync: tempoFactor (120 / tempo) when the envelope follows the
  // host tempo, else 1.
  static float tempoScale(const LoopEnvelope& envelope, float tempoFactor);

  // Computes every segment from the envelope and begins segment 0. A segment lasts
  // ((1 - w) * timeScale + w) * duration * timeUnit * 44100 ticks, w being its time weight; one
  // shorter than minimumLength is lengthened to it and the ticks added are taken off the next one.
  void start(float levelScale, float timeUnit, float timeScale, const LoopEnvelope& envelope,
             float minimumLength, LevelMap map = LevelMap::identity, float mapArgument = 1.0f);

  // Advances one tick and returns the value. Once ended the generator goes on applying the last
  // segment's recurrence.
  float step() {
    float& v_ = v();
    float& m_ = m();
    const float t = d() * m_;
    v_ = (t * c() + 1.0f) * v_;
    m_ = (1.0f - t) * m_;
    const float value = v_ + b();
    int32_t& count = countdown_();
    if (count > 0 && --count == 0) segmentDone();
    return value;
  }
  // What step does when the countdown has just reached 0: the generator ends after its last
  // segment, or loads the one that follows.
  void segmentDone() {
    if (following_ == count_) {
      running_() = 0;
    } else {
      load(following_);
    }
  }

  // The note's release: leaves the loop for the segment after it, starting from the value now. A
  // loop that ends at the last segment fades out instead; without a loop nothing changes.
  void exitLoop();
  // A fast fade to about 0.1 % of the value now over `ticks` ticks, then the generator ends.
  void fadeOut(int ticks = kFadeTicks);

  // Length in ticks of the segment in progress while the generator runs; 0 once it has ended.
  int running() const { return lanes_->running[lane_]; }
  bool isRunning() const { return lanes_->running[lane_] != 0; }
  // The value now (what the last step returned, or the start of a segment just loaded).
  float value() const { return lanes_->v[lane_] + lanes_->b[lane_]; }
  int current() const { return current_; }  // segment in progress (kReturnSlot for the return slot)
  int countdown() const { return lanes_->countdown[lane_]; }  // ticks left in it

 private:
  void load(int i);

  float& v() { return lanes_->v[lane_]; }
  float& m() { return lanes_->m[lane_]; }
  float& b() { return lanes_->b[lane_]; }
  float& c() { return lanes_->c[lane_]; }
  float& d() { return lanes_->d[lane_]; }
  int32_t& countdown_() { return lanes_->countdown[lane_]; }
  int32_t& running_() { return lanes_->running[lane_]; }

  EnvelopeLanes* lanes_ = &own_;
  int lane_ = 0;

  // The segment that follows segment i (or the return slot).
  int nextOf(int i) const;

  // What start fixes for each segment; the start and offset terms, the rate and the order of the
  // segments follow from these when a segment is loaded.
  struct Segment {
    float length;    // ticks
    float target;    // end level, scaled and mapped
    float exponent;  // curve exponent C
    float scale;     // curve scale 1 / (2^C - 1)
  };
  std::array<Segment, kCapacity> segments_{};
  float start_ = 0.0f;  // level segment 0 starts from, scaled and mapped

  bool hasLoop_ = false;
  int loopStart_ = 0;
  int loopExit_ = kReturnSlot;
  int current_ = 0;
  int following_ = 0;
  int count_ = 0;
  float a_ = 0.0f;     // start term of the current segment
  EnvelopeLanes own_;  // the state of a generator not bound to a voice's lanes
};

}  // namespace vorna
