// Voice: plays one note with six operators, two filters and an unfiltered bus, two AM units, a
// global pitch envelope and the step sequencer. Everything it plays comes from its instance (the
// VoiceContext): engine values, the edited program's objects and the engine caches.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/am_unit.h"
#include "engine/envelope_generator.h"
#include "engine/filter.h"
#include "engine/instruction_set.h"
#include "engine/operator.h"
#include "engine/voice_base.h"
#include "patch/engine_values.h"

namespace vorna {

// The per-sample state of up to eight voices side by side: block k of each kind holds operator k
// (or its envelopes) of every voice, lane j for voice j. The SSE2 kernel renders lanes 0-3 and
// 4-7 as two groups of four, the AVX2 kernel all eight at once. A run leaves each lane's output in
// its row of outLeft and outRight, and the samples it rendered in runEnd (fewer than the run when
// the voice finished in it).
struct VoiceGroupLanes {
  static constexpr int kLanes = kVoiceLanes;
  static constexpr int kRun = 64;  // longest run, samples: the control interval
  OperatorLanes operators[kNumOperators];
  EnvelopeLanes level[kNumOperators];
  EnvelopeLanes pitch[kNumOperators];
  EnvelopeLanes ws[kNumOperators];
  EnvelopeLanes globalPitch;
  alignas(32) float outLeft[kLanes][kRun];
  alignas(32) float outRight[kLanes][kRun];
  int32_t runEnd[kLanes] = {};
};

class Voice : public VoiceBase {
 public:
  // A voice with a group storage of its own, in lane 0.
  explicit Voice(VoiceContext& owner);
  // A voice whose per-sample state lives in lane `lane` of a group's storage.
  Voice(VoiceContext& owner, VoiceGroupLanes& group, int lane);
  ~Voice() override;

  void noteOn(uint8_t note, uint8_t velocity) override;
  void setBend(float factor) override { bendFactor = factor; }
  void setPressure(uint8_t value) override;
  void setTimbre(float value) override;
  void release() override;
  void kill() override;
  // One sample alone, in the plain scalar form.
  void renderSample() override { renderSampleReference(); }
  // The plain scalar form, operator by operator: the reference every vector form matches bit for bit.
  void renderSampleReference();
  // The same without the step sequencer, for runs in which the sequencer does not act.
  void renderSampleBody();
  // Renders the voices of one group storage over n samples (at most VoiceGroupLanes::kRun) with no
  // event inside but the voices' control updates, each done at its sample: bit j of `lanes` is
  // voices[j] in lane j. Each lane's output goes to its row of the storage's outLeft and outRight.
  // `set` picks the kernel (8 lanes with AVX2, 4 with SSE2, else the scalar form).
  static void renderGroupRun(Voice* const voices[VoiceGroupLanes::kLanes], VoiceGroupLanes& group, int lanes,
                             int n, InstructionSet set);
  // Samples before the step sequencer acts for this voice (starts a step, or ends a step note);
  // a large number when it will not.
  int samplesBeforeSequencerStep() const;
  // The sequencer's countdowns over n samples in which it does not act.
  void advanceSequencer(int n);
  VoiceGroupLanes& group() const { return *group_; }
  int lane() const { return lane_; }
  void controlUpdate() override;
  void renderBlock(float* left, float* right, int frames) override;
  void reset() override;
  void bindAmUnit(int unit) override;

  // Where the per-sample state lives: a group's storage, or the voice's own.
  std::unique_ptr<VoiceGroupLanes> ownGroup_;
  VoiceGroupLanes* group_;
  int lane_;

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
  // The note's timbre where the program routes it: factors of the cutoff and the FM input, 1 when
  // neutral or unrouted.
  float timbreCutoffFactor = 1.0f;
  float timbreFmFactor = 1.0f;
  uint8_t pressure = 0;
  int32_t stepIndex = 0;
  int32_t stepNoteCountdown = 0;
  int32_t stepCountdown = 0;

 private:
  template <class>
  friend struct GroupKernel;
  Voice(VoiceContext& owner, VoiceGroupLanes* group, int lane);
  void runSequencer();
  // What the group kernels leave to the scalar code of a lane.
  static void segmentsDone(Voice* const* voices, LaneEnvelope kind, int k, int bits);
  static void wrapReadLanes(Voice* const* voices, int k, int bits, const float* q, float* read);
  static void wrapPhaseLanes(Voice* const* voices, int k, int bits, const float* phase, float* phaseOut);
  // AM units, filters and mix of one sample from the buses; answers true when the voice finished.
  bool finishSample(float bus1, float bus2, float raw, int running);
  // The sources of the two AM units as numbers (AmSource: 0-5 an operator's output, or a unit's
  // output or a constant); false if one is none of these.
  bool amSources(int source[2][3]) const {
    for (int u = 0; u < 2; ++u)
      for (int slot = 0; slot < 3; ++slot) source[u][slot] = amSource_[u][slot];
    return amSourcesKnown_;
  }
  bool findAmSources(int source[2][3]) const;
  int amSource_[2][3] = {{kAmOne, kAmOne, kAmOne}, {kAmOne, kAmOne, kAmOne}};
  bool amSourcesKnown_ = true;
  // Filter `f` of the voices in `bits` as plain values, lane j of each field; and back.
  // Filter `f` of the voices in `bits` one by one, input lane j from bus[j].
  static void filterLanes(Voice* const* voices, int bits, int f, const float* bus, float* y);

  const EngineValues& ev_;
  EngineCaches& caches_;
  const Program& program_;
  const float* tuning_;
};

}  // namespace vorna
