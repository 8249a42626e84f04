/*
 * Moves a stereo signal from side to side by raising the left gain while the right one falls,
 * following a slow oscillator. setParameter sets its speed and depth, and process applies them.
 */
#include "effects/auto_pan.h"

#include <cmath>

#include "common/math_constants.h"

namespace vorna {

namespace {

const char* const kNames[Effect::kParameterCount] = {"Frequency", "Depth", "", "", "", ""};

}  // namespace

AutoPan::AutoPan(float rate) : Effect(rate, kNames) {
  setParameter(0, 0.5f);
  setParameter(1, 1.0f);
}

void AutoPan::setParameter(int index, float value) {
  Effect::setParameter(index, value);
  const float v = parameter(index);
  switch (index) {
    case 0:  // oscillator 0.075 to 1.575 Hz
      // At 0.5 this is 1.5 * 0.55 = 0.825 Hz.
      osc_.setIncrement(2.0f * std::sin((v + 0.05f) * 3.0f * kPiFloat / (2.0f * rate_)));
      break;
    case 1: depth_ = v; break;
    default: break;
  }
}

void AutoPan::process(const float* inL, const float* inR, float* outL, float* outR, int frames) {
  // The mix sets both the swing and the left channel's floor.
  const float g = depth_ * mix_;
  for (int n = 0; n < frames; ++n) {
    const float xL = inL[n];
    const float xR = inR[n];
    osc_.step();
    // Squaring keeps q between 0 and about g, with two swings per oscillator cycle.
    const float q = osc_.b() * osc_.b() * g;
    outL[n] = (q + 1.0f - mix_) * xL;
    outR[n] = (1.0f - q) * xR;
  }
  osc_.renormalise();
}

}  // namespace vorna
