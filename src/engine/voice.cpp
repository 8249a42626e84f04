#include "engine/voice.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine_caches.h"
#include "engine/instruction_set.h"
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

// The lane of the level envelopes' group that holds the global pitch envelope.
constexpr int kGlobalPitchLane = 6;

#if defined(__SSE2__)
// Lane-wise select: a where mask is set, else b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// One tick of EnvelopeGenerator::step for the four lanes from `base` whose mask is set; the others
// keep their state. Answers the values, and in `done` the lanes whose countdown has just reached 0
// (their segment change is left to the caller, after the tick, as step does).
inline __m128 stepLanes(EnvelopeLanes& e, int base, __m128i mask, int& done) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 v = _mm_load_ps(e.v + base);
  const __m128 m = _mm_load_ps(e.m + base);
  const __m128 t = _mm_mul_ps(_mm_load_ps(e.d + base), m);
  const __m128 v2 = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(t, _mm_load_ps(e.c + base)), one), v);
  const __m128 m2 = _mm_mul_ps(_mm_sub_ps(one, t), m);
  const __m128 selected = _mm_castsi128_ps(mask);
  _mm_store_ps(e.v + base, select(selected, v2, v));
  _mm_store_ps(e.m + base, select(selected, m2, m));
  const __m128i countdown = _mm_load_si128(reinterpret_cast<const __m128i*>(e.countdown + base));
  const __m128i counting = _mm_and_si128(mask, _mm_cmpgt_epi32(countdown, _mm_setzero_si128()));
  const __m128i next = _mm_add_epi32(countdown, counting);  // counting lanes are -1
  _mm_store_si128(reinterpret_cast<__m128i*>(e.countdown + base), next);
  done =
      _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(counting, _mm_cmpeq_epi32(next, _mm_setzero_si128()))));
  return _mm_add_ps(v2, _mm_load_ps(e.b + base));
}

// Lanes whose generator runs (running != 0), among those in mask.
inline __m128i runningLanes(const EnvelopeLanes& e, int base, __m128i mask) {
  const __m128i running = _mm_load_si128(reinterpret_cast<const __m128i*>(e.running + base));
  return _mm_andnot_si128(_mm_cmpeq_epi32(running, _mm_setzero_si128()), mask);
}

// Mask lanes from the low four bits of `bits`.
inline __m128i maskOfBits(int bits) {
  const __m128i lane = _mm_set_epi32(8, 4, 2, 1);
  return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane), lane);
}
#endif

}  // namespace

Voice::Voice(VoiceContext& owner) : Voice(owner, nullptr, 0) {}

Voice::Voice(VoiceContext& owner, VoiceGroupLanes& group, int lane) : Voice(owner, &group, lane) {}

// Alone, operator k is lane k of the voice's own blocks; in a group, lane `lane` of block k.
#define VORNA_OPERATOR(k) {group ? group->operators[k] : operatorLanes, group ? lane : k}
Voice::Voice(VoiceContext& owner, VoiceGroupLanes* group, int lane)
    : VoiceBase(owner),
      operators{VORNA_OPERATOR(0), VORNA_OPERATOR(1), VORNA_OPERATOR(2),
                VORNA_OPERATOR(3), VORNA_OPERATOR(4), VORNA_OPERATOR(5)},
      ev_(owner.engineValues()),
      caches_(owner.engineCaches()),
      program_(owner.editedProgram()),
      tuning_(owner.tuningTable()),
      vectorForm_(!group && engineInstructionSet() != InstructionSet::kScalar) {
  for (int k = 0; k < kNumOperators; ++k) {
    Operator& op = operators[k];
    op.levelEnvelope.bindLane(group ? group->level[k] : levelLanes, group ? lane : k);
    op.pitchEnvelope.bindLane(group ? group->pitch[k] : pitchLanes, group ? lane : k);
    op.wsEnvelope.bindLane(group ? group->ws[k] : wsLanes, group ? lane : k);
    levelGenerators_[k] = &op.levelEnvelope;
    pitchGenerators_[k] = &op.pitchEnvelope;
    wsGenerators_[k] = &op.wsEnvelope;
  }
  globalPitchEnvelope.bindLane(group ? group->globalPitch : levelLanes, group ? lane : kGlobalPitchLane);
  levelGenerators_[kGlobalPitchLane] = &globalPitchEnvelope;
}
#undef VORNA_OPERATOR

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
  const RateScale& rate = owner_.rateScale();
  setup.rate = rate;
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
          1.0f / (float)owner_.controlInterval() * rate.ticksPerReferenceTick,
          caches_.curve(obj::kFltVsTime + f)[v] * caches_.curve(obj::kFltKsTime + f)[n] *
              EnvelopeGenerator::tempoScale(env, tempoFactor),
          env, rate.minimumSegmentTicks);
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
  globalPitchEnvelope.start(1.0f, rate.ticksPerReferenceTick, 1.0f,
                            program_.objectAs<LoopEnvelope>(obj::kGlobalPitchEnv), rate.minimumSegmentTicks,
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
  const int ticks = owner_.rateScale().fadeTicks;
  for (Operator& op : operators) {
    op.levelEnvelope.fadeOut(ticks);
    op.wsEnvelope.fadeOut(ticks);
    op.pitchEnvelope.fadeOut(ticks);
  }
  for (int f = 0; f < 2; ++f)
    if (filter[f].active()) filterEnvelope[f].fadeOut(ticks);
  globalPitchEnvelope.fadeOut(ticks);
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

const char* voiceRenderPath() {
#if defined(__SSE2__)
  if (engineInstructionSet() != InstructionSet::kScalar) return "sse2 (a voice's six operators in lanes)";
#endif
  return "scalar";
}

void Voice::finishSegments(EnvelopeGenerator* const* generators, int bits) {
  for (int lane = 0; bits != 0; ++lane, bits >>= 1)
    if (bits & 1) generators[lane]->segmentDone();
}

#if defined(__SSE2__)

// The six operators run side by side, two groups of four lanes (lanes 6 and 7 of the operators are
// never enabled). Every lane does exactly the arithmetic of Operator::renderSample and
// EnvelopeGenerator::step, in the same order, and a lane is written only where the scalar code would
// write it; positions that need more than one wrap step go through the scalar wrap.
void Voice::renderSample() {
  if (!vectorForm_) {
    renderSampleReference();
    return;
  }
  // 1. Sequencer
  if (ev_.stepCount != 0) runSequencer();

  OperatorLanes& ol = operatorLanes;
  const __m128i zero = _mm_setzero_si128();
  __m128i enabled[2];
  {
    const __m128i bytes =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ol.enabled)), zero);
    enabled[0] = _mm_cmpgt_epi32(_mm_unpacklo_epi16(bytes, zero), zero);
    enabled[1] = _mm_cmpgt_epi32(_mm_unpackhi_epi16(bytes, zero), zero);
  }

  // 2. FM inputs from the previous sample's outputs
  {
    __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
    for (int s = 0; s < kNumFmSlots; ++s) {
      const float source = s < kNumOperators ? ol.outputValue[s] : amUnit[s - kNumOperators].output;
      const __m128 x = _mm_set1_ps(source);
      const float* amount = ev_.fmAmount[s];
      sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(amount), x));
      sum1 = _mm_add_ps(
          sum1, _mm_mul_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(amount + 4)), x));
    }
    for (int h = 0; h < 2; ++h) {
      float* fmInput = ol.fmInput + 4 * h;
      const __m128 value = _mm_mul_ps(_mm_load_ps(ol.fmInputScale + 4 * h), h == 0 ? sum0 : sum1);
      _mm_store_ps(fmInput, select(_mm_castsi128_ps(enabled[h]), value, _mm_load_ps(fmInput)));
    }
  }

  // Level envelopes of the enabled operators and the global pitch envelope
  __m128 level[2];
  {
    int done0, done1;
    level[0] = stepLanes(levelLanes, 0, enabled[0], done0);
    level[1] = stepLanes(levelLanes, 4, _mm_or_si128(enabled[1], _mm_set_epi32(0, -1, 0, 0)), done1);
    if (done0 | done1) finishSegments(levelGenerators_, done0 | (done1 << 4));
  }

  // 3. Pitch factor
  const float g = _mm_cvtss_f32(_mm_shuffle_ps(level[1], level[1], _MM_SHUFFLE(2, 2, 2, 2)));
  const float depth = ev_.vibratoDepth * vibratoPressureAmount;
  const float pitchFactor = (g * depth + 1.0f - depth) * bendFactor;

  // 4. Operators: an operator whose level envelope has ended stops here for the note.
  __m128i active[2];
  active[0] = runningLanes(levelLanes, 0, enabled[0]);
  active[1] = runningLanes(levelLanes, 4, enabled[1]);
  const int activeBits =
      _mm_movemask_ps(_mm_castsi128_ps(active[0])) | (_mm_movemask_ps(_mm_castsi128_ps(active[1])) << 4);
  const int enabledBits =
      _mm_movemask_ps(_mm_castsi128_ps(enabled[0])) | (_mm_movemask_ps(_mm_castsi128_ps(enabled[1])) << 4);
  if (int stopped = enabledBits & ~activeBits) {
    for (int k = 0; stopped != 0; ++k, stopped >>= 1)
      if (stopped & 1) ol.enabled[k] = false;
  }

  __m128 pitch[2];
  {
    int done0, done1;
    pitch[0] = stepLanes(pitchLanes, 0, active[0], done0);
    pitch[1] = stepLanes(pitchLanes, 4, active[1], done1);
    if (done0 | done1) finishSegments(pitchGenerators_, done0 | (done1 << 4));
  }

  alignas(16) float read[8];
  alignas(16) int32_t index[8];
  alignas(16) int32_t pairs[8] = {};
  alignas(16) float sample[8];
  int wrapBits = 0;
  const __m128 p = _mm_set1_ps(pitchFactor);
  const __m128 span = _mm_set1_ps(64.0f);  // Operator::kWrapSpan
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    const __m128 on = _mm_castsi128_ps(active[h]);
    // Glide
    const __m128i count = _mm_load_si128(reinterpret_cast<const __m128i*>(ol.glideCount + o));
    const __m128i gliding = _mm_andnot_si128(_mm_cmpeq_epi32(count, zero), active[h]);
    const __m128 glide = _mm_load_ps(ol.glideFactor + o);
    const __m128 factor =
        select(_mm_castsi128_ps(gliding), _mm_add_ps(glide, _mm_load_ps(ol.glideIncrement + o)), glide);
    _mm_store_ps(ol.glideFactor + o, factor);
    _mm_store_si128(reinterpret_cast<__m128i*>(ol.glideCount + o), _mm_add_epi32(count, gliding));
    // Phase and read position
    const __m128 oldPhase = _mm_load_ps(ol.phase + o);
    const __m128 phase = _mm_add_ps(
        oldPhase,
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(factor, _mm_load_ps(ol.phaseIncrement + o)), pitch[h]), p));
    const __m128 q = _mm_add_ps(phase, _mm_load_ps(ol.fmInput + o));
    const __m128 end = _mm_load_ps(ol.tableEnd + o);
    const __m128 loop = _mm_load_ps(ol.loopLength + o);
    const __m128 far = _mm_mul_ps(span, end);
    // One step of each wrap loop; a lane that needs more (or is far out) takes the scalar wrap.
    const __m128 q1 = select(_mm_cmplt_ps(q, _mm_setzero_ps()), _mm_add_ps(q, end), q);
    const __m128 q2 = select(_mm_cmpge_ps(q1, end), _mm_sub_ps(q1, loop), q1);
    const __m128 readNear =
        _mm_and_ps(_mm_cmpgt_ps(q, _mm_sub_ps(_mm_setzero_ps(), far)), _mm_cmplt_ps(q, far));
    const __m128 readDone =
        _mm_and_ps(readNear, _mm_and_ps(_mm_cmpge_ps(q1, _mm_setzero_ps()), _mm_cmplt_ps(q2, end)));
    const __m128 p1 = select(_mm_cmpge_ps(phase, end), _mm_sub_ps(phase, loop), phase);
    const __m128 phaseDone = _mm_and_ps(_mm_cmplt_ps(phase, far), _mm_cmplt_ps(p1, end));
    _mm_store_ps(ol.phase + o, select(on, p1, oldPhase));
    _mm_store_ps(read + o, q2);
    wrapBits |= (_mm_movemask_ps(_mm_andnot_ps(_mm_and_ps(readDone, phaseDone), on)) << o);
    if (wrapBits >> o) {
      alignas(16) float rawQ[4], rawPhase[4];
      _mm_store_ps(rawQ, q);
      _mm_store_ps(rawPhase, phase);
      for (int j = 0; j < 4; ++j) {
        if (!((wrapBits >> (o + j)) & 1)) continue;
        const Operator& op = operators[o + j];
        read[o + j] = op.wrapRead(rawQ[j]);
        ol.phase[o + j] = op.wrapPhase(rawPhase[j]);
      }
    }
  }
  // Interpolated reads: phase unit i is the pair of samples 2i, 2i + 1, read as one 32-bit word.
  __m128 s[2];
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    const __m128 q = _mm_load_ps(read + o);
    const __m128i i = _mm_cvtps_epi32(_mm_sub_ps(q, _mm_set1_ps(0.5f)));  // nearest, halves to even
    _mm_store_si128(reinterpret_cast<__m128i*>(index + o), _mm_and_si128(i, active[h]));
    _mm_store_ps(sample + o, _mm_sub_ps(q, _mm_cvtepi32_ps(i)));
  }
  for (int k = 0; k < kNumOperators; ++k) {
    const int16_t* at = ol.waveData[k] + 2 * index[k];
    uint32_t pair;
    std::memcpy(&pair, at, sizeof pair);
    pairs[k] = (int32_t)pair;
  }
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    const __m128i pair = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs + o));
    const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pair, 16), 16));
    const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pair, 16));
    const __m128 f = _mm_load_ps(sample + o);
    s[h] = _mm_mul_ps(_mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a))), _mm_set1_ps(1.0f / 65536.0f));
  }

  // Waveshaping, for the operators whose shaper curve is on
  const float* const* shapers = caches_.shaperSlot(0);
  int shapedBits = 0;
  for (int k = 0; k < kNumOperators; ++k)
    if (shapers[k]) shapedBits |= 1 << k;
  shapedBits &= activeBits;
  if (shapedBits) {
    __m128i shaped[2] = {maskOfBits(shapedBits), maskOfBits(shapedBits >> 4)};
    __m128 e[2];
    int done0, done1;
    e[0] = stepLanes(wsLanes, 0, shaped[0], done0);
    e[1] = stepLanes(wsLanes, 4, shaped[1], done1);
    if (done0 | done1) finishSegments(wsGenerators_, done0 | (done1 << 4));
    alignas(16) float left[8], right[8] = {};
    for (int h = 0; h < 2; ++h) {
      const int o = 4 * h;
      const __m128 x = _mm_mul_ps(_mm_add_ps(s[h], _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
      __m128i i = _mm_cvtps_epi32(_mm_sub_ps(x, _mm_set1_ps(0.5f)));
      i = _mm_andnot_si128(_mm_cmplt_epi32(i, zero), i);
      const __m128i top = _mm_set1_epi32(254);
      i = select(_mm_cmpgt_epi32(i, top), top, i);
      i = _mm_and_si128(i, shaped[h]);
      _mm_store_si128(reinterpret_cast<__m128i*>(index + o), i);
      _mm_store_ps(sample + o, _mm_sub_ps(x, _mm_cvtepi32_ps(i)));
    }
    for (int k = 0; k < kNumOperators; ++k) {
      if (!((shapedBits >> k) & 1)) continue;
      left[k] = shapers[k][index[k]];
      right[k] = shapers[k][index[k] + 1];
    }
    for (int h = 0; h < 2; ++h) {
      const int o = 4 * h;
      const __m128 t0 = _mm_load_ps(left + o);
      const __m128 w =
          _mm_add_ps(t0, _mm_mul_ps(_mm_load_ps(sample + o), _mm_sub_ps(_mm_load_ps(right + o), t0)));
      const __m128 amount = _mm_mul_ps(_mm_load_ps(ol.wsAmount + o), e[h]);
      const __m128 blended =
          _mm_add_ps(s[h], _mm_mul_ps(amount, _mm_sub_ps(_mm_sub_ps(w, _mm_set1_ps(0.5f)), s[h])));
      s[h] = select(_mm_castsi128_ps(shaped[h]), blended, s[h]);
    }
  }

  // Outputs, and into the buses
  alignas(16) float out[8];
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    const __m128 on = _mm_castsi128_ps(active[h]);
    const __m128 value = _mm_mul_ps(s[h], level[h]);
    _mm_store_ps(ol.outputValue + o, select(on, value, _mm_load_ps(ol.outputValue + o)));
    _mm_store_ps(out + o, _mm_and_ps(on, value));
  }
  // An operator that is off adds 0, which leaves a bus as it is: the buses start at +0 and a sum
  // never becomes -0.
  float bus1 = 0.0f, bus2 = 0.0f, raw = 0.0f;
  for (int k = 0; k < kNumOperators; ++k) {
    bus1 += out[k] * ev_.out1Level[k];
    bus2 += out[k] * ev_.out2Level[k];
    raw += out[k] * ev_.rawLevel[k];
  }
  const bool anyRunning = activeBits != 0;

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
    started = anyRunning;
  else
    finished = !anyRunning;
}


// The group's voices side by side, lane j for voice j: the same steps as renderSampleReference, each
// lane doing its arithmetic in the same order, a lane written only where the scalar form writes it.
// Segment changes and positions that need more than one wrap step go through the scalar code of the
// lane's generator or operator; the AM units, filters and mix run per voice.
void Voice::renderGroupSample(Voice* const voices[VoiceGroupLanes::kWidth], VoiceGroupLanes& g, int lanes) {
  constexpr int W = VoiceGroupLanes::kWidth;
  Voice* first = nullptr;
  for (int j = 0; j < W; ++j)
    if ((lanes >> j) & 1) {
      first = voices[j];
      break;
    }
  if (!first) return;
  const EngineValues& ev = first->ev_;

  // 1. Sequencer
  if (ev.stepCount != 0)
    for (int j = 0; j < W; ++j)
      if ((lanes >> j) & 1) voices[j]->runSequencer();

  const __m128i zero = _mm_setzero_si128();
  const __m128i active = maskOfBits(lanes);
  __m128i enabled[kNumOperators];
  for (int k = 0; k < kNumOperators; ++k) {
    const bool* on = g.operators[k].enabled;
    enabled[k] = _mm_and_si128(active, _mm_set_epi32(on[3] ? -1 : 0, on[2] ? -1 : 0, on[1] ? -1 : 0, on[0] ? -1 : 0));
  }

  // 2. FM inputs from the previous sample's outputs
  {
    __m128 sources[kNumFmSlots];
    for (int s = 0; s < kNumOperators; ++s) sources[s] = _mm_load_ps(g.operators[s].outputValue);
    alignas(16) float am[2][W] = {};
    for (int j = 0; j < W; ++j)
      if ((lanes >> j) & 1) {
        am[0][j] = voices[j]->amUnit[0].output;
        am[1][j] = voices[j]->amUnit[1].output;
      }
    sources[6] = _mm_load_ps(am[0]);
    sources[7] = _mm_load_ps(am[1]);
    for (int k = 0; k < kNumOperators; ++k) {
      if (_mm_movemask_ps(_mm_castsi128_ps(enabled[k])) == 0) continue;
      __m128 sum = _mm_setzero_ps();
      for (int s = 0; s < kNumFmSlots; ++s)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(ev.fmAmount[s][k]), sources[s]));
      OperatorLanes& ol = g.operators[k];
      const __m128 value = _mm_mul_ps(_mm_load_ps(ol.fmInputScale), sum);
      _mm_store_ps(ol.fmInput, select(_mm_castsi128_ps(enabled[k]), value, _mm_load_ps(ol.fmInput)));
    }
  }

  // 3. Pitch factor
  __m128 pitchFactor;
  {
    int done;
    const __m128 gp = stepLanes(g.globalPitch, 0, active, done);
    for (int j = 0; done != 0; ++j, done >>= 1)
      if (done & 1) voices[j]->globalPitchEnvelope.segmentDone();
    alignas(16) float depth[W] = {}, bend[W] = {};
    for (int j = 0; j < W; ++j)
      if ((lanes >> j) & 1) {
        depth[j] = ev.vibratoDepth * voices[j]->vibratoPressureAmount;
        bend[j] = voices[j]->bendFactor;
      }
    const __m128 d = _mm_load_ps(depth);
    pitchFactor = _mm_mul_ps(
        _mm_sub_ps(_mm_add_ps(_mm_mul_ps(gp, d), _mm_set1_ps(1.0f)), d), _mm_load_ps(bend));
  }

  // 4. Operators into the buses
  __m128 bus1 = _mm_setzero_ps(), bus2 = _mm_setzero_ps(), raw = _mm_setzero_ps();
  __m128i runningCount = zero;
  const float* const* shapers = first->caches_.shaperSlot(0);
  for (int k = 0; k < kNumOperators; ++k) {
    const int enabledBits = _mm_movemask_ps(_mm_castsi128_ps(enabled[k]));
    if (enabledBits == 0) continue;
    OperatorLanes& ol = g.operators[k];
    int done;
    const __m128 level = stepLanes(g.level[k], 0, enabled[k], done);
    for (int j = 0; done != 0; ++j, done >>= 1)
      if (done & 1) voices[j]->operators[k].levelEnvelope.segmentDone();
    const __m128i on = runningLanes(g.level[k], 0, enabled[k]);
    const int onBits = _mm_movemask_ps(_mm_castsi128_ps(on));
    for (int j = 0, stopped = enabledBits & ~onBits; stopped != 0; ++j, stopped >>= 1)
      if (stopped & 1) ol.enabled[j] = false;
    if (onBits == 0) continue;
    const __m128 onMask = _mm_castsi128_ps(on);
    const __m128 e = stepLanes(g.pitch[k], 0, on, done);
    for (int j = 0; done != 0; ++j, done >>= 1)
      if (done & 1) voices[j]->operators[k].pitchEnvelope.segmentDone();
    // Glide
    const __m128i count = _mm_load_si128(reinterpret_cast<const __m128i*>(ol.glideCount));
    const __m128i gliding = _mm_andnot_si128(_mm_cmpeq_epi32(count, zero), on);
    const __m128 glide = _mm_load_ps(ol.glideFactor);
    const __m128 factor =
        select(_mm_castsi128_ps(gliding), _mm_add_ps(glide, _mm_load_ps(ol.glideIncrement)), glide);
    _mm_store_ps(ol.glideFactor, factor);
    _mm_store_si128(reinterpret_cast<__m128i*>(ol.glideCount), _mm_add_epi32(count, gliding));
    // Phase and read position
    const __m128 oldPhase = _mm_load_ps(ol.phase);
    const __m128 phase = _mm_add_ps(
        oldPhase, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(factor, _mm_load_ps(ol.phaseIncrement)), e), pitchFactor));
    const __m128 q = _mm_add_ps(phase, _mm_load_ps(ol.fmInput));
    const __m128 end = _mm_load_ps(ol.tableEnd);
    const __m128 loop = _mm_load_ps(ol.loopLength);
    const __m128 far = _mm_mul_ps(_mm_set1_ps(Operator::kWrapSpan), end);
    const __m128 q1 = select(_mm_cmplt_ps(q, _mm_setzero_ps()), _mm_add_ps(q, end), q);
    const __m128 q2 = select(_mm_cmpge_ps(q1, end), _mm_sub_ps(q1, loop), q1);
    const __m128 readNear = _mm_and_ps(_mm_cmpgt_ps(q, _mm_sub_ps(_mm_setzero_ps(), far)), _mm_cmplt_ps(q, far));
    const __m128 readDone =
        _mm_and_ps(readNear, _mm_and_ps(_mm_cmpge_ps(q1, _mm_setzero_ps()), _mm_cmplt_ps(q2, end)));
    const __m128 p1 = select(_mm_cmpge_ps(phase, end), _mm_sub_ps(phase, loop), phase);
    const __m128 phaseDone = _mm_and_ps(_mm_cmplt_ps(phase, far), _mm_cmplt_ps(p1, end));
    _mm_store_ps(ol.phase, select(onMask, p1, oldPhase));
    alignas(16) float read[W];
    _mm_store_ps(read, q2);
    if (int wrap = _mm_movemask_ps(_mm_andnot_ps(_mm_and_ps(readDone, phaseDone), onMask))) {
      alignas(16) float rawQ[W], rawPhase[W];
      _mm_store_ps(rawQ, q);
      _mm_store_ps(rawPhase, phase);
      for (int j = 0; wrap != 0; ++j, wrap >>= 1) {
        if (!(wrap & 1)) continue;
        const Operator& op = voices[j]->operators[k];
        read[j] = op.wrapRead(rawQ[j]);
        ol.phase[j] = op.wrapPhase(rawPhase[j]);
      }
    }
    // Interpolated reads
    const __m128 qr = _mm_load_ps(read);
    const __m128i i = _mm_and_si128(_mm_cvtps_epi32(_mm_sub_ps(qr, _mm_set1_ps(0.5f))), on);
    alignas(16) int32_t index[W];
    alignas(16) int32_t pairs[W] = {};
    _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
    for (int j = 0; j < W; ++j) {
      if (!((onBits >> j) & 1)) continue;
      uint32_t pair;
      std::memcpy(&pair, ol.waveData[j] + 2 * index[j], sizeof pair);
      pairs[j] = (int32_t)pair;
    }
    const __m128i pair = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs));
    const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pair, 16), 16));
    const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pair, 16));
    const __m128 f = _mm_sub_ps(qr, _mm_cvtepi32_ps(i));
    __m128 s = _mm_mul_ps(_mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a))), _mm_set1_ps(1.0f / 65536.0f));
    // Waveshaping
    if (const float* table = shapers[k]) {
      const __m128 ws = stepLanes(g.ws[k], 0, on, done);
      for (int j = 0; done != 0; ++j, done >>= 1)
        if (done & 1) voices[j]->operators[k].wsEnvelope.segmentDone();
      const __m128 x = _mm_mul_ps(_mm_add_ps(s, _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
      __m128i n = _mm_cvtps_epi32(_mm_sub_ps(x, _mm_set1_ps(0.5f)));
      n = _mm_andnot_si128(_mm_cmplt_epi32(n, zero), n);
      const __m128i top = _mm_set1_epi32(254);
      n = _mm_and_si128(select(_mm_cmpgt_epi32(n, top), top, n), on);
      alignas(16) int32_t at[W];
      alignas(16) float left[W], right[W];
      _mm_store_si128(reinterpret_cast<__m128i*>(at), n);
      for (int j = 0; j < W; ++j) {
        left[j] = table[at[j]];
        right[j] = table[at[j] + 1];
      }
      const __m128 t0 = _mm_load_ps(left);
      const __m128 w = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(n)), _mm_sub_ps(_mm_load_ps(right), t0)));
      const __m128 amount = _mm_mul_ps(_mm_load_ps(ol.wsAmount), ws);
      s = _mm_add_ps(s, _mm_mul_ps(amount, _mm_sub_ps(_mm_sub_ps(w, _mm_set1_ps(0.5f)), s)));
    }
    const __m128 value = _mm_mul_ps(s, level);
    _mm_store_ps(ol.outputValue, select(onMask, value, _mm_load_ps(ol.outputValue)));
    // A lane whose operator was off adds nothing; one that stopped this sample adds 0 as the
    // scalar form does, which leaves a bus as it is (a bus starts at +0 and never becomes -0).
    const __m128 out = _mm_and_ps(onMask, value);
    const __m128 was = _mm_castsi128_ps(enabled[k]);
    bus1 = select(was, _mm_add_ps(bus1, _mm_mul_ps(out, _mm_set1_ps(ev.out1Level[k]))), bus1);
    bus2 = select(was, _mm_add_ps(bus2, _mm_mul_ps(out, _mm_set1_ps(ev.out2Level[k]))), bus2);
    raw = select(was, _mm_add_ps(raw, _mm_mul_ps(out, _mm_set1_ps(ev.rawLevel[k]))), raw);
    runningCount = _mm_sub_epi32(runningCount, on);
  }

  // 5-9 per voice: AM units, filters, mix
  alignas(16) float b1[W], b2[W], r[W];
  alignas(16) int32_t running[W];
  _mm_store_ps(b1, bus1);
  _mm_store_ps(b2, bus2);
  _mm_store_ps(r, raw);
  _mm_store_si128(reinterpret_cast<__m128i*>(running), runningCount);
  for (int j = 0; j < W; ++j) {
    if (!((lanes >> j) & 1)) continue;
    Voice& v = *voices[j];
    const float am1 = v.amUnit[0].compute();
    const float am2 = v.amUnit[1].compute();
    b1[j] += am1 * ev.amOut1Level[0] + am2 * ev.amOut1Level[1];
    b2[j] += am1 * ev.amOut2Level[0] + am2 * ev.amOut2Level[1];
    r[j] += am1 * ev.amRawLevel[0] + am2 * ev.amRawLevel[1];
    const float y1 = v.filter[0].process(b1[j]);
    const float y2 = v.filter[1].process(b2[j]);
    v.leftOutput = y1 * v.filterLeftGain[0] + y2 * v.filterLeftGain[1] + r[j];
    v.rightOutput = y1 * v.filterRightGain[0] + y2 * v.filterRightGain[1] + r[j];
    if (!v.started)
      v.started = running[j] != 0;
    else
      v.finished = running[j] == 0;
  }
}

#else

void Voice::renderGroupSample(Voice* const voices[VoiceGroupLanes::kWidth], VoiceGroupLanes&, int lanes) {
  for (int j = 0; j < VoiceGroupLanes::kWidth; ++j)
    if ((lanes >> j) & 1) voices[j]->renderSampleReference();
}

void Voice::renderSample() { renderSampleReference(); }

#endif

// The plain scalar form, compiled in every build: the vector forms above compute, lane for lane,
// exactly what this computes, and the tests hold them to it bit for bit.
void Voice::renderSampleReference() {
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
    filter[f].setParameters(cutoff, resonance, owner_.rateScale());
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
