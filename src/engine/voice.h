// Voice: plays one note with six operators, two filters and an unfiltered bus, two AM units, a
// global pitch envelope and the step sequencer. Everything it plays comes from its instance (the
// VoiceContext): engine values, the edited program's objects and the engine caches.
#pragma once

#include <cstdint>

#include "engine/am_unit.h"
#include "engine/envelope_generator.h"
#include "engine/filter.h"
#include "engine/operator.h"
#include "engine/voice_base.h"
#include "patch/engine_values.h"

namespace vorna {

// The per-sample state of a group of voices side by side: block k of each kind holds operator k
// (or its envelopes) of every voice of the group, lane j for the group's voice j.
struct VoiceGroupLanes {
  static constexpr int kWidth = 4;  // voices per group (SSE2 lanes)
  OperatorLanes operators[kNumOperators];
  EnvelopeLanes level[kNumOperators];
  EnvelopeLanes pitch[kNumOperators];
  EnvelopeLanes ws[kNumOperators];
  EnvelopeLanes globalPitch;
};

class Voice : public VoiceBase {
 public:
  explicit Voice(VoiceContext& owner);
  // A voice whose per-sample state lives in lane `lane` of a group; it renders alone through the
  // scalar form, or with its group through renderGroupSample.
  Voice(VoiceContext& owner, VoiceGroupLanes& group, int lane);
  ~Voice() override;

  void noteOn(uint8_t note, uint8_t velocity) override;
  void setBend(float factor) override { bendFactor = factor; }
  void setPressure(uint8_t value) override;
  void release() override;
  void kill() override;
  void renderSample() override;
  // The same sample in plain scalar arithmetic, operator by operator: the reference the vector
  // form must match bit for bit.
  void renderSampleReference();
  // One sample of the voices of a group whose lanes are set in `lanes` (bit j: voices[j], which
  // must have been made in lane j of `group`), every lane exactly as renderSampleReference.
  static void renderGroupSample(Voice* const voices[VoiceGroupLanes::kWidth], VoiceGroupLanes& group,
                                int lanes);
  void controlUpdate() override;
  void renderBlock(float* left, float* right, int frames) override;
  void reset() override;
  void bindAmUnit(int unit) override;

  // Per-sample state of the operators and of the envelopes stepped every sample, lane k for operator
  // k: the voice runs the six operators side by side. Declared before the parts that refer to them.
  OperatorLanes operatorLanes;
  EnvelopeLanes levelLanes;  // level envelopes; lane 6 is the global pitch envelope
  EnvelopeLanes pitchLanes;
  EnvelopeLanes wsLanes;

  Operator operators[kNumOperators];
  Filter filter[2];  // "Off" (inactive) when the mode makes no filter
  EnvelopeGenerator filterEnvelope[2];
  AmUnit amUnit[2];
  EnvelopeGenerator globalPitchEnvelope;
  float filterLeftGain[2] = {};
  float filterRightGain[2] = {};
  float pressureCutoffFactor[2] = {1.0f, 1.0f};
  float pressureResonanceFactor[2] = {1.0f, 1.0f};
  float vibratoPressureAmount = 0.0f;
  float randomPitchValue = 0.0f;
  float bendFactor = 1.0f;
  int32_t stepIndex = 0;
  int32_t stepNoteCountdown = 0;
  int32_t stepCountdown = 0;

 private:
  Voice(VoiceContext& owner, VoiceGroupLanes* group, int lane);
  void runSequencer();
  // Segment changes of the lanes in `bits` after a tick of a lane group.
  static void finishSegments(EnvelopeGenerator* const* generators, int bits);

  EnvelopeGenerator* levelGenerators_[EnvelopeLanes::kLanes] = {};
  EnvelopeGenerator* pitchGenerators_[EnvelopeLanes::kLanes] = {};
  EnvelopeGenerator* wsGenerators_[EnvelopeLanes::kLanes] = {};

  const EngineValues& ev_;
  EngineCaches& caches_;
  const Program& program_;
  const float* tuning_;
  bool vectorForm_;  // false when the instruction set is capped to the scalar form
};

// A voice that renders through the scalar reference form (the tests' oracle).
class ReferenceVoice final : public Voice {
 public:
  using Voice::Voice;
  void renderSample() override { renderSampleReference(); }
};

}  // namespace vorna
