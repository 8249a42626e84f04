// The factory bank audit: renders every program of the built bank through the
// plug-in's VST 2 interface at fixed notes, velocities and chords, measures it
// as a sound designer does and checks the figures against the bank's limits.
//
// A program whose character needs an exception says so in its comment, as a
// tag the audit reads from the bank: "[fixed velocity]" (an organ, a drone:
// velocity changes neither level nor brightness) or "[inharmonic]" (bells,
// drums, noise, ring modulation: no harmonic series to measure against) or
// "[pulsed]" (a level that pulses or gates in time: each partial carries the
// pulse's sidebands, so the off-harmonic limit does not apply).
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace vorna::audit {

// Stereo render at `rate` Hz.
struct Take {
  std::vector<float> left, right;
  double rate = 44100.0;
  size_t frames() const { return left.size(); }
};

struct Figures {
  int program = 0;
  std::string name;
  bool fixedVelocity = false, inharmonic = false, pulsed = false;

  double loudness = 0;         // LUFS of the reference phrase
  double loudnessOffset = 0;   // LU from the bank's median
  double chordPeak = 0;        // dBFS, 8-note chord at velocity 127
  double notePeak = 0;         // dBFS, key 60 at velocity 100
  double velocityLevel = 0;    // dB, velocity 120 over 30
  double velocityBright = 0;   // spectral centroid, velocity 120 over 30 (ratio)
  double balance = 0;          // dB, left over right on a held note
  double correlation = 0;      // left/right on a held note
  double monoLoss = 0;         // dB lost summed to mono
  double dc = 0;               // dBFS, largest of any channel and take
  double offHarmonic84 = 0;    // dB of the total off the harmonic series, key 84 (the voice)
  double offHarmonic96 = 0;    // the same at key 96
  double offHarmonic108 = 0;   // and at key 108, the top of the 88 keys
  double offHarmonic96Fx = 0;  // key 96 through the effects
  double nyquistBurst = -200;  // dBFS, loudest burst at the Nyquist frequency (-200: none)
  double releaseTail = 0;      // seconds from note-off to silence (-80 dBFS)

  std::vector<std::string> failures;  // empty: within every limit
  Take phrase;                        // kept for the contact sheet
};

struct Limits {
  double loudnessSpan = 3.0;    // LU either side of the median
  double chordPeak = -1.0;      // dBFS, at most
  double notePeak = -18.0;      // dBFS, at least
  double velocityLevel = 6.0;   // dB, at least, or
  double velocityBright = 1.2;  // centroid ratio, at least
  double balance = 2.0;         // dB either way
  double correlation = 0.0;     // at least
  double offHarmonic = -60.0;   // dB, at most (keys 96 and 108)
  double nyquist = -70.0;       // dBFS: a burst louder than this fails
  double dc = -70.0;            // dBFS, below
  double releaseTail = 6.0;     // seconds, at most
};

struct Options {
  bool dry = false;          // every take with the effects bypassed (to tell the voice from its effects)
  double rate = 44100.0;     // the host's sample rate for every take
  bool topKeysOnly = false;  // only the top keys' takes and their limits (off the harmonic series)
};

// Audits programs (all 64 when empty) of the bundle's bank, with the module
// in bundleDir. Throws std::runtime_error when the plug-in cannot be loaded.
std::vector<Figures> auditBank(const std::string& bundleDir, const std::vector<int>& programs = {},
                               const Limits& limits = {}, const Options& options = {});

// The figures as a Markdown table, failing figures marked with a '!'.
std::string tableOf(const std::vector<Figures>& bank);

// Spectrograms of the reference phrases in one PNG; false when it cannot be written
// (or the build has no Cairo).
bool writeContactSheet(const std::vector<Figures>& bank, const std::string& path);

// Measures, exposed for their tests.
double integratedLoudnessOf(const Take& take);
double offHarmonicDb(const std::vector<float>& mono, double fundamental, double rate = 44100.0);
double nyquistBurstDb(const Take& take);
double hannMean(const std::vector<float>& x, size_t from, size_t to);

}  // namespace vorna::audit
