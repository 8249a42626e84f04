// Sixteen partials of a user-defined additive wave.
#pragma once

#include "patch/param.h"

namespace vorna {

// Per partial: harmonic number (0 = partial off), amplitude, phase in cycles.
// Byte form: 16 harmonic numbers, 16 amplitudes, 16 phases (words): 192 bytes.
// Text form: the hex dump. All zero when constructed.
class AdditiveParam : public Param {
 public:
  static constexpr int kPartials = 16;

  AdditiveParam(const char* name, const char* shortName);

  int harmonic(int i) const { return harmonic_[i]; }
  float amplitude(int i) const { return amplitude_[i]; }
  float phase(int i) const { return phase_[i]; }
  void setHarmonic(int i, int n) {
    if (i >= 0 && i < kPartials) harmonic_[i] = n;
  }
  void setAmplitude(int i, float a) {
    if (i >= 0 && i < kPartials) amplitude_[i] = a;
  }
  void setPhase(int i, float p) {
    if (i >= 0 && i < kPartials) phase_[i] = p;
  }

  int dataSize() const override { return 12 * kPartials; }
  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;

 private:
  int32_t harmonic_[kPartials];
  float amplitude_[kPartials];
  float phase_[kPartials];
};

}  // namespace vorna
