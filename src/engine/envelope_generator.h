// Steps a multi-segment envelope: computed at note-on from a LoopEnvelope, then advanced one tick
// at a time (per sample, or per control interval for the filter envelopes). Each segment moves from
// the previous level towards its own end level along a power curve; a loop repeats a run of
// segments while the key is held and the release leaves it for the segments after it.
#pragma once

#include <array>

namespace vorna {

class LoopEnvelope;

// How start() maps every level of the envelope.
enum class LevelMap {
  identity,  // x -> x (level, waveshaping and filter envelopes)
  pitch,     // x -> r^(2x - 1): 0 gives 1/r, 0.5 gives 1, 1 gives r (pitch envelopes)
};

// All storage is inside the object: a voice holds its generators by value and never allocates.
class EnvelopeGenerator {
 public:
  static constexpr int kCapacity = 128;    // segments
  static constexpr int kReturnSlot = 128;  // extra slot that jumps back to the loop start
  static constexpr int kFadeTicks = 1000;  // length of fadeOut

  // Ticks per second of duration at time unit 1, whatever the host's sample rate.
  static constexpr float kTicksPerSecond = 44100.0f;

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
    const float t = d_ * m_;
    v_ = (t * c_ + 1.0f) * v_;
    m_ = (1.0f - t) * m_;
    const float value = v_ + b_;
    if (countdown_ > 0 && --countdown_ == 0) {
      if (following_ == count_) {
        running_ = 0;
      } else {
        load(following_);
      }
    }
    return value;
  }

  // The note's release: leaves the loop for the segment after it, starting from the value now. A
  // loop that ends at the last segment fades out instead; without a loop nothing changes.
  void exitLoop();
  // A fast fade to about 0.1 % of the value now over 1000 ticks, then the generator ends.
  void fadeOut();

  // Length in ticks of the segment in progress while the generator runs; 0 once it has ended.
  int running() const { return running_; }
  bool isRunning() const { return running_ != 0; }
  // The value now (what the last step returned, or the start of a segment just loaded).
  float value() const { return v_ + b_; }
  int current() const { return current_; }      // segment in progress (kReturnSlot for the return slot)
  int countdown() const { return countdown_; }  // ticks left in it

 private:
  void load(int i);

  std::array<float, kCapacity + 1> length_{};    // ticks
  std::array<float, kCapacity + 1> target_{};    // end level, scaled and mapped
  std::array<float, kCapacity + 1> exponent_{};  // curve exponent C
  std::array<float, kCapacity + 1> scale_{};     // curve scale 1 / (2^C - 1)
  std::array<float, kCapacity + 1> startTerm_{};
  std::array<float, kCapacity + 1> offset_{};
  std::array<float, kCapacity + 1> rate_{};  // 1 / length
  std::array<int, kCapacity + 1> next_{};

  bool hasLoop_ = false;
  int loopExit_ = kReturnSlot;
  int current_ = 0;
  int following_ = 0;
  int countdown_ = 0;
  int running_ = 0;
  int count_ = 0;
  float a_ = 0.0f;  // start term of the current segment
  float b_ = 0.0f;  // offset of the current segment
  float v_ = 0.0f;  // running term
  float m_ = 1.0f;  // running weight
  float c_ = 0.0f;  // exponent of the current segment
  float d_ = 0.0f;  // rate of the current segment
};

}  // namespace vorna
