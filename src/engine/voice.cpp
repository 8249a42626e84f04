#include "engine/voice.h"

#include <algorithm>

#include "engine/engine_caches.h"
#include "engine/random.h"
#include "patch/envelope.h"
#include "patch/int_param.h"
#include "patch/program.h"

namespace vorna {

namespace {

// Host parameters the voice reads as stored values at every control update.
constexpr int kCutoffParam = 111;     // "Flt1 Cutoff", "Flt2 Cutoff"
constexpr int kResonanceParam = 113;  // "Flt1 Rez", "Flt2 Rez"
constexpr int kEnvModParam = 115;     // "Flt1 EnvMod", "Flt2 EnvMod"

// 2^(1/6) - 1: the global pitch envelope's full range is two semitones either way.
constexpr float kGlobalPitchRange = 0.12246203f;

}  // namespace

Voice::Voice(VoiceContext& owner)
    : VoiceBase(owner),
      ev_(owner.engineValues()),
      caches_(owner.engineCaches()),
      program_(owner.editedProgram()),
      tuning_(owner.tuningTable()) {}

Voice::~Voice() = default;

void Voice::noteOn(uint8_t note, uint8_t velocity) {
  // 1-2
  VoiceBase::noteOn(note, velocity);
  setBend(owner_.bendFactor());
  // 3
  const float tempo = owner_.tempo();
  const float tempoFactor = tempo > 0.0f ? 120.0f / tempo : 1.0f;
  // 4
  randomPitchValue = 2.0f * ((float)nextRandom() - 32768.0f) / 32768.0f;

  // 5
  NoteSetup setup;
  setup.program = &program_;
  setup.caches = &caches_;
  setup.values = &ev_;
  setup.tuning = tuning_;
  setup.halfSamplePeriod = owner_.halfSamplePeriod();
  setup.tempoFactor = tempoFactor;
  setup.note = note & 127;
  setup.velocity = velocity & 127;
  setup.randomPitch = randomPitchValue;
  for (int k = 0; k < kNumOperators; ++k) operators[k].noteOn(setup, k);

  // 6. Filters, their envelopes and output gains
  const int n = setup.note, v = setup.velocity;
  for (int f = 0; f < 2; ++f) {
    const int mode = program_.objectAs<IntParam>(obj::kFilterMode + f).value();
    filter[f] = isFilterMode(mode) ? Filter(mode) : Filter();
    if (filter[f].active()) {
      const auto& env = program_.objectAs<LoopEnvelope>(obj::kFltEnv + f);
      filterEnvelope[f].start(
          caches_.curve(obj::kFltVsCutoff + f)[v] * caches_.curve(obj::kFltKsCutoff + f)[n],
          1.0f / (float)owner_.controlInterval(),
          caches_.curve(obj::kFltVsTime + f)[v] * caches_.curve(obj::kFltKsTime + f)[n] *
              EnvelopeGenerator::tempoScale(env, tempoFactor),
          env, 50.0f);
    }
    const float ktPan = caches_.curve(obj::kFltKtPan + f)[n];
    const float vsPan = caches_.curve(obj::kFltVsPan + f)[v];
    filterLeftGain[f] = ktPan * vsPan;
    filterRightGain[f] = (1.0f - vsPan) * (1.0f - ktPan);
  }

  // 7
  bindAmUnit(1);
  bindAmUnit(2);
  // 8
  stepIndex = 0;
  stepCountdown = ev_.stepLength;
  // 9
  const float depth = 1.0f + kGlobalPitchRange * caches_.curve(obj::kGlobalPitchAmount)[n] *
                                 caches_.curve(obj::kVibratoVelAmount)[v];
  globalPitchEnvelope.start(1.0f, 1.0f, 1.0f, program_.objectAs<LoopEnvelope>(obj::kGlobalPitchEnv), 50.0f,
                            LevelMap::pitch, depth);
  // 10
  setPressure(owner_.channelPressure());
}

void Voice::bindAmUnit(int unit) {
  if (unit < 1 || unit > 2) return;
  const float* outputs[kNumOperators];
  for (int k = 0; k < kNumOperators; ++k) outputs[k] = &operators[k].outputValue;
  amUnit[unit - 1].bind(program_.objectAs<OperatorSetParam>(obj::kAm + unit - 1), outputs, &amUnit[0].output,
                        &amUnit[1].output);
}

void Voice::setPressure(uint8_t value) {
  const int p = value & 127;
  const int v = velocity & 127;
  for (int k = 0; k < kNumOperators; ++k) {
    Operator& op = operators[k];
    if (!op.enabled) continue;
    op.wsAmount = caches_.curve(obj::kAtWs + k)[p];
    op.fmInputScale = op.fmBaseScale * caches_.curve(obj::kAtFm + k)[p];
  }
  for (int f = 0; f < 2; ++f) {
    if (!filter[f].active()) continue;
    pressureCutoffFactor[f] = caches_.curve(obj::kFltAtCutoff + f)[p];
    pressureResonanceFactor[f] = caches_.curve(obj::kFltVsRez + f)[v] * caches_.curve(obj::kFltAtRez + f)[p];
  }
  vibratoPressureAmount = caches_.curve(obj::kVibratoAftAmount)[p];
}

void Voice::release() {
  started = true;
  for (Operator& op : operators) {
    if (!op.enabled) continue;
    op.levelEnvelope.exitLoop();
    op.wsEnvelope.exitLoop();
    op.pitchEnvelope.exitLoop();
  }
  for (int f = 0; f < 2; ++f)
    if (filter[f].active()) filterEnvelope[f].exitLoop();
  globalPitchEnvelope.exitLoop();
}

void Voice::kill() {
  started = false;
  for (Operator& op : operators) {
    op.levelEnvelope.fadeOut();
    op.wsEnvelope.fadeOut();
    op.pitchEnvelope.fadeOut();
  }
  for (int f = 0; f < 2; ++f)
    if (filter[f].active()) filterEnvelope[f].fadeOut();
  globalPitchEnvelope.fadeOut();
}

void Voice::runSequencer() {
  if (!keyDown) return;
  if (parentKey != kKeyVoice) {
    // A step voice: its note length runs out, and the pedal may still hold it.
    if (--stepNoteCountdown == 0) noteOff();
    return;
  }
  // A step length of 0 (only at absurd tempos) still advances, one sample per step.
  if (--stepCountdown > 0) return;
  stepCountdown = std::max(ev_.stepLength, 1);
  const int count = ev_.stepCount;
  if (ev_.randomSteps) {
    stepIndex = (nextRandom() >> 12) % count;
  } else if (++stepIndex >= count) {
    stepIndex = 0;
  }
  const int stepNote = std::clamp((int)note + ev_.stepTranspose[stepIndex], 0, 127);
  const int stepVelocity = std::clamp((int)velocity + ev_.stepVelocityOffset[stepIndex], 0, 127);
  // While it starts the step the key voice cannot be stolen.
  parentKey = kStartingStep;
  VoiceBase* stepVoice = owner_.allocateVoice(stepNote, stepVelocity);
  parentKey = kKeyVoice;
  if (stepVoice) {
    stepVoice->parentKey = note;
    if (auto* step = dynamic_cast<Voice*>(stepVoice)) step->stepNoteCountdown = ev_.stepNoteLength[stepIndex];
  }
}

void Voice::renderSample() {
  // 1. Sequencer
  if (ev_.stepCount != 0) runSequencer();

  // 2. FM inputs from the previous sample's outputs
  float sources[kNumFmSlots];
  for (int k = 0; k < kNumOperators; ++k) sources[k] = operators[k].outputValue;
  sources[6] = amUnit[0].output;
  sources[7] = amUnit[1].output;
  for (int k = 0; k < kNumOperators; ++k) {
    Operator& op = operators[k];
    if (!op.enabled) continue;
    float sum = 0.0f;
    for (int s = 0; s < kNumFmSlots; ++s) sum += ev_.fmAmount[s][k] * sources[s];
    op.fmInput = op.fmInputScale * sum;
  }

  // 3. Pitch factor
  const float g = globalPitchEnvelope.step();
  const float depth = ev_.vibratoDepth * vibratoPressureAmount;
  const float pitchFactor = (g * depth + 1.0f - depth) * bendFactor;

  // 4. Operators into the buses
  float bus1 = 0.0f, bus2 = 0.0f, raw = 0.0f;
  int running = 0;
  for (int k = 0; k < kNumOperators; ++k) {
    Operator& op = operators[k];
    if (!op.enabled) continue;
    const float s = op.renderSample(pitchFactor);
    bus1 += s * ev_.out1Level[k];
    bus2 += s * ev_.out2Level[k];
    raw += s * ev_.rawLevel[k];
    if (op.enabled && op.levelEnvelope.isRunning()) ++running;
  }

  // 5-6. AM units
  const float am1 = amUnit[0].compute();
  const float am2 = amUnit[1].compute();
  bus1 += am1 * ev_.amOut1Level[0] + am2 * ev_.amOut1Level[1];
  bus2 += am1 * ev_.amOut2Level[0] + am2 * ev_.amOut2Level[1];
  raw += am1 * ev_.amRawLevel[0] + am2 * ev_.amRawLevel[1];

  // 7-8. Filters and mix
  const float y1 = filter[0].process(bus1);
  const float y2 = filter[1].process(bus2);
  leftOutput = y1 * filterLeftGain[0] + y2 * filterLeftGain[1] + raw;
  rightOutput = y1 * filterRightGain[0] + y2 * filterRightGain[1] + raw;

  // 9
  if (!started)
    started = running != 0;
  else
    finished = running == 0;
}

void Voice::controlUpdate() {
  ++age;
  for (int f = 0; f < 2; ++f) {
    if (!filter[f].active()) continue;
    const float amount = program_.value(kEnvModParam + f);
    const float m =
        filterEnvelope[f].isRunning() ? 1.0f - amount + amount * filterEnvelope[f].step() : 1.0f - amount;
    const float cutoff = program_.value(kCutoffParam + f) * pressureCutoffFactor[f] * m;
    const float resonance = program_.value(kResonanceParam + f) * pressureResonanceFactor[f];
    filter[f].setParameters(cutoff, resonance);
    filter[f].flushDenormals();
  }
}

void Voice::renderBlock(float* left, float* right, int frames) {
  for (int i = 0; i < frames; ++i) {
    renderSample();
    left[i] += leftOutput;
    right[i] += rightOutput;
  }
  controlUpdate();
}

void Voice::reset() {
  leftOutput = rightOutput = 0.0f;
  filter[0] = Filter();
  filter[1] = Filter();
  for (Operator& op : operators) {
    op.glideFactor = 1.0f;
    op.glideIncrement = 0.0f;
    op.glideCount = 1;
    // A new note starts from silence: no stale output feeds the FM matrix or the AM units.
    op.outputValue = 0.0f;
  }
  amUnit[0].output = amUnit[1].output = 0.0f;
}

}  // namespace vorna
