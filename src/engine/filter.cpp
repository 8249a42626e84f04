#include "engine/filter.h"

#include <algorithm>
#include <cmath>

namespace vorna {

namespace {

constexpr FilterMode kModes[kFilterModeCount] = {
    {0, "Off", FilterOutput::low, 0},
    {1, "Lowpass -12dB/Oct", FilterOutput::low, 1},
    {2, "Lowpass -24dB/Oct", FilterOutput::low, 2},
    {3, "Hipass -12dB/Oct", FilterOutput::high, 1},
    {4, "Hipass -24dB/Oct", FilterOutput::high, 2},
    {5, "Bandpass -12dB/Oct", FilterOutput::band, 1},
    {6, "Bandpass -24dB/Oct", FilterOutput::band, 2},
    {7, "Notch -12dB/Oct", FilterOutput::notch, 1},
    {8, "Notch -24dB/Oct", FilterOutput::notch, 2},
    {9, "Lowpass -36dB/Oct", FilterOutput::low, 3},
    {10, "Hipass -36dB/Oct", FilterOutput::high, 3},
    {11, "Bandpass -36dB/Oct", FilterOutput::band, 3},
    {12, "Notch -36dB/Oct", FilterOutput::notch, 3},
};

// Mode code at each position of the editor's menu.
constexpr int kMenuCodes[kFilterModeCount] = {0, 1, 2, 9, 3, 4, 10, 5, 6, 11, 7, 8, 12};

inline float flushed(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? 0.0f : v; }

}  // namespace

const FilterMode& filterMode(int code) { return isFilterMode(code) ? kModes[code] : kModes[0]; }

bool isFilterMode(int code) { return code >= 1 && code <= 12; }

int filterMenuCode(int position) {
  return position >= 0 && position < kFilterModeCount ? kMenuCodes[position] : 0;
}

int filterMenuPosition(int code) {
  for (int p = 0; p < kFilterModeCount; ++p) {
    if (kMenuCodes[p] == code) return p;
  }
  return -1;
}

Filter::Filter(int mode) : mode_(isFilterMode(mode) ? mode : 0), process_(processFor(mode_)) {}

void Filter::setParameters(float cutoff, float resonance, const RateScale& rate) {
  if (cutoff == lastCutoff_ && resonance == lastResonance_ &&
      rate.filterConstant == lastRate_.filterConstant &&
      rate.filterCoefficientLimit == lastRate_.filterCoefficientLimit &&
      rate.limiterScale == lastRate_.limiterScale)
    return;
  lastCutoff_ = cutoff;
  lastResonance_ = resonance;
  lastRate_ = rate;
  const float x = (cutoff * 0.999f + 0.001f) * rate.filterConstant;
  const float limit = rate.filterCoefficientLimit;
  float f = 2.0f * std::sin(x);
  if (f > limit) f = limit;
  if (!(f >= 0.0f)) f = limit;  // negative, or not a number
  const float q0 = 2.0f / f - f * 0.5f;
  const float qMax = q0 <= 2.0f ? q0 : 2.0f;
  float q = 2.0f * (1.0f - std::pow(resonance, 0.25f));
  if (q > qMax || std::isnan(q)) q = qMax;
  lane_.f = f;
  lane_.q = q;
  lane_.d = (resonance + 2.0f) * 0.1f * rate.limiterScale;
  lane_.bandLimit = lane_.d > 0.0f ? std::sqrt(2.0f / lane_.d) : std::numeric_limits<float>::infinity();
}

void Filter::clearState() {
  for (Stage& s : lane_.stages) s = Stage();
}

void Filter::flushDenormals() {
  // The stages the mode does not use stay 0.
  const int stages = filterMode(mode_).stages;
  for (int j = 0; j < stages; ++j) {
    Stage& s = lane_.stages[j];
    s.low = flushed(s.low);
    s.band = flushed(s.band);
    s.high = flushed(s.high);
    s.notch = flushed(s.notch);
  }
}

inline void Filter::subStep(Stage& s, float u) {
  // Held where the limiter still pulls the state back (never reached at ordinary levels).
  const float b0 = std::min(std::max(s.band, -lane_.bandLimit), lane_.bandLimit);
  s.notch = u - lane_.q * b0;
  s.low = s.low + lane_.f * b0;
  s.high = s.notch - s.low;
  s.band = b0 + lane_.f * s.high - lane_.d * (b0 * b0 * b0);
}

template <FilterOutput output>
inline float Filter::tap(const Stage& s) {
  switch (output) {
    case FilterOutput::low: return s.low;
    case FilterOutput::high: return s.high;
    case FilterOutput::band: return s.band;
    default: return s.notch;
  }
}

template <FilterOutput output, int stages>
float Filter::run(Filter& filter, float input) {
  float u1 = (input + filter.lane_.previousInput) * 0.5f;
  float u2 = input;
  filter.lane_.previousInput = input;
  float y = 0.0f;
  for (int j = 0; j < stages; ++j) {
    Stage& s = filter.lane_.stages[j];
    filter.subStep(s, u1);
    const float first = tap<output>(s);
    filter.subStep(s, u2);
    const float second = tap<output>(s);
    y = (first + second) * 0.5f;
    u1 = y;
    u2 = y;
  }
  return y;
}

Filter::ProcessFn Filter::processFor(int mode) {
  switch (mode) {
    case 1: return &run<FilterOutput::low, 1>;
    case 2: return &run<FilterOutput::low, 2>;
    case 3: return &run<FilterOutput::high, 1>;
    case 4: return &run<FilterOutput::high, 2>;
    case 5: return &run<FilterOutput::band, 1>;
    case 6: return &run<FilterOutput::band, 2>;
    case 7: return &run<FilterOutput::notch, 1>;
    case 8: return &run<FilterOutput::notch, 2>;
    case 9: return &run<FilterOutput::low, 3>;
    case 10: return &run<FilterOutput::high, 3>;
    case 11: return &run<FilterOutput::band, 3>;
    case 12: return &run<FilterOutput::notch, 3>;
    default: return &Filter::silent;
  }
}

}  // namespace vorna
