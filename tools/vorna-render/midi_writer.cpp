/*
 * Builds a MIDI file in memory. The MidiTrack methods encode messages and append them through add
 * in whatever order they are called; writeMidiFile sorts each track, turns ticks into deltas and
 * puts the finished body behind its length. Channel, key and value arguments are not
 * range-checked, so callers must pass valid ones.
 */
#include "midi_writer.h"

#include <algorithm>
#include <cmath>

namespace vorna {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(v >> s));
}

// Stores seven-bit groups lowest first, then emits them in reverse with the top bit set on all but
// the last: 200 becomes 0x81 0x48. Four groups are the limit, so v must stay below 2^28.
void putVlq(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = (uint8_t)(v & 0x7f);
    v >>= 7;
  } while (v && n < 4);
  while (n > 1) out.push_back(bytes[--n] | 0x80);
  out.push_back(bytes[0]);
}

}  // namespace

void MidiTrack::noteOn(uint64_t tick, int channel, int key, int velocity) {
  add(tick, {(uint8_t)(0x90 | channel), (uint8_t)key, (uint8_t)velocity});
}
void MidiTrack::noteOff(uint64_t tick, int channel, int key) {
  add(tick, {(uint8_t)(0x80 | channel), (uint8_t)key, 0});
}
void MidiTrack::note(uint64_t tick, uint64_t length, int channel, int key, int velocity) {
  noteOn(tick, channel, key, velocity);
  noteOff(tick + length, channel, key);
}
void MidiTrack::controller(uint64_t tick, int channel, int number, int value) {
  add(tick, {(uint8_t)(0xb0 | channel), (uint8_t)number, (uint8_t)value});
}
void MidiTrack::program(uint64_t tick, int channel, int program) {
  add(tick, {(uint8_t)(0xc0 | channel), (uint8_t)program});
}
void MidiTrack::pitchBend(uint64_t tick, int channel, int value) {
  // The low seven bits go first: the centre, 8192, is sent as 0 and 64.
  add(tick, {(uint8_t)(0xe0 | channel), (uint8_t)(value & 0x7f), (uint8_t)((value >> 7) & 0x7f)});
}
void MidiTrack::channelPressure(uint64_t tick, int channel, int value) {
  add(tick, {(uint8_t)(0xd0 | channel), (uint8_t)value});
}
void MidiTrack::tempo(uint64_t tick, double bpm) {
  // Microseconds per quarter, written in three bytes: 120 BPM gives 500000.
  uint32_t micros = (uint32_t)std::lround(60e6 / bpm);
  add(tick, {0xff, 0x51, 0x03, (uint8_t)(micros >> 16), (uint8_t)(micros >> 8), (uint8_t)micros});
}
void MidiTrack::name(uint64_t tick, const std::string& text) {
  std::vector<uint8_t> bytes = {0xff, 0x03};
  putVlq(bytes, (uint32_t)text.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
  add(tick, bytes);
}

std::vector<uint8_t> writeMidiFile(int format, int ticksPerQuarter, const std::vector<MidiTrack>& tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
  put32(out, 6);
  out.push_back((uint8_t)(format >> 8));
  out.push_back((uint8_t)format);
  out.push_back((uint8_t)(tracks.size() >> 8));
  out.push_back((uint8_t)tracks.size());
  out.push_back((uint8_t)(ticksPerQuarter >> 8));
  out.push_back((uint8_t)ticksPerQuarter);

  for (const MidiTrack& track : tracks) {
    // Sorts a copy, as the track is const. Events on one tick keep the order in which they were
    // added.
    std::vector<MidiTrack::Event> events = track.events;
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiTrack::Event& a, const MidiTrack::Event& b) { return a.tick < b.tick; });
    std::vector<uint8_t> body;
    uint64_t tick = 0;
    uint8_t running = 0;
    for (const MidiTrack::Event& e : events) {
      putVlq(body, (uint32_t)(e.tick - tick));
      tick = e.tick;
      size_t from = 0;
      if (e.bytes[0] < 0xf0) {
        // A status equal to the previous one is left out by starting the copy at byte 1.
        if (e.bytes[0] == running) from = 1;
        running = e.bytes[0];
      } else {
        // A meta event cancels running status, so the next channel message is written in full, as
        // parseTrack expects.
        running = 0;
      }
      body.insert(body.end(), e.bytes.begin() + (std::ptrdiff_t)from, e.bytes.end());
    }
    // The max keeps this delta from going below zero when endTick lies before the last event or
    // was left at 0.
    putVlq(body, (uint32_t)(std::max(track.endTick, tick) - tick));
    body.insert(body.end(), {0xff, 0x2f, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put32(out, (uint32_t)body.size());
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace vorna
