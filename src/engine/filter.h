// The voice filter: a state-variable filter run in two sub-steps per sample, with a cubic limiter on
// its band state, in twelve modes (low-pass, high-pass, band-pass, notch; one to three stages).
#pragma once

#include <limits>

#include "engine/rate_scale.h"

namespace vorna {

enum class FilterOutput { low, high, band, notch };

// One filter mode: the code a program's mode object holds, the name the editor shows, the output
// taken and the number of cascaded stages (12 dB per octave each). Code 0 is "Off" (no filter).
struct FilterMode {
  int code;
  const char* name;
  FilterOutput output;
  int stages;
};

constexpr int kFilterModeCount = 13;  // codes 0 ("Off") to 12

// The mode of a code, or the "Off" mode for any code outside 1 to 12.
const FilterMode& filterMode(int code);
// True for the codes 1 to 12, which make a filter.
bool isFilterMode(int code);
// The editor's mode menu: Off, then low-pass, high-pass, band-pass and notch, each 12, 24, 36 dB.
// filterMenuCode gives the code of menu position 0 to 12 (0 outside); filterMenuPosition the
// position of a code (-1 for a code that is not in the menu).
int filterMenuCode(int position);
int filterMenuPosition(int code);

// A plain value type: a voice holds its filters by value and assigns Filter(mode) at note-on. A
// default-constructed filter (or one made from a code outside 1 to 12) is "Off": active() is false
// and process() returns 0. A new filter has every coefficient and state value 0.
class Filter {
 public:
  struct Stage {
    float low = 0.0f;
    float band = 0.0f;
    float high = 0.0f;
    float notch = 0.0f;
  };

  Filter() = default;
  explicit Filter(int mode);

  bool active() const { return mode_ != 0; }
  int mode() const { return mode_; }

  // Once per control interval. Cutoff is linear in frequency (1 is 11025 Hz at every rate, up to
  // the filter's top of about 7.09 kHz); resonance 0 is no peak, 1 is self-oscillation held by the
  // limiter. `rate` holds the constants of the instance's sample rate.
  void setParameters(float cutoff, float resonance, const RateScale& rate = RateScale());
  void clearState();
  void flushDenormals();
  float process(float input) { return process_(*this, input); }

  // Coefficients and state as plain values, so that the filters of several voices in one mode can
  // run side by side: the voice group kernel reads them and writes the state back in place.
  struct Lane {
    float f = 0.0f;  // frequency coefficient, 0 to 0.5 (less above 44.1 kHz)
    float q = 0.0f;  // damping, at most 2
    float d = 0.0f;  // cubic limiter coefficient
    // The band state's bound at each sub-step, sqrt(2 / D): beyond it the cubic limiter overshoots
    // and the state runs away to infinity (a loud input near the cutoff gets there within a few
    // samples).
    float bandLimit = std::numeric_limits<float>::infinity();
    float previousInput = 0.0f;
    Stage stages[3];
  };
  const Lane& lane() const { return lane_; }
  Lane& lane() { return lane_; }

  float f() const { return lane_.f; }
  float q() const { return lane_.q; }
  float d() const { return lane_.d; }
  float bandLimit() const { return lane_.bandLimit; }
  const Stage& stage(int j) const { return lane_.stages[j]; }

 private:
  using ProcessFn = float (*)(Filter&, float);
  template <FilterOutput output, int stages>
  static float run(Filter& filter, float input);
  static float silent(Filter&, float) { return 0.0f; }
  static ProcessFn processFor(int mode);

  template <FilterOutput output>
  static float tap(const Stage& s);
  void subStep(Stage& s, float u);

  Lane lane_;
  // What the coefficients were last worked out from: the same again leaves them as they are.
  float lastCutoff_ = std::numeric_limits<float>::quiet_NaN();
  float lastResonance_ = 0.0f;
  RateScale lastRate_;
  int mode_ = 0;
  ProcessFn process_ = &Filter::silent;
};

}  // namespace vorna
