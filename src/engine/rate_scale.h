// How a voice follows the host's sample rate. A program's times and cutoffs are written for
// 44.1 kHz: envelope durations in seconds counted as 44100 ticks, filter corners as fractions of
// 11025 Hz. These constants, made once per instance when its rate is set, make the same program
// sound the same at any rate; at 44.1 kHz every one of them is the reference value itself, so the
// arithmetic there is unchanged to the bit.
#pragma once

namespace vorna {

struct RateScale {
  static constexpr double kReferenceRate = 44100.0;
  static constexpr float kMinimumSegmentTicks = 50.0f;  // at the reference rate
  static constexpr int kFadeTicks = 1000;               // a stolen voice's fade at the reference rate

  RateScale() = default;
  explicit RateScale(double sampleRate);

  // Host samples (or control updates, for the filter envelopes) per reference tick.
  float ticksPerReferenceTick = 1.0f;
  // The shortest envelope segment, in ticks: 50 reference ticks (about 1.1 ms).
  float minimumSegmentTicks = kMinimumSegmentTicks;
  // Length of a stolen voice's fade, in ticks: 1000 reference ticks (about 23 ms).
  int fadeTicks = kFadeTicks;
  // The filter's frequency constant: cutoff 1 maps to 11025 Hz, pi/8 at 44.1 kHz.
  float filterConstant = static_cast<float>(kReferenceRate * 8.904741081603722e-6);
  // The highest frequency coefficient: 0.5 at 44.1 kHz and below (a corner of about 7.09 kHz
  // there); above it the coefficient of that same corner, so the filter keeps its top.
  float filterCoefficientLimit = 0.5f;
  // The cubic limiter's strength per sub-step, scaled so that it pulls the resonance back at the
  // same speed in seconds at any rate.
  float limiterScale = 1.0f;
};

}  // namespace vorna
