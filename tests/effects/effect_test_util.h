// Signals, block runs and tone measurement for the effect tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "effects/effect.h"
#include "effects/effect_factory.h"

namespace vorna::test {

constexpr float kRate = 44100.0f;
constexpr double kTwoPi = 6.283185307179586;

struct Stereo {
  std::vector<float> l;
  std::vector<float> r;
  explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
  size_t size() const { return l.size(); }
};

inline std::vector<float> sine(double freq, int n, double amp = 1.0, double rate = kRate) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(amp * std::sin(kTwoPi * freq * i / rate));
  return x;
}

inline std::vector<float> impulse(int n, float height = 1.0f) {
  std::vector<float> x(n, 0.0f);
  if (n > 0) x[0] = height;
  return x;
}

// Deterministic white noise in -0.5..0.5.
inline std::vector<float> noise(int n, unsigned seed = 1) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = static_cast<float>((seed >> 8) & 0xffff) / 65536.0f - 0.5f;
  }
  return x;
}

// Runs the effect out of place in blocks of the given size.
inline Stereo run(Effect& fx, const Stereo& in, int block = 256) {
  Stereo out(in.size());
  const int n = static_cast<int>(in.size());
  for (int pos = 0; pos < n; pos += block) {
    const int frames = std::min(block, n - pos);
    fx.process(in.l.data() + pos, in.r.data() + pos, out.l.data() + pos, out.r.data() + pos, frames);
  }
  return out;
}

inline Stereo stereo(std::vector<float> l, std::vector<float> r) {
  Stereo s;
  s.l = std::move(l);
  s.r = std::move(r);
  return s;
}

// Complex amplitude of the tone at freq in x[start, start + count), Hann
// windowed; A sin(2 pi freq t + phi) gives A e^(i phi).
inline std::complex<double> tone(const std::vector<float>& x, double freq, int start, int count,
                                 double rate = kRate) {
  std::complex<double> sum = 0.0;
  double wsum = 0.0;
  for (int i = 0; i < count; ++i) {
    const double w = 0.5 - 0.5 * std::cos(kTwoPi * (i + 0.5) / count);
    const double ph = kTwoPi * freq * (start + i) / rate;
    sum += w * static_cast<double>(x[start + i]) * std::polar(1.0, -ph);
    wsum += w;
  }
  return std::complex<double>(0.0, 2.0) * sum / wsum;
}

inline double amplitude(const std::vector<float>& x, double freq, int start, int count, double rate = kRate) {
  return std::abs(tone(x, freq, start, count, rate));
}

// Gain of a channel at freq: runs a sine through a fresh effect and measures
// the output tone after a settling time.
inline double sineGain(Effect& fx, double freq, bool left, int settle = 22050, int measure = 22050) {
  const int n = settle + measure;
  const std::vector<float> s = sine(freq, n);
  const std::vector<float> z(n, 0.0f);
  const Stereo out = run(fx, left ? stereo(s, z) : stereo(z, s));
  return amplitude(left ? out.l : out.r, freq, settle, measure);
}

inline bool allFinite(const Stereo& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
  }
  return true;
}

inline double energy(const std::vector<float>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i) e += double(x[i]) * x[i];
  return e;
}

inline std::unique_ptr<Effect> make(int typeId, float rate = kRate) { return createEffect(typeId, rate); }

}  // namespace vorna::test
