// Two-band rotating speaker: a crossover splits the summed input; each band's
// rotor swings two short delay taps (Doppler) and their levels in opposition.
#pragma once

#include "effects/delay_line.h"
#include "effects/effect.h"
#include "effects/one_pole_lowpass.h"
#include "effects/quadrature_oscillator.h"

namespace vorna {

class RotarySpeaker final : public Effect {
 public:
  explicit RotarySpeaker(float rate);
  int typeId() const override { return 81; }
  const char* name() const override { return "Rotary Speaker"; }
  void setParameter(int index, float value) override;
  void process(const float* inL, const float* inR, float* outL, float* outR, int frames) override;
  void reset() override;
  void restart() override;
  void setSampleRate(float rate) override;

  struct Rotor {
    QuadratureOscillator osc;
    DelayLine lines[2];
    float halfRange = 0.0f;  // samples
    float depth = 0.0f;      // samples
    float separation = 0.0f;
  };
  // 0: low band, 1: high band.
  const Rotor& rotor(int i) const { return rotors_[i]; }
  const OnePoleLowpass& crossover() const { return crossover_; }

 private:
  void makeLines();
  static void run(Rotor& rotor, float x, float& left, float& right);

  OnePoleLowpass crossover_;
  Rotor rotors_[2];
};

}  // namespace vorna
