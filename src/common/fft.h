// In-place radix-2 FFT of a power-of-two length: sign -1 analyses, +1 synthesises (unscaled). Each
// twiddle factor is computed directly, so the factory waves built with it are the same on every run.
#pragma once

#include <complex>
#include <utility>
#include <vector>

#include "common/math_constants.h"

namespace vorna {

inline void fft(std::vector<std::complex<double>>& a, int sign = -1) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = sign * 2.0 * kPi / double(len);
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, angle * double(k));
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

}  // namespace vorna
