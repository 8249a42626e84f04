/*
 * Gathers peak and sum of squares per channel, block by block, and converts them to decibels only
 * when a level is asked for.
 */
#include "level_meter.h"

#include <cmath>
#include <limits>

namespace vorna {

void LevelMeter::add(const float* left, const float* right, int frames) {
  const float* sides[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < frames; ++i) {
      double x = std::fabs((double)sides[c][i]);
      // A NaN or infinity is counted but kept out of peak and sum; its frame still counts, so RMS
      // treats it as zero.
      if (!std::isfinite(x)) {
        ++nonFinite_;
        continue;
      }
      if (x > peak_[c]) peak_[c] = x;
      if (x > 1.0) ++clipped_;
      sumSquares_[c] += x * x;
    }
  }
  frames_ += frames;
}

static double toDb(double amplitude) {
  return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

double LevelMeter::peakDb(int channel) const { return toDb(peak_[channel]); }

double LevelMeter::rmsDb(int channel) const {
  return frames_ > 0 ? toDb(std::sqrt(sumSquares_[channel] / (double)frames_)) : toDb(0.0);
}

}  // namespace vorna
