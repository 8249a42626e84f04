// One-pole lowpass y = (c y + x) / (1 + c), with c = rate / (2 pi F) for a
// cutoff of F Hz.
#pragma once

namespace vorna {

class OnePoleLowpass {
 public:
  OnePoleLowpass() { setCoefficient(0.63661977f); }  // c = 2 / pi

  void setCoefficient(float c) {
    c_ = c;
    a_ = 1.0f / (1.0f + c);
    b_ = c / (1.0f + c);
  }
  // Cutoff in Hz at the given sample rate.
  void setCutoff(float frequency, float rate) { setCoefficient(0.15915494f / (frequency / rate)); }

  // The tiny offset keeps the state out of denormal range on silence.
  float step(float x) {
    y_ = (c_ * y_ + x + 1e-24f) * a_;
    return y_;
  }

  float c() const { return c_; }
  float a() const { return a_; }
  float b() const { return b_; }
  float state() const { return y_; }
  void setState(float y) { y_ = y; }

 private:
  float c_;
  float a_;
  float b_;
  float y_ = 0.0f;
};

}  // namespace vorna
