// Loudness as a K-weighted meter reads it (ITU-R BS.1770): each channel through
// the K filter (a high shelf of about +4 dB above 1.5 kHz, then a high-pass
// near 38 Hz), mean square over 400 ms blocks overlapping by 75 %, channels
// summed, then gated: blocks below -70 LKFS are dropped, and of the rest those
// more than 10 LU below their mean.
#pragma once

#include <vector>

namespace vorna::audit {

// One biquad, direct form I, in double precision.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The two stages of the K filter designed for a sample rate (at 48 kHz they
// are the coefficients BS.1770 lists).
Biquad kShelf(double rate);
Biquad kHighPass(double rate);

// Integrated loudness in LKFS (= LUFS) of a stereo signal, each channel
// weighted 1; -inf (returned as -200) when every block is gated away.
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right, double rate);

}  // namespace vorna::audit
