#include "render_plan.h"

#include <cmath>
#include <string>

#include "render_error.h"

namespace vorna {

int64_t secondsToFrames(double seconds, double sampleRate) {
  return (int64_t)std::llround(seconds * sampleRate);
}

namespace {

void checkLength(double seconds) {
  if (!(seconds <= kMaxRenderSeconds))
    throw RenderError(ExitCode::kFile, "the music lasts " + std::to_string((long long)seconds) +
                                           " seconds, more than the 4 hours a render may last");
}

}  // namespace

RenderPlan planFromMidiFile(const MidiFile& file, const TempoMap& tempo, double sampleRate,
                            double tailSeconds) {
  RenderPlan plan;
  plan.tempo = tempo;
  double endSeconds = tempo.secondsAt(file.endTick);
  checkLength(endSeconds);
  plan.events.reserve(file.events.size());
  int held[16][128] = {};
  for (const MidiFileEvent& e : file.events) {
    TimedMidiEvent t;
    t.frame = secondsToFrames(tempo.secondsAt(e.tick), sampleRate);
    t.size = e.size;
    for (int i = 0; i < 3; ++i) t.bytes[i] = e.bytes[i];
    plan.events.push_back(t);
    int channel = e.bytes[0] & 0x0f, kind = e.bytes[0] & 0xf0, key = e.bytes[1];
    if (kind == 0x90 && e.bytes[2] > 0) ++held[channel][key];
    if ((kind == 0x80 || (kind == 0x90 && e.bytes[2] == 0)) && held[channel][key] > 0) --held[channel][key];
  }
  plan.musicFrames = secondsToFrames(endSeconds, sampleRate);
  for (int channel = 0; channel < 16; ++channel) {
    for (int key = 0; key < 128; ++key) {
      for (; held[channel][key] > 0; --held[channel][key]) {
        TimedMidiEvent off;
        off.frame = plan.musicFrames;
        off.size = 3;
        off.bytes[0] = (uint8_t)(0x80 | channel);
        off.bytes[1] = (uint8_t)key;
        off.bytes[2] = 0;
        plan.events.push_back(off);
        ++plan.heldAtEnd;
      }
    }
  }
  plan.totalFrames = plan.musicFrames + secondsToFrames(tailSeconds, sampleRate);
  return plan;
}

RenderPlan planFromNote(int note, int velocity, double lengthSeconds, double bpm, double sampleRate,
                        double tailSeconds) {
  checkLength(lengthSeconds);
  RenderPlan plan;
  plan.tempo = TempoMap::constant(bpm, 0);
  TimedMidiEvent on;
  on.size = 3;
  on.bytes[0] = 0x90;
  on.bytes[1] = (uint8_t)note;
  on.bytes[2] = (uint8_t)velocity;
  TimedMidiEvent off = on;
  off.frame = secondsToFrames(lengthSeconds, sampleRate);
  off.bytes[0] = 0x80;
  off.bytes[2] = 0;
  plan.events = {on, off};
  plan.musicFrames = off.frame;
  plan.totalFrames = plan.musicFrames + secondsToFrames(tailSeconds, sampleRate);
  return plan;
}

}  // namespace vorna
