#include "time_info.h"

#include <cmath>

namespace vorna {
namespace {

constexpr double kDefaultTempo = 120.0;

double positiveOr(double v, double fallback) { return std::isfinite(v) && v > 0.0 ? v : fallback; }

}  // namespace

vst::VstTimeInfo makeTimeInfo(const jack_position_t& position, bool rolling, double sampleRate,
                              int64_t freeFrames, bool changed) {
  vst::VstTimeInfo t{};
  t.sampleRate = sampleRate;
  t.flags = vst::kVstTempoValid | vst::kVstPpqPosValid | vst::kVstBarsValid | vst::kVstTimeSigValid |
            (changed ? vst::kVstTransportChanged : 0);
  if (position.valid & JackPositionBBT) {
    // A master may publish nonsense (zero metre, no tick resolution): keep the plug-in's maths finite.
    const double beatsPerBar = positiveOr(position.beats_per_bar, 4.0);
    const double beatType = positiveOr(position.beat_type, 4.0);
    const double ticksPerBeat = positiveOr(position.ticks_per_beat, 1920.0);
    const double bar = position.bar >= 1 ? position.bar - 1 : 0;
    const double beat = position.beat >= 1 ? position.beat - 1 : 0;
    const double tick = position.tick >= 0 ? position.tick : 0;
    const double quartersPerBeat = 4.0 / beatType;
    t.samplePos = (double)position.frame;
    t.tempo = positiveOr(position.beats_per_minute, kDefaultTempo);
    t.ppqPos = (bar * beatsPerBar + beat + tick / ticksPerBeat) * quartersPerBeat;
    t.barStartPos = bar * beatsPerBar * quartersPerBeat;
    t.timeSigNumerator = (vst::VstInt32)std::lround(beatsPerBar);
    t.timeSigDenominator = (vst::VstInt32)std::lround(beatType);
    if (rolling) t.flags |= vst::kVstTransportPlaying;
  } else {
    t.samplePos = (double)freeFrames;
    t.tempo = kDefaultTempo;
    t.ppqPos = (double)freeFrames / sampleRate * kDefaultTempo / 60.0;
    t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags |= vst::kVstTransportPlaying;
  }
  return t;
}

}  // namespace vorna
