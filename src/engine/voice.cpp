#include "engine/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "engine/voice_group_kernel.h"
#endif


#include "engine/engine_caches.h"
#include "engine/instruction_set.h"
#include "engine/random.h"
#include "engine/voice_group_avx2.h"
#include "patch/envelope.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/program.h"

namespace vorna {

namespace {

// 2^(1/6) - 1: the global pitch envelope's full range is two semitones either way.
constexpr float kGlobalPitchRange = 0.12246203f;

}  // namespace

Voice::Voice(VoiceContext& owner) : Voice(owner, nullptr, 0) {}

Voice::Voice(VoiceContext& owner, VoiceGroupLanes& group, int lane) : Voice(owner, &group, lane) {}

// Operator k is lane `lane` of the storage's block k.
#define VORNA_OPERATOR(k) {group_->operators[k], lane_}
Voice::Voice(VoiceContext& owner, VoiceGroupLanes* group, int lane)
    : VoiceBase(owner),
      ownGroup_(group ? nullptr : std::make_unique<VoiceGroupLanes>()),
      group_(group ? group : ownGroup_.get()),
      lane_(group ? lane : 0),
      operators{VORNA_OPERATOR(0), VORNA_OPERATOR(1), VORNA_OPERATOR(2),
                VORNA_OPERATOR(3), VORNA_OPERATOR(4), VORNA_OPERATOR(5)},
      ev_(owner.engineValues()),
      caches_(owner.engineCaches()),
      program_(owner.editedProgram()),
      tuning_(owner.tuningTable()) {
  for (int k = 0; k < kNumOperators; ++k) {
    Operator& op = operators[k];
    op.levelEnvelope.bindLane(group_->level[k], lane_);
    op.pitchEnvelope.bindLane(group_->pitch[k], lane_);
    op.wsEnvelope.bindLane(group_->ws[k], lane_);
  }
  globalPitchEnvelope.bindLane(group_->globalPitch, lane_);
}
#undef VORNA_OPERATOR

Voice::~Voice() = default;

void Voice::noteOn(uint8_t note, uint8_t velocity) {
  // Key, velocity and the bend held now
  VoiceBase::noteOn(note, velocity);
  setBend(owner_.bendFactor());
  // Tempo-synced envelopes take their times from the host tempo (120 bpm: as written)
  const float tempo = owner_.tempo();
  const float tempoFactor = tempo > 0.0f ? 120.0f / tempo : 1.0f;
  // One random pitch offset per note, -1 to 1
  randomPitchValue = 2.0f * ((float)nextRandom() - 32768.0f) / 32768.0f;

  // The six operators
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

  // Filters, their envelopes and output gains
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

  // The AM units read the operators' outputs
  bindAmUnit(1);
  bindAmUnit(2);
  // The sequencer starts at its first step
  stepIndex = 0;
  stepCountdown = ev_.stepLength;
  // The global pitch envelope, its depth from the key and velocity curves
  const float depth = 1.0f + kGlobalPitchRange * caches_.curve(obj::kGlobalPitchAmount)[n] *
                                 caches_.curve(obj::kVibratoVelAmount)[v];
  globalPitchEnvelope.start(1.0f, rate.ticksPerReferenceTick, 1.0f,
                            program_.objectAs<LoopEnvelope>(obj::kGlobalPitchEnv), rate.minimumSegmentTicks,
                            LevelMap::pitch, depth);
  // A neutral timbre, and the channel pressure held now
  timbreCutoffFactor = timbreFmFactor = 1.0f;
  setPressure(owner_.channelPressure());
}

void Voice::bindAmUnit(int unit) {
  if (unit < 1 || unit > 2) return;
  const float* outputs[kNumOperators];
  for (int k = 0; k < kNumOperators; ++k) outputs[k] = &operators[k].outputValue;
  amUnit[unit - 1].bind(program_.objectAs<OperatorSetParam>(obj::kAm + unit - 1), outputs, &amUnit[0].output,
                        &amUnit[1].output);
  amSourcesKnown_ = findAmSources(amSource_);
}

void Voice::setPressure(uint8_t value) {
  const int p = value & 127;
  pressure = (uint8_t)p;
  const int v = velocity & 127;
  for (int k = 0; k < kNumOperators; ++k) {
    Operator& op = operators[k];
    if (!op.enabled) continue;
    op.wsAmount = caches_.curve(obj::kAtWs + k)[p];
    op.fmInputScale = op.fmBaseScale * caches_.curve(obj::kAtFm + k)[p] * timbreFmFactor;
  }
  for (int f = 0; f < 2; ++f) {
    if (!filter[f].active()) continue;
    pressureCutoffFactor[f] = caches_.curve(obj::kFltAtCutoff + f)[p];
    pressureResonanceFactor[f] = caches_.curve(obj::kFltVsRez + f)[v] * caches_.curve(obj::kFltAtRez + f)[p];
  }
  vibratoPressureAmount = caches_.curve(obj::kVibratoAftAmount)[p];
}

void Voice::setTimbre(float value) {
  const int routing = program_.objectAs<IntParam>(obj::kTimbreRouting).value();
  const float t = std::clamp(value, 0.0f, 1.0f);
  timbreCutoffFactor = routing & timbre::kCutoff ? std::exp2(4.0f * (t - 0.5f)) : 1.0f;
  const float fm = routing & timbre::kFm ? 2.0f * t : 1.0f;
  if (fm == timbreFmFactor) return;
  timbreFmFactor = fm;
  for (int k = 0; k < kNumOperators; ++k) {
    Operator& op = operators[k];
    if (op.enabled) op.fmInputScale = op.fmBaseScale * caches_.curve(obj::kAtFm + k)[pressure] * fm;
  }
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

int Voice::samplesBeforeSequencerStep() const {
  if (ev_.stepCount == 0 || !keyDown) return 1 << 30;
  if (parentKey != kKeyVoice) return stepNoteCountdown >= 1 ? stepNoteCountdown - 1 : 1 << 30;
  return stepCountdown >= 1 ? stepCountdown - 1 : 0;
}

void Voice::advanceSequencer(int n) {
  if (ev_.stepCount == 0 || !keyDown) return;
  if (parentKey != kKeyVoice)
    stepNoteCountdown -= n;
  else
    stepCountdown -= n;
}

void Voice::segmentsDone(Voice* const* voices, LaneEnvelope kind, int k, int bits) {
  for (int j = 0; bits != 0; ++j, bits >>= 1) {
    if (!(bits & 1)) continue;
    Voice& v = *voices[j];
    switch (kind) {
      case kLevelEnvelope:
        v.operators[k].levelEnvelope.segmentDone();
        break;
      case kPitchEnvelope:
        v.operators[k].pitchEnvelope.segmentDone();
        break;
      case kShaperEnvelope:
        v.operators[k].wsEnvelope.segmentDone();
        break;
      case kGlobalPitchEnvelope:
        v.globalPitchEnvelope.segmentDone();
        break;
    }
  }
}

void Voice::wrapPhaseLanes(Voice* const* voices, int k, int bits, const float* phase, float* phaseOut) {
  for (int j = 0; bits != 0; ++j, bits >>= 1)
    if (bits & 1) phaseOut[j] = voices[j]->operators[k].wrapPhase(phase[j]);
}

void Voice::wrapReadLanes(Voice* const* voices, int k, int bits, const float* q, float* read) {
  for (int j = 0; bits != 0; ++j, bits >>= 1)
    if (bits & 1) read[j] = voices[j]->operators[k].wrapRead(q[j]);
}

bool Voice::findAmSources(int source[2][3]) const {
  for (int u = 0; u < 2; ++u) {
    for (int slot = 0; slot < 3; ++slot) {
      const float* p = amUnit[u].source[slot];
      int code = p == &AmUnit::kOne ? kAmOne : p == &AmUnit::kZero ? kAmZero : -100;
      for (int k = 0; k < kNumOperators; ++k)
        if (p == &operators[k].outputValue) code = k;
      if (p == &amUnit[0].output) code = kAmUnit1;
      if (p == &amUnit[1].output) code = kAmUnit2;
      if (code == -100) return false;
      source[u][slot] = code;
    }
  }
  return true;
}

void Voice::filterLanes(Voice* const* voices, int bits, int f, const float* bus, float* y) {
  for (int j = 0; bits != 0; ++j, bits >>= 1)
    if (bits & 1) y[j] = voices[j]->filter[f].process(bus[j]);
}

#if defined(__SSE2__)
namespace {

// The lane operations of the group kernel on four lanes (SSE2, the x86-64 baseline).
struct Sse2 {
  static constexpr int kWidth = 4;
  using F = __m128;
  using I = __m128i;
  static F load(const float* p) { return _mm_load_ps(p); }
  static void store(float* p, F x) { _mm_store_ps(p, x); }
  static I loadi(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void storei(int32_t* p, I x) { _mm_store_si128(reinterpret_cast<__m128i*>(p), x); }
  static F set1(float x) { return _mm_set1_ps(x); }
  static I set1i(int32_t x) { return _mm_set1_epi32(x); }
  static F zero() { return _mm_setzero_ps(); }
  static I zeroi() { return _mm_setzero_si128(); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F andf(F a, F b) { return _mm_and_ps(a, b); }
  static F andnotf(F a, F b) { return _mm_andnot_ps(a, b); }  // ~a & b
  static F sel(F m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
  // m ? a - b : a, exactly (a - +0 is a, a -0 included), without a select.
  static F subWhere(F m, F a, F b) { return _mm_sub_ps(a, _mm_and_ps(m, b)); }
  // m ? a + b : a, but for a = -0 outside m, which gives +0: the read positions it serves give the
  // same sample either way.
  static F addWhere(F m, F a, F b) { return _mm_add_ps(a, _mm_and_ps(m, b)); }
  static F cmplt(F a, F b) { return _mm_cmplt_ps(a, b); }
  static F cmpge(F a, F b) { return _mm_cmpge_ps(a, b); }
  static F cmpgt(F a, F b) { return _mm_cmpgt_ps(a, b); }
  static F cmple(F a, F b) { return _mm_cmple_ps(a, b); }
  static F cmpeq(F a, F b) { return _mm_cmpeq_ps(a, b); }
  static F max(F a, F b) { return _mm_max_ps(a, b); }  // a > b ? a : b
  static F min(F a, F b) { return _mm_min_ps(a, b); }  // a < b ? a : b
  static F asF(I x) { return _mm_castsi128_ps(x); }
  static I asI(F x) { return _mm_castps_si128(x); }
  static I addi(I a, I b) { return _mm_add_epi32(a, b); }
  static I subi(I a, I b) { return _mm_sub_epi32(a, b); }
  static I andi(I a, I b) { return _mm_and_si128(a, b); }
  static I andnoti(I a, I b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static I seli(I m, I a, I b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  static I cmpgti(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  static I cmpeqi(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I round(F x) { return _mm_cvtps_epi32(x); }  // nearest, halves to even, as nearbyint
  static F toFloat(I x) { return _mm_cvtepi32_ps(x); }
  static I slli2(I x) { return _mm_slli_epi32(x, 2); }
  static I slli16(I x) { return _mm_slli_epi32(x, 16); }
  static I srai16(I x) { return _mm_srai_epi32(x, 16); }
  static int movemask(F x) { return _mm_movemask_ps(x); }
  // Bit j set when the j-th of four flags is true.
  static int trueBits(const bool* flags) {
    int x;
    std::memcpy(&x, flags, sizeof x);
    return ~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(x), _mm_setzero_si128())) & 0x0f;
  }
  static I maskOfBits(int bits) {
    const __m128i lane = _mm_set_epi32(8, 4, 2, 1);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane), lane);
  }
  // Each lane in `bits` loads its sample pair (two int16) at 2 x index of its wave; the others 0.
  static I readPairs(const int16_t* const* data, I index, int bits) {
    alignas(16) int32_t at[4];
    alignas(16) int32_t pairs[4] = {};
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    for (int j = 0; j < 4; ++j) {
      if (!((bits >> j) & 1)) continue;
      uint32_t pair;
      std::memcpy(&pair, data[j] + 2 * at[j], sizeof pair);
      pairs[j] = (int32_t)pair;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(pairs));
  }
  // Rows of four lanes (n of them, n a multiple of 4) into four rows of `stride` floats, one per lane.
  static void columns(const float* rows, int n, float* out, int stride) {
    for (int i = 0; i < n; i += 4) {
      __m128 r0 = _mm_load_ps(rows + 4 * i), r1 = _mm_load_ps(rows + 4 * i + 4);
      __m128 r2 = _mm_load_ps(rows + 4 * i + 8), r3 = _mm_load_ps(rows + 4 * i + 12);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_store_ps(out + i, r0);
      _mm_store_ps(out + stride + i, r1);
      _mm_store_ps(out + 2 * stride + i, r2);
      _mm_store_ps(out + 3 * stride + i, r3);
    }
  }
  // Each lane's sample pair at its byte offset from one base.
  static I readPairsAt(const char* base, I offset) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), offset);
    int32_t pair[4];
    for (int j = 0; j < 4; ++j) std::memcpy(&pair[j], base + at[j], sizeof pair[j]);
    return _mm_set_epi32(pair[3], pair[2], pair[1], pair[0]);
  }
  static F lookup(const float* table, I index) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    return _mm_set_ps(table[at[3]], table[at[2]], table[at[1]], table[at[0]]);
  }
};

}  // namespace

void renderGroupRunSse2(Voice* const* voices, VoiceGroupLanes& group, int base, int lanes, int n) {
  GroupKernel<Sse2>::run(voices, group, base, lanes, n);
}
#endif

// The plain scalar form of a run: voice by voice, sample by sample.
static void renderGroupRunScalar(Voice* const voices[VoiceGroupLanes::kLanes], VoiceGroupLanes& g, int lanes,
                                 int n) {
  for (int j = 0; j < VoiceGroupLanes::kLanes; ++j) {
    if (!((lanes >> j) & 1)) continue;
    Voice& v = *voices[j];
    g.runEnd[j] = n;
    const int updateAt = v.controlCountdown;  // its control update inside the run, if any
    for (int i = 0; i < n; ++i) {
      if (i == updateAt) v.controlUpdate();
      v.renderSampleBody();
      g.outLeft[j][i] = v.leftOutput;
      g.outRight[j][i] = v.rightOutput;
      if (v.finished) {
        g.runEnd[j] = i + 1;
        break;
      }
    }
  }
}

void Voice::renderGroupRun(Voice* const voices[VoiceGroupLanes::kLanes], VoiceGroupLanes& group, int lanes, int n,
                           InstructionSet set) {
#if defined(__SSE2__)
#if defined(VORNA_AVX2_KERNEL)
  if (set == InstructionSet::kAvx2 && (lanes & 0x0f) && (lanes & 0xf0)) {
    renderGroupRunAvx2(voices, group, lanes, n);
    return;
  }
#endif
  if (set != InstructionSet::kScalar) {
    // Four lanes at a time; with AVX2 a group whose voices sit in one half takes this too. A voice
    // alone in its four lanes costs less in the scalar form (about 1 300 instructions a sample for
    // six operators, against 1 900 for a group of four lanes with one sounding).
    for (int half = 0; half < 2; ++half) {
      const int bits = (lanes >> (4 * half)) & 0x0f;
      if (bits & (bits - 1))
        renderGroupRunSse2(voices + 4 * half, group, 4 * half, bits, n);
      else if (bits)
        renderGroupRunScalar(voices, group, bits << (4 * half), n);
    }
    return;
  }
#endif
  renderGroupRunScalar(voices, group, lanes, n);
}

const char* voiceRenderPath() {
  switch (engineInstructionSet()) {
    case InstructionSet::kAvx2:
      return "avx2 (groups of eight voices in lanes, runs of samples)";
    case InstructionSet::kSse2:
      return "sse2 (groups of four voices in lanes, runs of samples)";
    default:
      return "scalar (voice by voice, runs of samples)";
  }
}

// The plain scalar form, compiled in every build: the vector forms above compute, lane for lane,
// exactly what this computes, and the tests hold them to it bit for bit.
void Voice::renderSampleReference() {
  // Sequencer
  if (ev_.stepCount != 0) runSequencer();
  renderSampleBody();
}

void Voice::renderSampleBody() {
  // FM inputs from the previous sample's outputs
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

  // Pitch factor
  const float g = globalPitchEnvelope.step();
  const float depth = ev_.vibratoDepth * vibratoPressureAmount;
  const float pitchFactor = (g * depth + 1.0f - depth) * bendFactor;

  // Operators into the buses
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
  finishSample(bus1, bus2, raw, running);
}

bool Voice::finishSample(float bus1, float bus2, float raw, int running) {
  // AM units
  const float am1 = amUnit[0].compute();
  const float am2 = amUnit[1].compute();
  bus1 += am1 * ev_.amOut1Level[0] + am2 * ev_.amOut1Level[1];
  bus2 += am1 * ev_.amOut2Level[0] + am2 * ev_.amOut2Level[1];
  raw += am1 * ev_.amRawLevel[0] + am2 * ev_.amRawLevel[1];

  // Filters and mix
  const float y1 = filter[0].process(bus1);
  const float y2 = filter[1].process(bus2);
  leftOutput = y1 * filterLeftGain[0] + y2 * filterLeftGain[1] + raw;
  rightOutput = y1 * filterRightGain[0] + y2 * filterRightGain[1] + raw;

  // A voice has started once a level envelope runs, and is finished when none runs any more
  if (!started)
    started = running != 0;
  else
    finished = running == 0;
  return finished;
}

void Voice::controlUpdate() {
  ++age;
  for (int f = 0; f < 2; ++f) {
    if (!filter[f].active()) continue;
    // Cutoff, resonance and envelope amount are read as stored host values at every update.
    const float amount = program_.value(param::kFilterEnvMod + f);
    const float m =
        filterEnvelope[f].isRunning() ? 1.0f - amount + amount * filterEnvelope[f].step() : 1.0f - amount;
    float cutoff = program_.value(param::kFilterCutoff + f) * pressureCutoffFactor[f] * m;
    if (timbreCutoffFactor != 1.0f) cutoff = std::min(cutoff * timbreCutoffFactor, 1.0f);
    const float resonance = program_.value(param::kFilterRez + f) * pressureResonanceFactor[f];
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
