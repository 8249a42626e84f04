// Reverbs: two channel units of three branches (allpass diffuser, delay line,
// lowpass damper) coupled by a sign matrix; the channels feed each other through
// their previous outputs. Oktaverb reads its lines at double speed, an octave up.
#pragma once

#include "effects/delay_line.h"
#include "effects/effect.h"
#include "effects/first_order_allpass.h"
#include "effects/one_pole_lowpass.h"

namespace vorna {

class StereoReverb : public Effect {
 public:
  explicit StereoReverb(float rate) : StereoReverb(rate, false) {}
  int typeId() const override { return 40; }
  const char* name() const override { return "Stereo Reverb"; }
  void setParameter(int index, float value) override;
  void process(const float* inL, const float* inR, float* outL, float* outR, int frames) override;
  void reset() override;

  struct Unit {
    FirstOrderAllpass allpass[3];
    DelayLine lines[3];
    OnePoleLowpass lowpass[3];
    float diffuserGain = -0.445f;
  };
  const Unit& unit(int c) const { return units_[c]; }
  float lengthGain() const { return length_; }

 protected:
  StereoReverb(float rate, bool octave);

 private:
  bool linesValid() const;
  void runPlain(const float* inL, const float* inR, float* outL, float* outR, int frames);
  void runOctave(const float* inL, const float* inR, float* outL, float* outR, int frames);

  bool octave_;
  Unit units_[2];
  float length_ = 0.0f;
  float outLeft_ = 0.0f;
  float outRight_ = 0.0f;
};

class Oktaverb final : public StereoReverb {
 public:
  explicit Oktaverb(float rate) : StereoReverb(rate, true) {}
  int typeId() const override { return 45; }
  const char* name() const override { return "Stereo Oktaverb"; }
};

}  // namespace vorna
