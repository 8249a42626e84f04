/*
 * Prepares one oscillator lane for a note and handles read positions too far out for the inline
 * wrapping. noteOn picks the wave table from the key, then derives the FM scale, start phase and
 * phase increment from that table's constants, so the table must be chosen first. The results go
 * through references into the voice's lanes, where renderSample advances them sample by sample.
 * The glide memory in the shared caches links one note's increment to the next.
 */
#include "engine/operator.h"

#include <algorithm>

#include "engine/engine_caches.h"
#include "engine/random.h"
#include "engine/tuning.h"
#include "patch/engine_values.h"
#include "patch/fixed_pitch_param.h"
#include "patch/program.h"

namespace vorna {

const int16_t OperatorLanes::kSilence[2] = {0, 0};

float Operator::wrapFar(float q) const {
  if (!std::isfinite(q)) return 0.0f;
  if (q < 0.0f) {
    // fmod leaves a remainder above -tableEnd and at most 0. A remainder of zero, or one so small
    // that the sum rounds up, gives tableEnd itself, which the next line turns into 0.
    q = std::fmod(q, tableEnd) + tableEnd;
    if (q >= tableEnd) q = 0.0f;
  }
  if (q >= tableEnd) {
    const float loopStart = tableEnd - loopLength;
    // Gives the same place as stepping back by loopLength repeatedly. With tableEnd 100,
    // loopLength 40 and q 10000, loopStart is 60, the remainder of 9940 is 20, and the result is
    // 80.
    q = loopStart + std::fmod(q - loopStart, loopLength);
    if (q >= tableEnd || q < 0.0f) q = loopStart;
  }
  return q;
}

void Operator::noteOn(const NoteSetup& s, int k) {
  const Program& program = *s.program;
  const EngineCaches& caches = *s.caches;
  const EngineValues& ev = *s.values;
  const int note = s.note, velocity = s.velocity;

  // Shape and wave
  const auto& shape = program.objectAs<ShapeParam>(obj::kShape + k);
  // A disabled operator's lane still reads a sample pair each tick (and discards
  // it): it must never point into a wave that may since have been freed.
  waveData = OperatorLanes::kSilence;
  enabled = shape.hasWave() && !shape.isMuted();
  if (!enabled) return;
  const WaveSet* wave = caches.wave(k);
  if (!wave) {
    enabled = false;
    return;
  }

  // Key and table index
  const auto& fixed = program.objectAs<FixedPitchParam>(obj::kFixedPitch);
  const bool fixedOn = fixed.switchValue(k) != 0;
  int key, index;
  if (fixedOn) {
    key = index = std::clamp(fixed.note(k), 0, kKeyCount - 1);
  } else {
    key = std::clamp((int)(caches.curve(obj::kKtPitch + k)[note] * 127.0f), 0, kKeyCount - 1);
    // A coarse index of 48 keeps the table of the key itself; 60 with key 60 takes table 72. The
    // tuning below still uses key, as the coarse ratio is multiplied in separately.
    index = std::clamp(key + ev.coarseIndex[k] - 48, 0, kKeyCount - 1);
  }

  // Table
  const WaveTable& table = wave->table(index);
  tableEnd = table.tableEnd();
  loopLength = table.loopLength();
  cycleFactor = table.cycleFactor;
  tablePhaseOffset = table.phaseOffset;
  waveData = table.samples;

  // FM scale
  fmBaseScale = cycleFactor * 22050.0f * caches.curve(obj::kVsFm + k)[velocity];
  fmInputScale = fmBaseScale;

  // Start phase
  float y;
  if (ev.randomPhase[k])
    y = (1.0f / 32768.0f) * ((float)nextRandom() - 32768.0f);
  else
    y = ev.startPhase[k];
  const float x = y * caches.curve(obj::kKtPhase + k)[note] * caches.curve(obj::kVsPhase + k)[velocity];
  // The start phase wraps by the whole table, not by the loop: with tableEnd 100, a sum of -0.25
  // gives -25, which becomes 75.
  float p = (x + tablePhaseOffset) * tableEnd;
  if (std::isfinite(p) && p > -kWrapSpan * tableEnd && p < kWrapSpan * tableEnd) {
    while (p >= tableEnd) p -= tableEnd;
    while (p < 0.0f) p += tableEnd;
  } else {
    p = std::isfinite(p) ? std::fmod(p, tableEnd) : 0.0f;
    if (p < 0.0f) p += tableEnd;
    if (p >= tableEnd) p = 0.0f;
  }
  phase = p;

  // FM input
  fmInput = 0.0f;

  // Phase increment and glide
  float f;
  if (fixedOn) {
    f = fixed.frequency(k) * cycleFactor * 0.5f;
  } else {
    const float detune = detuneFactor(s.randomPitch, ev.randomPitchUp[k], ev.randomPitchDown[k]);
    f = s.tuning[key] * ev.lfoDivider[k] * ev.fineRatio[k] * cycleFactor * detune *
        kRatioTable[std::clamp(ev.coarseIndex[k], 0, 96)] * 0.125f;
  }
  // At 44.1 kHz halfSamplePeriod times 88200 is 1, so the increment equals f; at 88.2 kHz it is
  // half that.
  phaseIncrement = s.halfSamplePeriod * f * 88200.0f;
  const float previous = s.caches->glideMemory[k];
  // Stored even with glide off, so that a later note can glide from here. It is the note's target
  // increment, not the point an unfinished glide had reached.
  s.caches->glideMemory[k] = phaseIncrement;
  if (ev.glideOn && previous != 0.0f) {
    // Going from increment 2 to 4 starts the factor at 0.5, so the pitch begins at the old note
    // and moves towards factor 1.
    glideFactor = previous / phaseIncrement;
    glideCount = ev.glideSamples[k];
    glideIncrement = (1.0f - glideFactor) * ev.glideRate[k];
  } else {
    glideFactor = 1.0f;
    // A count left from an earlier glide may still run down, but it then adds zero.
    glideIncrement = 0.0f;
  }

  // Level envelope
  const auto& level = program.objectAs<LoopEnvelope>(obj::kOscLevel + k);
  const float timeUnit = s.rate.ticksPerReferenceTick;
  const float minimumTicks = s.rate.minimumSegmentTicks;
  levelEnvelope.start(caches.curve(obj::kVsLevel + k)[velocity] * caches.curve(obj::kKtLevel + k)[note], timeUnit,
                      caches.curve(obj::kVsTime + k)[velocity] * caches.curve(obj::kKtTime + k)[note] *
                          EnvelopeGenerator::tempoScale(level, s.tempoFactor),
                      level, minimumTicks);

  // Waveshaping and pitch envelopes, shaper slot
  const auto& ws = program.objectAs<LoopEnvelope>(obj::kOscWsEnv + k);
  wsEnvelope.start(caches.curve(obj::kVsWs + k)[velocity] * caches.curve(obj::kKtWsLevel + k)[note], timeUnit,
                   caches.curve(obj::kVsWt + k)[velocity] * caches.curve(obj::kKtWsTime + k)[note] *
                       EnvelopeGenerator::tempoScale(ws, s.tempoFactor),
                   ws, minimumTicks);
  const auto& pitch = program.objectAs<LoopEnvelope>(obj::kOscPitch + k);
  // Curves scale the distance from 1, the neutral ratio: ratio 2 with curve values 0.5 and 1 gives
  // depth 1.5, and a curve value of 0 gives no pitch change.
  const float depth = 1.0f + (ev.pitchModRatio[k] - 1.0f) *
                                 caches.curve(obj::kVsPitchEnvLevel + k)[velocity] *
                                 caches.curve(obj::kKtPitchEnvLevel + k)[note];
  pitchEnvelope.start(1.0f, timeUnit,
                      caches.curve(obj::kVsPitchEnvTime + k)[velocity] *
                          caches.curve(obj::kKtPitchEnvTime + k)[note] *
                          EnvelopeGenerator::tempoScale(pitch, s.tempoFactor),
                      pitch, minimumTicks, LevelMap::pitch, depth);
  // Keeps the slot rather than the table, since renderSample looks the table up again for each
  // sample.
  shaperSlot = caches.shaperSlot(k);
}

}  // namespace vorna
