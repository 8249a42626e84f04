// Fixed pitches of the six operators: when an operator's switch is on, it plays
// at its own frequency instead of the key's, using the wave tables of the note
// nearest below that frequency.
#pragma once

#include "patch/param.h"

namespace vorna {

// Byte form: six switches, then six frequencies (words); the notes are derived
// from the frequencies and not stored. Text form: the hex dump.
class FixedPitchParam : public Param {
 public:
  static constexpr int kEntries = 6;
  static constexpr float kMinFrequency = 0.01f;
  static constexpr float kMaxFrequency = 9999.99f;

  FixedPitchParam(const char* name, const char* shortName);

  int switchValue(int k) const { return switch_[k]; }
  void setSwitch(int k, int on) {
    if (k >= 0 && k < kEntries) switch_[k] = on;
  }
  float frequency(int k) const { return frequency_[k]; }
  // MIDI note whose wave tables operator k uses (may be below 0 under about 8.18 Hz).
  int note(int k) const { return note_[k]; }
  // Clamps f to [kMinFrequency, kMaxFrequency] and derives the note.
  void setFrequency(int k, float f);

  // Integer part of 12 log2(f / 13.75) + 9, a result within rounding of a whole
  // number counting as that number (440 Hz gives 69, 1000 Hz gives 83).
  static int noteOf(float f);

  int dataSize() const override { return 8 * kEntries; }
  void save(uint8_t*& p) const override;
  // Stored frequencies are held to the same range as setFrequency's (a value
  // that is not a number becomes 440 Hz), then the notes are derived.
  void load(const uint8_t*& p) override;

 private:
  int32_t switch_[kEntries];
  float frequency_[kEntries];
  int note_[kEntries];
};

}  // namespace vorna
