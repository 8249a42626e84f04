// Six-stage allpass phaser per channel with feedback; the two channels are
// swept in quadrature by one slow oscillator.
#pragma once

#include "effects/effect.h"
#include "effects/quadrature_oscillator.h"

namespace vorna {

class QuadPhaser final : public Effect {
 public:
  static constexpr int kStages = 6;

  explicit QuadPhaser(float rate);
  int typeId() const override { return 30; }
  const char* name() const override { return "Quad Phaser"; }
  void setParameter(int index, float value) override;
  void process(const float* inL, const float* inR, float* outL, float* outR, int frames) override;
  void reset() override;
  void restart() override;

  const QuadratureOscillator& oscillator() const { return osc_; }

 private:
  struct Stage {
    float x1 = 0.0f;  // previous input
    float y1 = 0.0f;  // previous output
  };
  struct Channel {
    Stage stages[kStages];
    float feedback = 0.0f;
    float depth = 0.0f;
  };
  // Runs the chain on one sample; answers the last stage's output.
  static float chain(Channel& ch, float x, float c);

  QuadratureOscillator osc_;
  Channel ch_[2];
};

}  // namespace vorna
