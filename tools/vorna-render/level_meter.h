// Peak and RMS level of a stereo signal, in dB relative to full scale.
#pragma once

#include <cstdint>

namespace vorna {

class LevelMeter {
 public:
  void add(const float* left, const float* right, int frames);
  int64_t frames() const { return frames_; }
  double peakDb(int channel) const;                        // -infinity for silence
  double rmsDb(int channel) const;                         // a full-scale sine reads -3.01
  int64_t clippedSamples() const { return clipped_; }      // |x| above 1
  int64_t nonFiniteSamples() const { return nonFinite_; }  // NaN or infinity

 private:
  double peak_[2] = {0.0, 0.0};
  double sumSquares_[2] = {0.0, 0.0};
  int64_t frames_ = 0;
  int64_t clipped_ = 0;
  int64_t nonFinite_ = 0;
};

}  // namespace vorna
