// Converts MIDI ticks to seconds and tells the tempo and beat position at any
// time, from a file's tempo changes or one fixed tempo.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"

namespace vorna {

class TempoMap {
 public:
  // The file's own tempo changes (120 BPM until the first one).
  static TempoMap fromFile(const MidiFile& file);
  // One tempo throughout; ticksPerQuarter 0 when no ticks will be converted.
  static TempoMap constant(double bpm, int ticksPerQuarter);
  // The file's ticks played at one fixed tempo (SMPTE-timed files keep their clock).
  static TempoMap constantFor(const MidiFile& file, double bpm);

  double secondsAt(uint64_t tick) const;
  double bpmAt(double seconds) const;
  double beatsAt(double seconds) const;  // quarter notes since the start

 private:
  struct Segment {
    uint64_t tick;
    double seconds;
    double beats;
    double secondsPerTick;
    double bpm;
  };
  const Segment& segmentAtSeconds(double seconds) const;
  std::vector<Segment> segments_;
};

}  // namespace vorna
