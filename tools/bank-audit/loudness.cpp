/*
 * Measures a stereo take's gated loudness after ITU-R BS.1770. Each channel passes through a high
 * shelf and then a high-pass, both computed for the take's rate; the squares add up across the
 * channels and are averaged over overlapping blocks. Two gates then drop quiet blocks, and -200
 * stands for a take with nothing left to measure.
 */
#include "loudness.h"

#include <cmath>

#include "common/math_constants.h"

namespace vorna::audit {

namespace {


// The analogue prototypes behind the 48 kHz coefficients, taken to any rate
// by the bilinear transform with pre-warping.
constexpr double kShelfHz = 1681.974450955533, kShelfGainDb = 3.999843853973347, kShelfQ = 0.7071752369554196;
constexpr double kHighPassHz = 38.13547087602444, kHighPassQ = 0.5003270373238773;

}  // namespace

Biquad kShelf(double rate) {
  double k = std::tan(kPi * kShelfHz / rate);
  double vh = std::pow(10.0, kShelfGainDb / 20.0);
  double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / kShelfQ + k * k;
  Biquad f;
  f.b0 = (vh + vb * k / kShelfQ + k * k) / a0;
  f.b1 = 2.0 * (k * k - vh) / a0;
  f.b2 = (vh - vb * k / kShelfQ + k * k) / a0;
  f.a1 = 2.0 * (k * k - 1.0) / a0;
  f.a2 = (1.0 - k / kShelfQ + k * k) / a0;
  return f;
}

Biquad kHighPass(double rate) {
  double k = std::tan(kPi * kHighPassHz / rate);
  double a0 = 1.0 + k / kHighPassQ + k * k;
  Biquad f;
  // The numerator is not divided by a0, so the gain well above the corner is slightly over 1; its
  // double zero at 0 Hz removes a constant offset.
  f.b0 = 1.0;
  f.b1 = -2.0;
  f.b2 = 1.0;
  f.a1 = 2.0 * (k * k - 1.0) / a0;
  f.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
  return f;
}

double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right, double rate) {
  const size_t n = std::min(left.size(), right.size());
  std::vector<double> power(n, 0.0);  // K-weighted square, summed over the channels
  for (const auto* channel : {&left, &right}) {
    Biquad shelf = kShelf(rate), highPass = kHighPass(rate);
    for (size_t i = 0; i < n; ++i) {
      double y = highPass.run(shelf.run((*channel)[i]));
      power[i] += y * y;
    }
  }
  const size_t block = (size_t)std::lround(0.4 * rate), hop = (size_t)std::lround(0.1 * rate);
  std::vector<double> blocks;
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + power[i];
  // A take shorter than 0.4 s yields no block and ends as -200; a partial block at the end is
  // dropped.
  for (size_t start = 0; start + block <= n; start += hop)
    blocks.push_back((prefix[start + block] - prefix[start]) / (double)block);
  auto lkfs = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
  auto gatedMean = [&](double threshold) {
    double sum = 0.0;
    int count = 0;
    for (double z : blocks)
      if (z > 0.0 && lkfs(z) > threshold) {
        sum += z;
        ++count;
      }
    return count ? sum / count : 0.0;
  };
  double absolute = gatedMean(-70.0);
  if (absolute <= 0.0) return -200.0;
  // The second gate sits 10 below the first pass's mean: equal numbers of blocks at -20 and -60
  // average about -23, the gate lands at -33, and the result is -20.
  double relative = gatedMean(lkfs(absolute) - 10.0);
  return relative > 0.0 ? lkfs(relative) : -200.0;
}

}  // namespace vorna::audit
