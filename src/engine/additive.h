// The additive wave builder: sixteen partials (harmonic number, amplitude, phase in cycles) rendered into
// single-cycle tables of 8192 samples, one per distinct highest usable harmonic, with a note map that
// gives every key the table whose partials all stay below 22050 Hz.
#pragma once

#include <memory>

#include "engine/wave_set.h"

namespace vorna {

class AdditiveParam;

struct AdditivePartials {
  static constexpr int kPartials = 16;
  int harmonic[kPartials] = {};  // 0 = partial off
  float amplitude[kPartials] = {};
  float phase[kPartials] = {};  // cycles

  static AdditivePartials from(const AdditiveParam& param);
};

class AdditiveBuilder {
 public:
  static constexpr int kTableSamples = 8192;
  static constexpr int kMaxHarmonic = 100;

  // Fills n floats with one cycle of the partials whose harmonic number is neither 0 nor above h,
  // normalised to a peak of 1. Each partial runs backwards from its start phase:
  // a * sin(2 pi phase - 2 pi k j / n).
  static void render(const AdditivePartials& partials, float* buffer, int n, int h);
  static void render(const AdditiveParam& param, float* buffer, int n, int h);

  // Nothing when no partial with a harmonic number of 1 to 100 has a non-zero amplitude.
  static std::unique_ptr<WaveSet> buildWaveSet(const AdditivePartials& partials);
  static std::unique_ptr<WaveSet> buildWaveSet(const AdditiveParam& param);
};

}  // namespace vorna
