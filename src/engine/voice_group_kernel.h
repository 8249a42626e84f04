// The group kernel: the voices of a group storage side by side, one voice per lane, over a run of
// samples. Written once over a set of lane operations S (S::kWidth lanes: SSE2 in voice.cpp, AVX2 in
// voice_avx2.cpp); every lane does exactly the arithmetic of Voice::renderSampleReference in the
// same order, and is written only where the scalar form writes it. Segment changes, positions that
// need more than one wrap step, and the AM units, filters and mix go through the scalar code of the
// lane's voice (out of line, in voice.cpp).
//
// Include only from those two files, with S in an unnamed namespace, so that each build of the
// kernel stays inside its own object file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/engine_caches.h"
#include "engine/filter.h"
#include "engine/voice.h"
#include "patch/engine_values.h"

namespace vorna {

// One lane count for the storage and its blocks: a lane is a voice in all of them.
static_assert(OperatorLanes::kLanes == kVoiceLanes && EnvelopeLanes::kLanes == kVoiceLanes &&
                  VoiceGroupLanes::kLanes == kVoiceLanes,
              "every block of a group storage has one lane per voice");

template <class S>
struct GroupKernel {
  using F = typename S::F;
  using I = typename S::I;
  static constexpr int W = S::kWidth;
  static constexpr int kRun = VoiceGroupLanes::kRun;
  static constexpr int kAllLanes = (1 << W) - 1;

  // One tick of EnvelopeGenerator::step for the lanes from `base` whose mask is set; the others keep
  // their state. Answers the values, and in `done` the lanes whose countdown has just reached 0
  // (their segment change is left to the caller, after the tick, as step does).
  static F stepLanes(EnvelopeLanes& e, int base, I mask, int& done) {
    const F value = recurrence(e, base, true, mask);
    const I countdown = S::loadi(e.countdown + base);
    const I counting = S::andi(mask, S::cmpgti(countdown, S::zeroi()));
    const I next = S::addi(countdown, counting);  // counting lanes are -1
    S::storei(e.countdown + base, next);
    done = S::movemask(S::asF(S::andi(counting, S::cmpeqi(next, S::zeroi()))));
    return value;
  }

  // The recurrence of one tick, v and m stored (in the lanes of `mask` only when `masked`); answers
  // the value v + b.
  static F recurrence(EnvelopeLanes& e, int base, bool masked, I mask) {
    const F one = S::set1(1.0f);
    const F v = S::load(e.v + base);
    const F m = S::load(e.m + base);
    const F t = S::mul(S::load(e.d + base), m);
    const F v2 = S::mul(S::add(S::mul(t, S::load(e.c + base)), one), v);
    const F m2 = S::mul(S::sub(one, t), m);
    if (masked) {
      S::store(e.v + base, S::sel(S::asF(mask), v2, v));
      S::store(e.m + base, S::sel(S::asF(mask), m2, m));
    } else {
      S::store(e.v + base, v2);
      S::store(e.m + base, m2);
    }
    return S::add(v2, S::load(e.b + base));
  }

  // How an envelope block steps over a run. kSmooth: no lane's segment ends within the run, so a
  // tick is the recurrence alone (the countdowns were taken down by the run's length beforehand).
  // kFlat: besides, every lane holds a zero running term with a rate and weight in [0, 1] and a
  // finite exponent: the term stays a zero, the weight moves only itself, and v + b is the same
  // value every tick (b is not -0, so the zero's sign never shows). Either way the weight and the
  // term of a flat lane are read by nothing but the recurrence until the next segment replaces them.
  enum class Stepping { kFull, kSmooth, kFlat };
  struct EnvelopeRun {
    Stepping stepping = Stepping::kFull;
    bool masked = false;  // kSmooth: lanes outside the mask keep their state
    F value;              // kFlat: the value of every tick
  };

  static EnvelopeRun classify(EnvelopeLanes& e, int base, I mask, int bits, int n) {
    EnvelopeRun r;
    const I countdown = S::loadi(e.countdown + base);
    const I counting = S::andi(mask, S::cmpgti(countdown, S::zeroi()));
    if (S::movemask(S::asF(S::andnoti(S::cmpgti(countdown, S::set1i(n)), counting)))) return r;
    S::storei(e.countdown + base, S::subi(countdown, S::andi(counting, S::set1i(n))));
    const F zero = S::zero(), one = S::set1(1.0f);
    const F v = S::load(e.v + base), b = S::load(e.b + base), c = S::load(e.c + base);
    const F d = S::load(e.d + base), m = S::load(e.m + base);
    const F unit =
        S::andf(S::andf(S::cmpge(d, zero), S::cmple(d, one)), S::andf(S::cmpge(m, zero), S::cmple(m, one)));
    const F finite = S::cmpeq(S::sub(c, c), zero);
    const F negativeZero = S::asF(S::cmpeqi(S::asI(b), S::set1i(INT32_MIN)));
    const F flat = S::andnotf(negativeZero, S::andf(S::andf(S::cmpeq(v, zero), unit), finite));
    if ((S::movemask(flat) & bits) == bits) {
      r.stepping = Stepping::kFlat;
      r.value = S::add(v, b);
    } else {
      r.stepping = Stepping::kSmooth;
      r.masked = bits != (1 << W) - 1;
    }
    return r;
  }

  // A tick of any block; `kind` and `k` name it for the segment changes.
  static F tick(EnvelopeLanes& e, int base, const EnvelopeRun& r, I mask, Voice* const* voices, LaneEnvelope kind,
                int k) {
    if (r.stepping == Stepping::kFlat) return r.value;
    if (r.stepping == Stepping::kSmooth) return recurrence(e, base, r.masked, mask);
    int done;
    const F value = stepLanes(e, base, mask, done);
    if (done) Voice::segmentsDone(voices, kind, k, done);
    return value;
  }

  // The values of a block classified kSmooth or kFlat over a run of n ticks.
  static void tickRun(EnvelopeLanes& e, int base, const EnvelopeRun& r, I mask, int n, F* out) {
    if (r.stepping == Stepping::kFlat) {
      for (int i = 0; i < n; ++i) out[i] = r.value;
      return;
    }
    const F one = S::set1(1.0f);
    const F c = S::load(e.c + base), d = S::load(e.d + base), b = S::load(e.b + base);
    const F v0 = S::load(e.v + base), m0 = S::load(e.m + base);
    F v = v0, m = m0;
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) {
      const F t = S::mul(d, m);
      v = S::mul(S::add(S::mul(t, c), one), v);
      m = S::mul(S::sub(one, t), m);
      out[i] = S::add(v, b);
    }
    if (r.masked) {
      v = S::sel(S::asF(mask), v, v0);
      m = S::sel(S::asF(mask), m, m0);
    }
    S::store(e.v + base, v);
    S::store(e.m + base, m);
  }

  // Operator k's phase over the run: each sample's position before the wrap into `raw`, the wrapped
  // phase left in the lanes (those in `mask`; the others keep theirs). Glide, the operator's pitch
  // envelope and the voice's pitch factor make the increment.
  static void phaseRun(Voice* const* voices, VoiceGroupLanes& g, int base, int k, I mask, int bits, int n,
                       const EnvelopeRun& pitchRun, const EnvelopeRun& globalRun, bool glides,
                       const F* pitchFactor, F* raw) {
    OperatorLanes& ol = g.operators[k];
    const F end = S::load(ol.tableEnd + base);
    const F loop = S::load(ol.loopLength + base);
    const F increment = S::load(ol.phaseIncrement + base);
    const F maskF = S::asF(mask);
    const bool masked = bits != (1 << W) - 1;
    const F start = S::load(ol.phase + base);
    F phase = start;
    if (!glides && pitchRun.stepping == Stepping::kFlat && globalRun.stepping == Stepping::kFlat) {
      // A steady increment: the scalar form's product, once
      const F step =
          S::mul(S::mul(S::mul(S::load(ol.glideFactor + base), increment), pitchRun.value), pitchFactor[0]);
      int i = 0;
      // Four samples at a time, checked once: a lane that needed more than one wrap step in them
      // has the four done again one by one, with the scalar wrap where it is needed.
      for (; i + 4 <= n; i += 4) {
        const F from = phase;
        F inRange = S::asF(S::set1i(-1));
        for (int t = 0; t < 4; ++t) {
          const F p = S::add(phase, step);
          raw[i + t] = p;
          phase = S::subWhere(S::cmpge(p, end), p, loop);
          inRange = S::andf(inRange, S::cmplt(phase, end));
        }
        if (S::movemask(S::andnotf(inRange, maskF)) == 0) continue;
        phase = from;
        for (int t = 0; t < 4; ++t) {
          const F p = S::add(phase, step);
          raw[i + t] = p;
          phase = S::subWhere(S::cmpge(p, end), p, loop);
          if (const int wrap = S::movemask(S::andnotf(S::cmplt(phase, end), maskF)))
            phase = wrapPhase(voices, k, wrap, p, phase);
        }
      }
      for (; i < n; ++i) {
        const F p = S::add(phase, step);
        raw[i] = p;
        phase = S::subWhere(S::cmpge(p, end), p, loop);
        if (const int wrap = S::movemask(S::andnotf(S::cmplt(phase, end), maskF)))
          phase = wrapPhase(voices, k, wrap, p, phase);
      }
    } else {
      F factor = S::load(ol.glideFactor + base);
      for (int i = 0; i < n; ++i) {
        const F e = tick(g.pitch[k], base, pitchRun, mask, voices, kPitchEnvelope, k);
        if (glides) {
          const I count = S::loadi(ol.glideCount + base);
          const I gliding = S::andnoti(S::cmpeqi(count, S::zeroi()), mask);
          factor = S::sel(S::asF(gliding), S::add(factor, S::load(ol.glideIncrement + base)), factor);
          S::storei(ol.glideCount + base, S::addi(count, gliding));
        }
        const F p = S::add(phase, S::mul(S::mul(S::mul(factor, increment), e), pitchFactor[i]));
        raw[i] = p;
        phase = S::subWhere(S::cmpge(p, end), p, loop);
        if (const int wrap = S::movemask(S::andnotf(S::cmplt(phase, end), maskF)))
          phase = wrapPhase(voices, k, wrap, p, phase);
      }
      if (glides)
        S::store(ol.glideFactor + base,
                 masked ? S::sel(maskF, factor, S::load(ol.glideFactor + base)) : factor);
    }
    S::store(ol.phase + base, masked ? S::sel(maskF, phase, start) : phase);
  }

  // The scalar wrap of the lanes in `wrap` from their raw positions p.
  static F wrapPhase(Voice* const* voices, int k, int wrap, F p, F phase) {
    alignas(32) float rawPhase[W], wrapped[W];
    S::store(rawPhase, p);
    S::store(wrapped, phase);
    Voice::wrapPhaseLanes(voices, k, wrap, rawPhase, wrapped);
    return S::load(wrapped);
  }

  // Operator k's FM sum over the first `kSources` sources, in the scalar form's order.
  template <int kSources>
  static F fmSum(const F (&amount)[kNumFmSlots][kNumOperators], const F* sources, int k) {
    F sum = S::zero();
    for (int s = 0; s < kSources; ++s) sum = S::add(sum, S::mul(amount[s][k], sources[s]));
    return sum;
  }

  // Operator::waveshape in lanes: s blended towards the shaper curve by amount x envelope; lanes
  // outside `on` look up entry 0.
  static F waveshape(F s, const float* table, F envelope, F amount, I on) {
    const F half = S::set1(0.5f);
    const F x = S::mul(S::add(s, half), S::set1(255.0f));
    I at = S::round(S::sub(x, half));
    at = S::andnoti(S::cmpgti(S::zeroi(), at), at);
    const I top = S::set1i(254);
    at = S::andi(S::seli(S::cmpgti(at, top), top, at), on);
    const F t0 = S::lookup(table, at);
    const F w = S::add(t0, S::mul(S::sub(x, S::toFloat(at)), S::sub(S::lookup(table + 1, at), t0)));
    return S::add(s, S::mul(S::mul(amount, envelope), S::sub(S::sub(w, half), s)));
  }

  // One sample of operator k on the short path: every lane runs it the whole run, its level and
  // shaper envelopes worked out beforehand, its waves read from one base. q is its read position
  // before the wrap; kBuses adds it to buses 1 and 2 besides the raw output.
  template <bool kBuses>
  static inline __attribute__((always_inline)) void plainSample(
      Voice* const* voices, OperatorLanes& ol, int base, int k, F q, F level, const char* waveBase,
      I waveOffset, const float* shaper, F ws, const EngineValues& ev, F& bus1, F& bus2, F& raw) {
    const F end = S::load(ol.tableEnd + base);
    const F q1 = S::addWhere(S::cmplt(q, S::zero()), q, end);
    const F q2 = S::subWhere(S::cmpge(q1, end), q1, S::load(ol.loopLength + base));
    F qr = q2;
    if (const int inRange = S::movemask(S::andf(S::cmpge(q2, S::zero()), S::cmplt(q2, end)));
        inRange != kAllLanes) {
      const int wrap = ~inRange & kAllLanes;
      alignas(32) float rawQ[W], read[W];
      S::store(rawQ, q);
      S::store(read, q2);
      Voice::wrapReadLanes(voices, k, wrap, rawQ, read);
      qr = S::load(read);
    }
    const I index = S::round(S::sub(qr, S::set1(0.5f)));
    const I pair = S::readPairsAt(waveBase, S::addi(waveOffset, S::slli2(index)));
    const F a = S::toFloat(S::srai16(S::slli16(pair)));
    const F b = S::toFloat(S::srai16(pair));
    const F f = S::sub(qr, S::toFloat(index));
    F s = S::mul(S::add(a, S::mul(f, S::sub(b, a))), S::set1(1.0f / 65536.0f));
    if (shaper) s = waveshape(s, shaper, ws, S::load(ol.wsAmount + base), S::set1i(-1));
    const F value = S::mul(s, level);
    S::store(ol.outputValue + base, value);
    if (kBuses) {
      bus1 = S::add(bus1, S::mul(value, S::set1(ev.out1Level[k])));
      bus2 = S::add(bus2, S::mul(value, S::set1(ev.out2Level[k])));
    }
    raw = S::add(raw, S::mul(value, S::set1(ev.rawLevel[k])));
  }

  // Lanes whose generator runs, among those in mask.
  static I runningLanes(const EnvelopeLanes& e, int base, I mask) {
    return S::andnoti(S::cmpeqi(S::loadi(e.running + base), S::zeroi()), mask);
  }

  // One filter of every lane, all in the same mode: coefficients and state in lanes.
  struct FilterRun {
    int mode = 0;       // 0: no lane has this filter; -1: the lanes differ, each runs its own
    FilterOutput output = FilterOutput::low;
    int stages = 0;
    F f, q, d, low, high, previousInput;  // low, high: the band state's bounds
    F stageLow[3], stageBand[3], stageHigh[3], stageNotch[3];
  };

  // The coefficients and state of filter `index` of the lanes' voices, the stages the mode uses.
  static void loadFilter(Voice* const* voices, int lanes, int index, FilterRun& r) {
    int mode = -2;
    for (int j = 0; j < W; ++j) {
      if (!((lanes >> j) & 1)) continue;
      const int m = voices[j]->filter[index].mode();
      mode = mode == -2 || mode == m ? m : -1;
    }
    r.mode = mode;
    if (mode <= 0) return;
    r.output = filterMode(mode).output;
    r.stages = filterMode(mode).stages;
    const int rows = 6 + 4 * r.stages;
    alignas(32) float field[6 + 12][W];
    for (int j = 0; j < W; ++j) {
      if (!((lanes >> j) & 1)) {
        for (int row = 0; row < rows; ++row) field[row][j] = 0.0f;
        continue;
      }
      laneToFields(voices[j]->filter[index].lane(), r.stages, field, j);
    }
    r.f = S::load(field[0]);
    r.q = S::load(field[1]);
    r.d = S::load(field[2]);
    r.low = S::load(field[3]);
    r.high = S::load(field[4]);
    r.previousInput = S::load(field[5]);
    for (int k = 0; k < 3; ++k) {
      const bool used = k < r.stages;
      r.stageLow[k] = used ? S::load(field[6 + 4 * k]) : S::zero();
      r.stageBand[k] = used ? S::load(field[7 + 4 * k]) : S::zero();
      r.stageHigh[k] = used ? S::load(field[8 + 4 * k]) : S::zero();
      r.stageNotch[k] = used ? S::load(field[9 + 4 * k]) : S::zero();
    }
  }

  // The state of the lanes in `bits` back to their voices' filters.
  static void storeFilter(Voice* const* voices, int bits, int index, const FilterRun& r) {
    if (r.mode <= 0) return;
    alignas(32) float field[1 + 12][W];
    S::store(field[0], r.previousInput);
    for (int k = 0; k < r.stages; ++k) {
      S::store(field[1 + 4 * k], r.stageLow[k]);
      S::store(field[2 + 4 * k], r.stageBand[k]);
      S::store(field[3 + 4 * k], r.stageHigh[k]);
      S::store(field[4 + 4 * k], r.stageNotch[k]);
    }
    for (int rest = bits; rest != 0; rest &= rest - 1) {
      const int j = __builtin_ctz(rest);
      Filter::Lane& x = voices[j]->filter[index].lane();
      x.previousInput = field[0][j];
      for (int k = 0; k < r.stages; ++k) {
        x.stages[k].low = field[1 + 4 * k][j];
        x.stages[k].band = field[2 + 4 * k][j];
        x.stages[k].high = field[3 + 4 * k][j];
        x.stages[k].notch = field[4 + 4 * k][j];
      }
    }
  }

  // The control updates of the lanes in `bits` in the middle of a run: the filters in lanes hand
  // their state to the voices, which update, and take the new coefficients and state back.
  static void controlUpdates(Voice* const* voices, int bits, bool filtersInLanes, FilterRun* filters) {
    if (filtersInLanes)
      for (int index = 0; index < 2; ++index) storeFilter(voices, bits, index, filters[index]);
    for (int rest = bits; rest != 0; rest &= rest - 1) voices[__builtin_ctz(rest)]->controlUpdate();
    if (filtersInLanes)
      for (int index = 0; index < 2; ++index) refreshFilter(voices, bits, index, filters[index]);
  }

  // Lanes `bits` of a filter in lanes from their voices again; the other lanes as they are.
  static void refreshFilter(Voice* const* voices, int bits, int index, FilterRun& r) {
    if (r.mode <= 0) return;
    alignas(32) float field[6 + 12][W];
    F* row[6 + 12] = {&r.f, &r.q, &r.d, &r.low, &r.high, &r.previousInput};
    for (int k = 0; k < r.stages; ++k) {
      row[6 + 4 * k] = &r.stageLow[k];
      row[7 + 4 * k] = &r.stageBand[k];
      row[8 + 4 * k] = &r.stageHigh[k];
      row[9 + 4 * k] = &r.stageNotch[k];
    }
    const int rows = 6 + 4 * r.stages;
    for (int x = 0; x < rows; ++x) S::store(field[x], *row[x]);
    for (int rest = bits; rest != 0; rest &= rest - 1) {
      const int j = __builtin_ctz(rest);
      laneToFields(voices[j]->filter[index].lane(), r.stages, field, j);
    }
    for (int x = 0; x < rows; ++x) *row[x] = S::load(field[x]);
  }

  // One voice's filter record into column j of the rows loadFilter packs.
  static void laneToFields(const Filter::Lane& x, int stages, float (*field)[W], int j) {
    field[0][j] = x.f;
    field[1][j] = x.q;
    field[2][j] = x.d;
    field[3][j] = -x.bandLimit;
    field[4][j] = x.bandLimit;
    field[5][j] = x.previousInput;
    for (int k = 0; k < stages; ++k) {
      field[6 + 4 * k][j] = x.stages[k].low;
      field[7 + 4 * k][j] = x.stages[k].band;
      field[8 + 4 * k][j] = x.stages[k].high;
      field[9 + 4 * k][j] = x.stages[k].notch;
    }
  }

  // Filter::run in lanes: two sub-steps per stage, the band state held within its bounds.
  static F processFilter(FilterRun& r, F input) {
    const F half = S::set1(0.5f);
    F u1 = S::mul(S::add(input, r.previousInput), half);
    F u2 = input;
    r.previousInput = input;
    F y = S::zero();
    for (int k = 0; k < r.stages; ++k) {
      F first = S::zero(), second = S::zero();
      for (int step = 0; step < 2; ++step) {
        const F u = step == 0 ? u1 : u2;
        const F b0 = S::min(r.high, S::max(r.low, r.stageBand[k]));  // min(max(band, -L), L)
        r.stageNotch[k] = S::sub(u, S::mul(r.q, b0));
        r.stageLow[k] = S::add(r.stageLow[k], S::mul(r.f, b0));
        r.stageHigh[k] = S::sub(r.stageNotch[k], r.stageLow[k]);
        r.stageBand[k] =
            S::sub(S::add(b0, S::mul(r.f, r.stageHigh[k])), S::mul(r.d, S::mul(S::mul(b0, b0), b0)));
        const F tap = r.output == FilterOutput::low    ? r.stageLow[k]
                      : r.output == FilterOutput::high ? r.stageHigh[k]
                      : r.output == FilterOutput::band ? r.stageBand[k]
                                                       : r.stageNotch[k];
        (step == 0 ? first : second) = tap;
      }
      y = S::mul(S::add(first, second), half);
      u1 = y;
      u2 = y;
    }
    return y;
  }

  static void run(Voice* const* voices, VoiceGroupLanes& g, const int base, int lanes, const int n) {
    Voice* first = nullptr;
    for (int j = W - 1; j >= 0; --j)
      if ((lanes >> j) & 1) first = voices[j];
    if (!first) return;
    const EngineValues& ev = first->ev_;
    const float* const* shapers = first->caches_.shaperSlot(0);
    const I zero = S::zeroi();
    const F one = S::set1(1.0f);
    const F half = S::set1(0.5f);

    // What stays the same over the run: the lanes that sound, the operators each lane runs, the
    // program's amounts as broadcasts, each voice's vibrato depth and bend.
    int enabledBits[kNumOperators];
    I enabled[kNumOperators];
    bool glides[kNumOperators];  // a lane's glide count only goes down to 0
    for (int k = 0; k < kNumOperators; ++k) {
      const OperatorLanes& ol = g.operators[k];
      enabledBits[k] = S::trueBits(ol.enabled + base) & lanes;
      enabled[k] = S::maskOfBits(enabledBits[k]);
      glides[k] = (~S::movemask(S::asF(S::cmpeqi(S::loadi(ol.glideCount + base), zero))) & lanes) != 0;
    }
    I live = S::maskOfBits(lanes);
    F fmAmount[kNumFmSlots][kNumOperators];
    for (int s = 0; s < kNumFmSlots; ++s)
      for (int k = 0; k < kNumOperators; ++k) fmAmount[s][k] = S::set1(ev.fmAmount[s][k]);
    alignas(32) float am[2][W] = {};
    alignas(32) float depthOf[W] = {};
    alignas(32) float bendOf[W] = {};
    for (int j = 0; j < W; ++j) {
      if (!((lanes >> j) & 1)) continue;
      const Voice& v = *voices[j];
      am[0][j] = v.amUnit[0].output;
      am[1][j] = v.amUnit[1].output;
      depthOf[j] = ev.vibratoDepth * v.vibratoPressureAmount;
      bendOf[j] = v.bendFactor;
      g.runEnd[base + j] = n;
    }
    const F depth = S::load(depthOf);
    const F bend = S::load(bendOf);

    // The tail in lanes too when every voice's AM units read the same sources (they come from the
    // program, so they do unless a lane's voice started before an edit); the filters per lane, and
    // none at all when no lane has one. A bus no lane's filter reads is not summed.
    int amSource[2][3];
    bool vectorTail = first->amSources(amSource);
    bool busRead[2] = {false, false};
    alignas(32) float gainOf[4][W] = {};
    int startedBits = 0;
    for (int j = 0; j < W; ++j) {
      if (!((lanes >> j) & 1)) continue;
      const Voice& v = *voices[j];
      int other[2][3];
      vectorTail = vectorTail && v.amSources(other) && std::memcmp(other, amSource, sizeof other) == 0;
      busRead[0] = busRead[0] || v.filter[0].active();
      busRead[1] = busRead[1] || v.filter[1].active();
      gainOf[0][j] = v.filterLeftGain[0];
      gainOf[1][j] = v.filterLeftGain[1];
      gainOf[2][j] = v.filterRightGain[0];
      gainOf[3][j] = v.filterRightGain[1];
      if (v.started) startedBits |= 1 << j;
    }
    const bool anyFilter = busRead[0] || busRead[1];
    const F leftGain1 = S::load(gainOf[0]), leftGain2 = S::load(gainOf[1]);
    const F rightGain1 = S::load(gainOf[2]), rightGain2 = S::load(gainOf[3]);
    F amOut[2] = {S::load(am[0]), S::load(am[1])};
    FilterRun filters[2];
    const bool filtersInLanes = vectorTail && anyFilter;
    if (filtersInLanes)
      for (int index = 0; index < 2; ++index) loadFilter(voices, lanes, index, filters[index]);

    // The control updates inside the run (filter coefficients, a flush of their state): lane j's
    // comes before sample updateAt[j], as the voice-by-voice loop ticks it. A run is no longer than
    // the update interval, so a lane has at most one; sample 0's came before the run.
    int updateAt[W];
    int nextUpdate = n;
    for (int j = 0; j < W; ++j) {
      updateAt[j] = n;
      if (!((lanes >> j) & 1)) continue;
      updateAt[j] = std::min((int)voices[j]->controlCountdown, n);
      nextUpdate = std::min(nextUpdate, updateAt[j]);
    }

    // The envelopes: which step in full, which only by their recurrence, which give one value.
    const EnvelopeRun globalRun = classify(g.globalPitch, base, live, lanes, n);
    EnvelopeRun levelRun[kNumOperators], wsRun[kNumOperators];
    // An operator at a flat level of 0 without a shaper gives zeros (its reads are finite): it only
    // moves its phase, and nothing reads its FM input or its output beyond a sum.
    bool silent[kNumOperators];
    // Each lane's wave as an offset in bytes from one base, when every offset fits 32 bits.
    const char* waveBase[kNumOperators];
    I waveOffset[kNumOperators];
    bool commonBase[kNumOperators];

    // What does not depend on the FM matrix is worked out for the whole run first, operator by
    // operator in short loops: the pitch factor, each operator's phase (before its wrap, as the read
    // position adds to it) and its level and shaper envelopes unless a segment ends in the run. A
    // lane whose operator stops in the run goes on in these loops; what they give it is never read
    // again in the note.
    F pitchFactor[kRun];
    for (int i = 0; i < n; ++i) {
      const F gp = tick(g.globalPitch, base, globalRun, live, voices, kGlobalPitchEnvelope, 0);
      pitchFactor[i] = S::mul(S::sub(S::add(S::mul(gp, depth), one), depth), bend);
    }
    F rawPhase[kNumOperators][kRun];
    F levelOf[kNumOperators][kRun];
    F wsOf[kNumOperators][kRun];
    for (int k = 0; k < kNumOperators; ++k) {
      const int bits = enabledBits[k];
      silent[k] = commonBase[k] = false;
      if (bits == 0) continue;
      OperatorLanes& ol = g.operators[k];
      const I mask = enabled[k];
      levelRun[k] = classify(g.level[k], base, mask, bits, n);
      if (levelRun[k].stepping != Stepping::kFull)
        tickRun(g.level[k], base, levelRun[k], mask, n, levelOf[k]);
      if (shapers[k]) {
        wsRun[k] = classify(g.ws[k], base, mask, bits, n);
        if (wsRun[k].stepping != Stepping::kFull) tickRun(g.ws[k], base, wsRun[k], mask, n, wsOf[k]);
      }
      phaseRun(voices, g, base, k, mask, bits, n, classify(g.pitch[k], base, mask, bits, n), globalRun,
               glides[k], pitchFactor, rawPhase[k]);
      silent[k] = !shapers[k] && levelRun[k].stepping == Stepping::kFlat &&
                  (S::movemask(S::cmpeq(levelRun[k].value, S::zero())) & bits) == bits;
      if (silent[k]) continue;
      alignas(32) int32_t offset[W] = {};
      const char* at = reinterpret_cast<const char*>(ol.waveData[base + __builtin_ctz(bits)]);
      bool fits = (S::movemask(S::cmplt(S::load(ol.tableEnd + base), S::set1(0x1p26f))) & bits) == bits;
      for (int rest = bits; rest != 0; rest &= rest - 1) {
        const int j = __builtin_ctz(rest);
        const long difference = reinterpret_cast<const char*>(ol.waveData[base + j]) - at;
        fits = fits && (unsigned long)(difference + (1L << 30)) < (1UL << 31);
        offset[j] = (int32_t)difference;
      }
      commonBase[k] = fits;
      waveBase[k] = at;
      waveOffset[k] = S::loadi(offset);
    }

    // AM units whose three sources are constants (unit 2 may read unit 1's) give one value the whole
    // run, and so do their shares of the buses. When both units' outputs stay finite (their sources
    // are constants and operators without a shaper, whose reads and levels are finite) and no
    // operator's FM input takes them, their FM terms are left out: 0 times a finite value added to a
    // sum that started at +0 leaves it as it is.
    bool amConstant[2] = {false, false};
    bool amFinite[2] = {false, false};
    F amValue[2] = {S::zero(), S::zero()};
    if (vectorTail) {
      for (int u = 0; u < 2; ++u) {
        F product[3];
        bool constant = true, finite = true;
        for (int slot = 0; slot < 3; ++slot) {
          const int source = amSource[u][slot];
          constant = constant && (source == kAmOne || source == kAmZero ||
                                  (source == kAmUnit1 && u == 1 && amConstant[0]));
          finite = finite && (source == kAmOne || source == kAmZero ||
                              (source == kAmUnit1 && u == 1 && amFinite[0]) ||
                              (source >= 0 && source < kNumOperators && !shapers[source]));
          product[slot] = source == kAmOne ? one : source == kAmUnit1 ? amValue[0] : S::zero();
        }
        amConstant[u] = constant;
        amFinite[u] = finite;
        if (constant) amValue[u] = S::mul(S::mul(product[0], product[1]), product[2]);
      }
    }
    const bool amSteady = amConstant[0] && amConstant[1];
    F amShare[3] = {};  // raw, bus 1, bus 2
    if (amSteady) {
      amShare[0] = S::add(S::mul(amValue[0], S::set1(ev.amRawLevel[0])),
                          S::mul(amValue[1], S::set1(ev.amRawLevel[1])));
      amShare[1] = S::add(S::mul(amValue[0], S::set1(ev.amOut1Level[0])),
                          S::mul(amValue[1], S::set1(ev.amOut1Level[1])));
      amShare[2] = S::add(S::mul(amValue[0], S::set1(ev.amOut2Level[0])),
                          S::mul(amValue[1], S::set1(ev.amOut2Level[1])));
    }
    bool amUnheard = amFinite[0] && amFinite[1] &&
                     S::movemask(S::cmpeq(S::sub(amOut[0], amOut[0]), S::zero())) == (1 << W) - 1 &&
                     S::movemask(S::cmpeq(S::sub(amOut[1], amOut[1]), S::zero())) == (1 << W) - 1;
    for (int k = 0; k < kNumOperators; ++k)
      amUnheard = amUnheard && ev.fmAmount[6][k] == 0.0f && ev.fmAmount[7][k] == 0.0f;

    // Where each AM source is read from: an operator's outputs, the units' outputs so far, 1 or 0.
    alignas(32) float amLanes[2][W];
    alignas(32) float constant[2][W];
    const float* amFrom[2][3] = {};
    if (vectorTail) {
      for (int j = 0; j < W; ++j) {
        constant[0][j] = 1.0f;
        constant[1][j] = 0.0f;
      }
      // The outputs of the sample before the run: what a unit reads of the other's (or its own)
      // until it is worked out again.
      S::store(amLanes[0], amOut[0]);
      S::store(amLanes[1], amOut[1]);
      for (int u = 0; u < 2; ++u)
        for (int slot = 0; slot < 3; ++slot) {
          const int source = amSource[u][slot];
          amFrom[u][slot] = source >= 0 && source < kNumOperators ? g.operators[source].outputValue + base
                            : source == kAmUnit1                  ? amLanes[0]
                            : source == kAmUnit2                  ? amLanes[1]
                            : source == kAmOne                    ? constant[0]
                                                                  : constant[1];
        }
    }

    // Operators every lane runs the whole run, their level and shaper envelopes worked out
    // beforehand, reading from one base: the short path. When no level envelope can end in the run,
    // the count of running operators is the same in every sample.
    bool plain[kNumOperators];
    bool steadyRunning = true;
    I runningSteady = zero;
    const bool anyBus = busRead[0] || busRead[1];
    // When every operator takes it (the usual case with six sounding), one loop without tests
    // renders them all.
    bool allPlain = true;
    F fmScale[kNumOperators];
    for (int k = 0; k < kNumOperators; ++k) {
      plain[k] = enabledBits[k] == kAllLanes && levelRun[k].stepping != Stepping::kFull &&
                 (!shapers[k] || wsRun[k].stepping != Stepping::kFull) && commonBase[k] && !silent[k];
      allPlain = allPlain && plain[k];
      fmScale[k] = S::load(g.operators[k].fmInputScale + base);
      if (enabledBits[k] == 0) continue;
      steadyRunning = steadyRunning && levelRun[k].stepping != Stepping::kFull;
      runningSteady = S::subi(runningSteady, enabled[k]);
    }

    alignas(32) float rows[2][kRun][W];  // left and right outputs, sample by sample
    F fmInput[kNumOperators];
    for (int i = 0; i < n; ++i) {
      if (i == nextUpdate) {
        int bits = 0;
        nextUpdate = n;
        for (int j = 0; j < W; ++j) {
          if (updateAt[j] == i)
            bits |= 1 << j;
          else if (updateAt[j] > i)
            nextUpdate = std::min(nextUpdate, updateAt[j]);
        }
        controlUpdates(voices, bits & lanes, filtersInLanes, filters);
      }
      // FM inputs from the previous sample's outputs
      F sources[kNumFmSlots];
      for (int s = 0; s < kNumOperators; ++s) sources[s] = S::load(g.operators[s].outputValue + base);
      sources[6] = amOut[0];
      sources[7] = amOut[1];
      if (allPlain && amUnheard) {
#pragma GCC unroll 6
        for (int k = 0; k < kNumOperators; ++k)
          fmInput[k] = S::mul(fmScale[k], fmSum<kNumOperators>(fmAmount, sources, k));
      } else {
        for (int k = 0; k < kNumOperators; ++k) {
          if (enabledBits[k] == 0 || silent[k]) continue;
          const F sum = amUnheard ? fmSum<kNumOperators>(fmAmount, sources, k)
                                  : fmSum<kNumFmSlots>(fmAmount, sources, k);
          fmInput[k] = S::mul(S::load(g.operators[k].fmInputScale + base), sum);
        }
      }

      // Operators into the buses
      F bus1 = S::zero(), bus2 = S::zero(), raw = S::zero();
      I runningCount = steadyRunning ? runningSteady : zero;
      if (allPlain) {
        // Every operator on the short path: no test between them.
        if (anyBus) {
#pragma GCC unroll 6
          for (int k = 0; k < kNumOperators; ++k)
            plainSample<true>(voices, g.operators[k], base, k, S::add(rawPhase[k][i], fmInput[k]),
                              levelOf[k][i], waveBase[k], waveOffset[k], shapers[k], wsOf[k][i], ev, bus1,
                              bus2, raw);
        } else {
#pragma GCC unroll 6
          for (int k = 0; k < kNumOperators; ++k)
            plainSample<false>(voices, g.operators[k], base, k, S::add(rawPhase[k][i], fmInput[k]),
                               levelOf[k][i], waveBase[k], waveOffset[k], shapers[k], wsOf[k][i], ev, bus1,
                               bus2, raw);
        }
      }
#pragma GCC unroll 6
      for (int k = 0; k < kNumOperators && !allPlain; ++k) {
        const int wasBits = enabledBits[k];
        if (wasBits == 0) continue;
        if (plain[k]) {
          if (!steadyRunning) runningCount = S::subi(runningCount, enabled[k]);
          plainSample<true>(voices, g.operators[k], base, k, S::add(rawPhase[k][i], fmInput[k]),
                            levelOf[k][i], waveBase[k], waveOffset[k], shapers[k], wsOf[k][i], ev, bus1, bus2,
                            raw);
          continue;
        }
        const I was = enabled[k];
        I on = was;
        int onBits = wasBits;
        F level;
        OperatorLanes& ol = g.operators[k];
        if (levelRun[k].stepping == Stepping::kFull) {
          level = tick(g.level[k], base, levelRun[k], on, voices, kLevelEnvelope, k);
          on = runningLanes(g.level[k], base, on);
          onBits = S::movemask(S::asF(on));
          if (const int stopped = wasBits & ~onBits) {
            // An operator whose level envelope has ended stops here for the note.
            for (int j = 0; j < W; ++j)
              if ((stopped >> j) & 1) ol.enabled[base + j] = false;
            enabledBits[k] = onBits;
            enabled[k] = on;
          }
          if (onBits == 0) continue;
        } else {
          level = levelOf[k][i];
        }
        if (!steadyRunning) runningCount = S::subi(runningCount, on);
        if (silent[k]) {
          // Its output is +0 from the first sample of the run on (the scalar form's is a zero of
          // either sign, which no sum can tell apart).
          if (i == 0) S::store(ol.outputValue + base, S::andnotf(S::asF(on), S::load(ol.outputValue + base)));
          continue;
        }
        const F onMask = S::asF(on);
        // The read position, one step of each wrap loop. A position within [0, end) after it is
        // done; any other (one needing more steps, far out, not a number) takes the scalar wrap,
        // which a far one would take too.
        const F end = S::load(ol.tableEnd + base);
        const F q = S::add(rawPhase[k][i], fmInput[k]);
        const F q1 = S::addWhere(S::cmplt(q, S::zero()), q, end);
        const F q2 = S::subWhere(S::cmpge(q1, end), q1, S::load(ol.loopLength + base));
        F qr = q2;
        if (const int wrap =
                S::movemask(S::andnotf(S::andf(S::cmpge(q2, S::zero()), S::cmplt(q2, end)), onMask))) {
          alignas(32) float rawQ[W], read[W];
          S::store(rawQ, q);
          S::store(read, q2);
          Voice::wrapReadLanes(voices, k, wrap, rawQ, read);
          qr = S::load(read);
        }
        // Interpolated reads
        const I index = S::andi(S::round(S::sub(qr, half)), on);
        const I pair = commonBase[k] ? S::readPairsAt(waveBase[k], S::addi(waveOffset[k], S::slli2(index)))
                                     : S::readPairs(ol.waveData + base, index, onBits);
        const F a = S::toFloat(S::srai16(S::slli16(pair)));
        const F b = S::toFloat(S::srai16(pair));
        const F f = S::sub(qr, S::toFloat(index));
        F s = S::mul(S::add(a, S::mul(f, S::sub(b, a))), S::set1(1.0f / 65536.0f));
        // Waveshaping
        if (const float* table = shapers[k]) {
          const F ws = wsRun[k].stepping == Stepping::kFull ? tick(g.ws[k], base, wsRun[k], on, voices, kShaperEnvelope, k)
                                                            : wsOf[k][i];
          s = waveshape(s, table, ws, S::load(ol.wsAmount + base), on);
        }
        const F value = S::mul(s, level);
        // A lane whose operator was off adds nothing; one that stopped this sample adds 0 as the
        // scalar form does, which leaves a bus as it is (a bus starts at +0 and never becomes -0).
        F out;
        if (onBits == (1 << W) - 1) {
          S::store(ol.outputValue + base, value);
          out = value;
        } else {
          S::store(ol.outputValue + base, S::sel(onMask, value, S::load(ol.outputValue + base)));
          out = S::andf(onMask, value);
        }
        if (wasBits == lanes) {
          // Every lane that sounds adds (the others' sums are never read).
          if (busRead[0]) bus1 = S::add(bus1, S::mul(out, S::set1(ev.out1Level[k])));
          if (busRead[1]) bus2 = S::add(bus2, S::mul(out, S::set1(ev.out2Level[k])));
          raw = S::add(raw, S::mul(out, S::set1(ev.rawLevel[k])));
        } else {
          const F wasMask = S::asF(was);
          if (busRead[0]) bus1 = S::sel(wasMask, S::add(bus1, S::mul(out, S::set1(ev.out1Level[k]))), bus1);
          if (busRead[1]) bus2 = S::sel(wasMask, S::add(bus2, S::mul(out, S::set1(ev.out2Level[k]))), bus2);
          raw = S::sel(wasMask, S::add(raw, S::mul(out, S::set1(ev.rawLevel[k]))), raw);
        }
      }

      int finished = 0;
      if (vectorTail) {
        // AM units: each the product of its three sources, unit 1 before unit 2
        for (int u = 0; u < 2; ++u) {
          amOut[u] = amConstant[u] ? amValue[u]
                                   : S::mul(S::mul(S::load(amFrom[u][0]), S::load(amFrom[u][1])),
                                            S::load(amFrom[u][2]));
          S::store(amLanes[u], amOut[u]);
        }
        raw = S::add(raw, amSteady ? amShare[0]
                                   : S::add(S::mul(amOut[0], S::set1(ev.amRawLevel[0])),
                                            S::mul(amOut[1], S::set1(ev.amRawLevel[1]))));
        // Filters (a lane without one gives 0, as Filter::process does) and mix
        F y[2] = {S::zero(), S::zero()};
        if (anyFilter) {
          bus1 = S::add(bus1, amSteady ? amShare[1]
                                       : S::add(S::mul(amOut[0], S::set1(ev.amOut1Level[0])),
                                                S::mul(amOut[1], S::set1(ev.amOut1Level[1]))));
          bus2 = S::add(bus2, amSteady ? amShare[2]
                                       : S::add(S::mul(amOut[0], S::set1(ev.amOut2Level[0])),
                                                S::mul(amOut[1], S::set1(ev.amOut2Level[1]))));
          for (int index = 0; index < 2; ++index) {
            FilterRun& r = filters[index];
            const F bus = index == 0 ? bus1 : bus2;
            if (r.mode > 0) {
              y[index] = processFilter(r, bus);
            } else if (r.mode < 0) {
              alignas(32) float in[W], out[W] = {};
              S::store(in, bus);
              Voice::filterLanes(voices, lanes, index, in, out);
              y[index] = S::load(out);
            }
          }
        }
        const F y1 = y[0], y2 = y[1];
        S::store(rows[0][i], S::add(S::add(S::mul(y1, leftGain1), S::mul(y2, leftGain2)), raw));
        S::store(rows[1][i], S::add(S::add(S::mul(y1, rightGain1), S::mul(y2, rightGain2)), raw));
        // A voice starts with its first sounding sample and finishes when nothing sounds.
        const int silentLanes = S::movemask(S::asF(S::cmpeqi(runningCount, zero))) & lanes;
        finished = startedBits & silentLanes;
        if (const int starting = ~startedBits & ~silentLanes & lanes) {
          startedBits |= starting;
          for (int j = 0; j < W; ++j)
            if ((starting >> j) & 1) voices[j]->started = true;
        }
        if (finished) {
          writeBack(voices, rows, finished, i, amOut, filters);
          for (int j = 0; j < W; ++j)
            if ((finished >> j) & 1) voices[j]->finished = true;
        }
      } else {
        // AM units, filters and mix per voice
        alignas(32) float b1[W], b2[W], r[W];
        alignas(32) int32_t running[W];
        S::store(b1, bus1);
        S::store(b2, bus2);
        S::store(r, raw);
        S::storei(running, runningCount);
        for (int j = 0; j < W; ++j) {
          if (!((lanes >> j) & 1)) continue;
          Voice& v = *voices[j];
          if (v.finishSample(b1[j], b2[j], r[j], running[j])) finished |= 1 << j;
          rows[0][i][j] = v.leftOutput;
          rows[1][i][j] = v.rightOutput;
          am[0][j] = v.amUnit[0].output;
          am[1][j] = v.amUnit[1].output;
        }
        amOut[0] = S::load(am[0]);
        amOut[1] = S::load(am[1]);
      }
      if (finished) {
        // A voice that finished leaves the group at once.
        for (int j = 0; j < W; ++j)
          if ((finished >> j) & 1) g.runEnd[base + j] = i + 1;
        lanes &= ~finished;
        if (lanes == 0) {
          handOver(g, base, rows, i + 1);
          return;
        }
        live = S::maskOfBits(lanes);
      }
    }
    if (vectorTail) writeBack(voices, rows, lanes, n - 1, amOut, filters);
    handOver(g, base, rows, n);
  }

  // What the vector tail kept in lanes goes back to the voices in `bits`: the filters' state, the AM
  // units' outputs and the output of sample i.
  static void writeBack(Voice* const* voices, const float (*rows)[kRun][W], int bits, int i, const F* amOut,
                        const FilterRun* filters) {
    storeFilter(voices, bits, 0, filters[0]);
    storeFilter(voices, bits, 1, filters[1]);
    alignas(32) float am[2][W];
    S::store(am[0], amOut[0]);
    S::store(am[1], amOut[1]);
    for (int j = 0; j < W; ++j) {
      if (!((bits >> j) & 1)) continue;
      Voice& v = *voices[j];
      v.amUnit[0].output = am[0][j];
      v.amUnit[1].output = am[1][j];
      v.leftOutput = rows[0][i][j];
      v.rightOutput = rows[1][i][j];
    }
  }

  // The run's outputs, sample by sample in `rows`, into the lanes' rows of the storage (samples up
  // to a multiple of four are moved; the ones past `rendered` are zeros).
  static void handOver(VoiceGroupLanes& g, int base, float (*rows)[kRun][W], int rendered) {
    for (int c = 0; c < 2; ++c) {
      for (int i = rendered; i % 4 != 0; ++i) S::store(rows[c][i], S::zero());
      S::columns(rows[c][0], rendered, (c == 0 ? g.outLeft : g.outRight)[base], kRun);
    }
  }
};

}  // namespace vorna
