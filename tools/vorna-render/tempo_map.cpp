#include "tempo_map.h"

#include <algorithm>

namespace vorna {

TempoMap TempoMap::fromFile(const MidiFile& file) {
  TempoMap map;
  if (file.ticksPerQuarter == 0) {
    // SMPTE time: a fixed clock; the tempo has no say over timing.
    map.segments_.push_back({0, 0.0, 0.0, file.secondsPerTick, 120.0});
    return map;
  }
  const double tpq = file.ticksPerQuarter;
  auto secondsPerTick = [tpq](uint32_t micros) { return micros / 1e6 / tpq; };
  map.segments_.push_back({0, 0.0, 0.0, secondsPerTick(500000), 120.0});
  for (const TempoChange& t : file.tempos) {
    Segment& last = map.segments_.back();
    double seconds = last.seconds + (double)(t.tick - last.tick) * last.secondsPerTick;
    double beats = last.beats + (double)(t.tick - last.tick) / tpq;
    Segment next{t.tick, seconds, beats, secondsPerTick(t.microsPerQuarter), 60e6 / t.microsPerQuarter};
    if (t.tick == last.tick)
      last = next;  // a later change at the same tick wins
    else
      map.segments_.push_back(next);
  }
  return map;
}

TempoMap TempoMap::constant(double bpm, int ticksPerQuarter) {
  TempoMap map;
  double spt = ticksPerQuarter > 0 ? 60.0 / bpm / ticksPerQuarter : 0.0;
  map.segments_.push_back({0, 0.0, 0.0, spt, bpm});
  return map;
}

TempoMap TempoMap::constantFor(const MidiFile& file, double bpm) {
  if (file.ticksPerQuarter > 0) return constant(bpm, file.ticksPerQuarter);
  TempoMap map;
  map.segments_.push_back({0, 0.0, 0.0, file.secondsPerTick, bpm});
  return map;
}

double TempoMap::secondsAt(uint64_t tick) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                             [](uint64_t t, const Segment& s) { return t < s.tick; });
  const Segment& s = *(it - 1);
  return s.seconds + (double)(tick - s.tick) * s.secondsPerTick;
}

const TempoMap::Segment& TempoMap::segmentAtSeconds(double seconds) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                             [](double t, const Segment& s) { return t < s.seconds; });
  return it == segments_.begin() ? segments_.front() : *(it - 1);
}

double TempoMap::bpmAt(double seconds) const { return segmentAtSeconds(seconds).bpm; }

double TempoMap::beatsAt(double seconds) const {
  const Segment& s = segmentAtSeconds(seconds);
  return s.beats + (seconds - s.seconds) * s.bpm / 60.0;
}

}  // namespace vorna
