// Compares a host's render of one note with the native build's render of the
// same note (both 32-bit float stereo WAV at 44.1 kHz; the left channel):
//   render_compare HOST.wav FROM_SECONDS NATIVE.wav HOLD_SECONDS
// The host's note is looked for from FROM_SECONDS on; both are measured from
// their first audible sample. Prints pitch, level over the held part and the
// fade in 250 ms steps over the first second; exits 1 when the pitch differs by
// more than a cent or the level by more than 1 dB, 2 when only the fade differs
// by more than 2 dB in a step. A native program (no Windows headers).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "signal.h"

using namespace vorna::wintest;

namespace {

// From the first sample above -80 dBFS at or after `from`; empty when silent.
std::vector<float> fromOnset(const std::vector<float>& x, double from) {
  for (size_t i = size_t(from * kRate); i < x.size(); ++i)
    if (std::fabs(x[i]) > 1e-4f) return std::vector<float>(x.begin() + long(i), x.end());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s HOST.wav FROM_SECONDS NATIVE.wav HOLD_SECONDS\n", argv[0]);
    return 3;
  }
  const std::vector<float> host = fromOnset(readFloatWavLeft(argv[1]), std::atof(argv[2]));
  const std::vector<float> native = fromOnset(readFloatWavLeft(argv[3]), 0.0);
  const double hold = std::atof(argv[4]);
  if (host.size() < size_t(kRate) || native.size() < size_t(kRate)) {
    std::printf("no note of a second in %s\n", host.size() < size_t(kRate) ? argv[1] : argv[3]);
    return 3;
  }
  const double hostPitch = pitchOf(host, 0.1), nativePitch = pitchOf(native, 0.1);
  const double cents = hostPitch > 0.0 && nativePitch > 0.0 ? 1200.0 * std::log2(hostPitch / nativePitch) : 1e9;
  const double hostLevel = dB(rmsOf(host, 0.0, hold)), nativeLevel = dB(rmsOf(native, 0.0, hold));
  std::printf("pitch %.2f Hz against %.2f Hz (%+.2f cents); level %.1f dB against %.1f dB\n", hostPitch,
              nativePitch, cents, hostLevel, nativeLevel);
  std::string fade = "fade", nativeFade = "against";
  double worstStep = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double a = dB(rmsOf(host, 0.25 * k, 0.25 * (k + 1))), b = dB(rmsOf(native, 0.25 * k, 0.25 * (k + 1)));
    char text[32];
    std::snprintf(text, sizeof text, " %.1f", a);
    fade += text;
    std::snprintf(text, sizeof text, " %.1f", b);
    nativeFade += text;
    worstStep = std::max(worstStep, std::fabs(a - b));
  }
  std::printf("%s %s dB per 250 ms\n", fade.c_str(), nativeFade.c_str());
  if (std::fabs(cents) > 1.0 || std::fabs(hostLevel - nativeLevel) > 1.0) return 1;
  return worstStep > 2.0 ? 2 : 0;
}
