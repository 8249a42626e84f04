// Writes standard MIDI files from lists of timed messages.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorna {

struct MidiTrack {
  struct Event {
    uint64_t tick;
    std::vector<uint8_t> bytes;  // a channel message, or a whole meta event from 0xFF
  };
  std::vector<Event> events;
  uint64_t endTick = 0;  // the end-of-track mark goes here or after the last event

  void add(uint64_t tick, std::vector<uint8_t> bytes) { events.push_back({tick, std::move(bytes)}); }
  void noteOn(uint64_t tick, int channel, int key, int velocity);
  void noteOff(uint64_t tick, int channel, int key);
  void note(uint64_t tick, uint64_t length, int channel, int key, int velocity);
  void controller(uint64_t tick, int channel, int number, int value);
  void program(uint64_t tick, int channel, int program);
  void pitchBend(uint64_t tick, int channel, int value);  // 0 to 16383, 8192 centre
  void channelPressure(uint64_t tick, int channel, int value);
  void tempo(uint64_t tick, double bpm);
  void name(uint64_t tick, const std::string& text);
};

// Events of a track are written in tick order (stable), channel messages with
// running status.
std::vector<uint8_t> writeMidiFile(int format, int ticksPerQuarter, const std::vector<MidiTrack>& tracks);

}  // namespace vorna
