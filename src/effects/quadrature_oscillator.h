// Sine oscillator from a coupled rotation: b runs like a cosine, a like its
// quadrature partner. k = 2 sin(pi F / rate) gives F Hz.
#pragma once

namespace vorna {

class QuadratureOscillator {
 public:
  void step() {
    a_ = a_ + k_ * b_;
    b_ = b_ - k_ * a_;
  }
  // Pulls the amplitude back to 1 against rounding drift; once per block.
  void renormalise() {
    const float g = 1.5f - (a_ * a_ + b_ * b_) / 2.0f;
    a_ = g * a_;
    b_ = g * b_;
  }
  void reset() {
    a_ = 1.0f;
    b_ = 0.0f;
  }

  void setIncrement(float k) { k_ = k; }
  float increment() const { return k_; }
  float a() const { return a_; }
  float b() const { return b_; }
  void setState(float a, float b) {
    a_ = a;
    b_ = b;
  }

 private:
  float k_ = 0.0f;
  float a_ = 1.0f;
  float b_ = 0.0f;
};

}  // namespace vorna
