#include "effects/quad_phaser.h"

#include <cmath>

#include "common/math_constants.h"

namespace vorna {

namespace {

const char* const kNames[Effect::kParameterCount] = {"Speed", "Depth", "Feedback", "", "", ""};

}  // namespace

QuadPhaser::QuadPhaser(float rate) : Effect(rate, kNames) {
  setParameter(0, 0.5f);
  setParameter(1, 0.25f);
  setParameter(2, 0.5f);
}

void QuadPhaser::setParameter(int index, float value) {
  Effect::setParameter(index, value);
  const float v = parameter(index);
  switch (index) {
    case 0:  // 0.01 to 1 Hz
      osc_.setIncrement(2.0f * std::sin((0.99f * v + 0.01f) * kPiFloat / rate_));
      break;
    case 1:
      ch_[0].depth = v;
      ch_[1].depth = v;
      break;
    case 2:
      ch_[0].feedback = 0.8f * v;
      ch_[1].feedback = 0.8f * v;
      break;
    default: break;
  }
}

float QuadPhaser::chain(Channel& ch, float x, float c) {
  float u = ch.feedback * ch.stages[kStages - 1].y1 + x + 1e-24f;
  for (Stage& s : ch.stages) {
    const float y = (u - s.y1) * c + s.x1;
    s.x1 = u;
    s.y1 = y;
    u = y;
  }
  return u;
}

void QuadPhaser::process(const float* inL, const float* inR, float* outL, float* outR, int frames) {
  Channel& l = ch_[0];
  Channel& r = ch_[1];
  for (int n = 0; n < frames; ++n) {
    const float xL = inL[n];
    const float xR = inR[n];
    osc_.step();
    // Stage coefficients between -0.9 and -0.5.
    const float cL = -0.5f - 0.4f * std::fabs(osc_.a());
    const float cR = -0.5f - 0.4f * std::fabs(osc_.b());
    const float yL = chain(l, xL, cL);
    const float yR = chain(r, xR, cR);
    // The dry signal stays at full level; the phased copy is added.
    outL[n] = xL + mix_ * l.depth * yL;
    outR[n] = xR + mix_ * r.depth * yR;
  }
  osc_.renormalise();
}

void QuadPhaser::reset() {
  for (Channel& ch : ch_) {
    for (Stage& s : ch.stages) s = Stage();
  }
}

void QuadPhaser::restart() {
  reset();
  osc_.reset();
}

}  // namespace vorna
