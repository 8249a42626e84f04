// Gain sweep between the channels at twice the oscillator frequency.
#pragma once

#include "effects/effect.h"
#include "effects/quadrature_oscillator.h"

namespace vorna {

class AutoPan final : public Effect {
 public:
  explicit AutoPan(float rate);
  int typeId() const override { return 80; }
  const char* name() const override { return "AutoPan"; }
  void setParameter(int index, float value) override;
  void process(const float* inL, const float* inR, float* outL, float* outR, int frames) override;
  void restart() override { osc_.reset(); }

  const QuadratureOscillator& oscillator() const { return osc_; }

 private:
  QuadratureOscillator osc_;
  float depth_ = 0.0f;
};

}  // namespace vorna
