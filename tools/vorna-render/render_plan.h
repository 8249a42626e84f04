// What to play: MIDI messages at sample frames, the length of the render and
// the tempo the host reports, built from a MIDI file or from one note.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"
#include "tempo_map.h"

namespace vorna {

struct TimedMidiEvent {
  int64_t frame = 0;
  uint8_t size = 0;
  uint8_t bytes[3] = {0, 0, 0};
};

struct RenderPlan {
  std::vector<TimedMidiEvent> events;  // by frame, in playing order
  int64_t musicFrames = 0;             // up to the end of the music, before the tail
  int64_t totalFrames = 0;             // with the tail
  TempoMap tempo = TempoMap::constant(120.0, 0);
  int heldAtEnd = 0;  // notes the file left sounding, released at its end
};

// Longest render accepted; a longer one is taken for a damaged file.
constexpr double kMaxRenderSeconds = 4 * 3600.0;

// The file's messages on the tempo map; notes still held at the file's end get
// their note-off there, as a host does when playback stops.
RenderPlan planFromMidiFile(const MidiFile& file, const TempoMap& tempo, double sampleRate,
                            double tailSeconds);

// One note on channel 1 from frame 0, released after lengthSeconds.
RenderPlan planFromNote(int note, int velocity, double lengthSeconds, double bpm, double sampleRate,
                        double tailSeconds);

int64_t secondsToFrames(double seconds, double sampleRate);

}  // namespace vorna
