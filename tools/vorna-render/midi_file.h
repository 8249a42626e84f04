// A standard MIDI file (format 0 or 1) read into one time-ordered list of
// channel messages plus its tempo changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_bytes.h"

namespace vorna {

struct MidiFileEvent {
  uint64_t tick = 0;
  uint16_t track = 0;
  uint8_t size = 0;  // 2 or 3 bytes of the message
  uint8_t bytes[3] = {0, 0, 0};
};

struct TempoChange {
  uint64_t tick = 0;
  uint32_t microsPerQuarter = 500000;
};

struct MidiFile {
  int format = 0;
  int trackCount = 0;
  int ticksPerQuarter = 0;            // 0 for SMPTE time division
  double secondsPerTick = 0.0;        // SMPTE time division only
  std::vector<MidiFileEvent> events;  // by tick; same tick: by track, then file order
  std::vector<TempoChange> tempos;    // by tick
  uint64_t endTick = 0;               // the last track's end
  int skippedSysex = 0;
};

// Parses the bytes of a file. Every read is checked against the data; a
// malformed or truncated file throws RenderError (file error) naming the fault.
MidiFile parseMidiFile(const std::vector<uint8_t>& data);

// Reads and parses a file from disk.
MidiFile readMidiFile(const std::string& path);

}  // namespace vorna
