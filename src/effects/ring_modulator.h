// Multiplies each channel by a sine carrier read from a short delay line at a
// swept position (the two channels 90 degrees apart), then smooths the product.
#pragma once

#include "effects/delay_line.h"
#include "effects/effect.h"
#include "effects/one_pole_lowpass.h"
#include "effects/quadrature_oscillator.h"

namespace vorna {

class RingModulator final : public Effect {
 public:
  explicit RingModulator(float rate);
  int typeId() const override { return 95; }
  const char* name() const override { return "Ring Modulator"; }
  void setParameter(int index, float value) override;
  void process(const float* inL, const float* inR, float* outL, float* outR, int frames) override;
  void reset() override;
  void restart() override;
  void setSampleRate(float rate) override;

  const DelayLine& carrierLine() const { return line_; }
  const QuadratureOscillator& carrier() const { return carrier_; }
  const QuadratureOscillator& sweep() const { return sweep_; }
  float halfRange() const { return halfRange_; }
  float sweepDepth() const { return sweepDepth_; }
  const OnePoleLowpass& leftLowpass() const { return lowL_; }

 private:
  void makeLine();

  QuadratureOscillator carrier_;
  QuadratureOscillator sweep_;
  DelayLine line_;
  float halfRange_ = 0.0f;   // samples
  float sweepDepth_ = 0.0f;  // samples
  OnePoleLowpass lowL_;
  OnePoleLowpass lowR_;
};

}  // namespace vorna
