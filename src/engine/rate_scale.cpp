#include "engine/rate_scale.h"

#include <algorithm>
#include <cmath>

namespace vorna {

RateScale::RateScale(double sampleRate) {
  const double ratio = sampleRate / kReferenceRate;
  ticksPerReferenceTick = static_cast<float>(ratio);
  // At least one tick, so that no segment vanishes at however low a rate.
  minimumSegmentTicks = std::max(1.0f, kMinimumSegmentTicks * ticksPerReferenceTick);
  // Whole ticks; never fewer than one, however low the rate.
  fadeTicks = std::max(1L, std::lround(kFadeTicks * ratio));
  // The corner in Hz follows the cutoff alone: the constant falls as the rate rises.
  filterConstant = static_cast<float>(kReferenceRate * 8.904741081603722e-6 * (kReferenceRate / sampleRate));
  // At 44.1 kHz the coefficient stops at 0.5, where 2 sin(x) = 0.5. Above that rate the same x
  // scaled down gives the same corner; below it 0.5 stays the limit (the state-variable filter's
  // own, so the corner stops lower there).
  if (ratio > 1.0) filterCoefficientLimit = static_cast<float>(2.0 * std::sin(std::asin(0.25) / ratio));
  limiterScale = static_cast<float>(1.0 / ratio);
}

}  // namespace vorna
