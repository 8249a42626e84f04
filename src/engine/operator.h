// Operator: a wavetable oscillator of a voice. Reads a WaveTable of 16-bit samples at a phase that
// advances by a per-note increment, with phase modulation from the voice's FM matrix, linear
// interpolation, an optional waveshaper and a level envelope.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/envelope_generator.h"
#include "engine/rate_scale.h"

namespace vorna {

class Program;
class EngineCaches;
struct EngineValues;

// What an operator reads when its voice starts a note.
struct NoteSetup {
  const Program* program = nullptr;
  EngineCaches* caches = nullptr;
  const EngineValues* values = nullptr;
  const float* tuning = nullptr;  // 128 key frequencies in Hz
  float halfSamplePeriod = 0.5f / 44100.0f;
  RateScale rate;  // envelope ticks of the instance's sample rate
  float tempoFactor = 1.0f;  // 120 / tempo
  int note = 0;
  int velocity = 0;
  float randomPitch = 0.0f;  // the voice's random pitch value, -2 to 2
};

// The per-sample state of a voice's six operators, one lane each (two lanes spare), so that the
// voice can run them together. Operator k's fields refer to lane k.
struct alignas(16) OperatorLanes {
  static constexpr int kLanes = kVoiceLanes;
  float phase[kLanes] = {};
  float fmInput[kLanes] = {};
  float phaseIncrement[kLanes] = {};
  float glideFactor[kLanes] = {};
  float glideIncrement[kLanes] = {};
  float outputValue[kLanes] = {};
  float tableEnd[kLanes] = {};
  float loopLength[kLanes] = {};
  float fmInputScale[kLanes] = {};
  float wsAmount[kLanes] = {};
  int32_t glideCount[kLanes] = {};
  const int16_t* waveData[kLanes];
  bool enabled[kLanes] = {};

  // What a lane reads before it has a wave: one pair of silent samples.
  static const int16_t kSilence[2];
  OperatorLanes() {
    for (auto& data : waveData) data = kSilence;
  }
};

class Operator {
 public:
  // Operator `lane` of a voice, its state in that lane of `lanes`.
  Operator(OperatorLanes& lanes, int lane)
      : tableEnd(lanes.tableEnd[lane]),
        loopLength(lanes.loopLength[lane]),
        waveData(lanes.waveData[lane]),
        fmInputScale(lanes.fmInputScale[lane]),
        wsAmount(lanes.wsAmount[lane]),
        phase(lanes.phase[lane]),
        fmInput(lanes.fmInput[lane]),
        phaseIncrement(lanes.phaseIncrement[lane]),
        outputValue(lanes.outputValue[lane]),
        enabled(lanes.enabled[lane]),
        glideFactor(lanes.glideFactor[lane]),
        glideIncrement(lanes.glideIncrement[lane]),
        glideCount(lanes.glideCount[lane]) {}
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;

  // Starts operator k for a note: wave, table, FM scale, start phase, increment, glide, envelopes.
  // Leaves it disabled when its shape is off or muted or it has no wave.
  void noteOn(const NoteSetup& setup, int k);

  // One sample at pitch factor p (global pitch, vibrato and bend).
  float renderSample(float p) {
    if (!enabled) return 0.0f;
    const float level = levelEnvelope.step();
    if (!levelEnvelope.isRunning()) {
      enabled = false;
      return 0.0f;
    }
    const float e = pitchEnvelope.step();
    if (glideCount != 0) {
      glideFactor += glideIncrement;
      --glideCount;
    }
    phase = phase + glideFactor * phaseIncrement * e * p;
    float q = wrapRead(phase + fmInput);
    phase = wrapPhase(phase);
    float s = read(q);
    if (const float* table = *shaperSlot) s = waveshape(s, table);
    const float out = s * level;
    outputValue = out;
    return out;
  }

  // Read position into [0, L): forward by L while negative, back by the loop length from L on.
  float wrapRead(float q) const {
    if (!(q > -kWrapSpan * tableEnd && q < kWrapSpan * tableEnd)) return wrapFar(q);
    while (q < 0.0f) q += tableEnd;
    while (q >= tableEnd) q -= loopLength;
    return q;
  }
  float wrapPhase(float p) const {
    if (!(p < kWrapSpan * tableEnd)) return wrapFar(p);
    while (p >= tableEnd) p -= loopLength;
    return p;
  }
  // Interpolated table value at a wrapped position, -0.5 to 0.5: phase unit i covers samples 2i and
  // 2i + 1, i is q - 0.5 rounded half to even.
  float read(float q) const {
    const float i = std::nearbyint(q - 0.5f);
    const float f = q - i;
    const int32_t n = 2 * (int32_t)i;
    const float a = waveData[n], b = waveData[n + 1];
    return (a + f * (b - a)) * (1.0f / 65536.0f);
  }
  // Blends the sample towards the shaper curve by amount x envelope.
  float waveshape(float s, const float* table) {
    const float e = wsEnvelope.step();
    const float x = (s + 0.5f) * 255.0f;
    int i = (int)std::nearbyint(x - 0.5f);
    i = i < 0 ? 0 : (i > 254 ? 254 : i);
    const float f = x - (float)i;
    const float w = table[i] + f * (table[i + 1] - table[i]);
    return s + wsAmount * e * (w - 0.5f - s);
  }

  float& tableEnd;    // L, phase units
  float& loopLength;  // phase units stepped back at L
  const int16_t*& waveData;
  float fmBaseScale = 0.0f;
  float& fmInputScale;
  float tablePhaseOffset = 0.0f;
  float cycleFactor = 0.0f;
  const float* const* shaperSlot = &kNoShaper;
  float& wsAmount;
  float& phase;
  float& fmInput;
  float& phaseIncrement;
  float& outputValue;
  bool& enabled;
  EnvelopeGenerator levelEnvelope;
  EnvelopeGenerator wsEnvelope;
  EnvelopeGenerator pitchEnvelope;
  float& glideFactor;
  float& glideIncrement;
  int32_t& glideCount;

  // Random detune factor for random pitch value r and up ratio R (down ratio 1/R).
  static float detuneFactor(float r, float up, float down) {
    return r <= 1.0f ? 1.0f + (down - 1.0f) * r : 1.0f + (up - 1.0f) * (r - 1.0f);
  }

  // Beyond this many table lengths (or for a value that is not a number) a position is wrapped in
  // one step instead of by repeated subtraction, so nothing can loop for long or read outside.
  static constexpr float kWrapSpan = 64.0f;
  float wrapFar(float q) const;

 private:
  static constexpr const float* kNoShaper = nullptr;
};

}  // namespace vorna
