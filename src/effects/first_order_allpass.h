// First-order allpass y = g x + x1 - g y1: unit gain, phase from 0 at DC.
#pragma once

namespace vorna {

class FirstOrderAllpass {
 public:
  float step(float x) {
    const float y = (x - y1_) * g_ + x1_;
    x1_ = x;
    y1_ = y + 1e-24f;  // keeps the memory out of denormal range
    return y1_;
  }

  void setCoefficient(float g) { g_ = g; }
  float coefficient() const { return g_; }
  void clear() {
    x1_ = 0.0f;
    y1_ = 0.0f;
  }

 private:
  float x1_ = 0.0f;
  float y1_ = 0.0f;
  float g_ = 0.0f;
};

}  // namespace vorna
