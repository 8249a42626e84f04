// The program's tuning scale: a name, the frequency of MIDI note 0 and the
// offset in cents of every note from it.
#pragma once

#include "patch/text_param.h"

namespace vorna {

// Byte form: the 60-byte name, the base frequency (float word), 128 cent
// values (float words): 576 bytes. Text form: the hex dump of the byte form.
class TuningParam : public TextParam {
 public:
  static constexpr int kNotes = 128;
  // 440 * 2^-5.75, about 8.1758 Hz: the frequency of note 0 in equal temperament.
  static const float kEqualBase;

  TuningParam(const char* name, const char* shortName);

  float baseFrequency() const { return base_; }
  void setBaseFrequency(float hz) { base_ = hz; }
  // Cents of note i (0 to 127) above the base frequency.
  float cents(int i) const { return cents_[i]; }
  void setCents(int i, float c) {
    if (i >= 0 && i < kNotes) cents_[i] = c;
  }

  // Equal temperament: base kEqualBase, note i at 100 i cents; the name too
  // ("Equal Temperament") unless keepName.
  void reset(bool keepName = false);

  int dataSize() const override { return 60 + 4 + 4 * kNotes; }
  void save(uint8_t*& p) const override;
  // A stored base frequency of exactly 0 becomes kEqualBase.
  void load(const uint8_t*& p) override;
  // The hex dump of the byte form, as every word-valued object.
  void writeText(FILE* f) const override { Param::writeText(f); }
  bool readText(FILE* f, int size) override { return Param::readText(f, size); }

 private:
  float base_;
  float cents_[kNotes];
};

}  // namespace vorna
