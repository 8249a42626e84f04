// vorna-mkdemo: writes the demo song as a format 1 MIDI file (about 30
// seconds: chords, a bass line, a repeated pattern, a held note with a long
// tail), so that the repository keeps no binary for it. It sends no program
// change, volume or pan: an instrument that plays one program on all channels
// would take them for all its voices, so the sound is chosen when rendering.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "midi_writer.h"

using vorna::MidiTrack;

namespace {

constexpr int kTicksPerQuarter = 480;
constexpr uint64_t kBeat = kTicksPerQuarter;
constexpr uint64_t kBar = 4 * kBeat;
constexpr int kLoopBars = 12;
constexpr int kAllBars = 15;

// Cmaj7, Am7, Fmaj7, G7, one bar each.
const int kChords[4][4] = {{60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 65}};
const int kRoots[4] = {36, 33, 29, 31};

std::vector<MidiTrack> demoSong() {
  std::vector<MidiTrack> tracks(5);

  MidiTrack& conductor = tracks[0];
  conductor.name(0, "Vorna demo");
  conductor.add(0, {0xff, 0x58, 0x04, 4, 2, 24, 8});  // 4/4
  conductor.tempo(0, 120.0);
  conductor.tempo(13 * kBar, 108.0);  // a ritardando into the held ending
  conductor.tempo(14 * kBar, 96.0);
  conductor.endTick = kAllBars * kBar;

  MidiTrack& chords = tracks[1];
  chords.name(0, "Chords");
  for (int bar = 0; bar < kLoopBars; ++bar) {
    const int* chord = kChords[bar % 4];
    for (int i = 0; i < 4; ++i)
      chords.note(bar * kBar + 10 * i, kBar - 60, 0, chord[i], 64 + 6 * (bar % 3) + 3 * i);
  }
  for (uint64_t t = 4 * kBar; t < 8 * kBar; t += kBeat / 4)  // mod wheel up over four bars
    chords.controller(t, 0, 1, (int)((t - 4 * kBar) * 127 / (4 * kBar)));
  chords.controller(8 * kBar, 0, 1, 0);
  for (int bar = 8; bar < kLoopBars; ++bar) {  // sustain pedal, changed each bar
    chords.controller(bar * kBar, 0, 64, 127);
    chords.controller((bar + 1) * kBar - 20, 0, 64, 0);
  }
  for (int key : {48, 55, 60, 64, 67}) chords.note(kLoopBars * kBar, 3 * kBar - 120, 0, key, 80);
  chords.endTick = kAllBars * kBar;

  MidiTrack& bass = tracks[2];
  bass.name(0, "Bass");
  const int steps[8] = {0, 0, 12, 0, 7, 0, 10, 12};
  for (int bar = 0; bar < kLoopBars; ++bar) {
    int root = kRoots[bar % 4];
    for (int i = 0; i < 8; ++i)
      bass.note(bar * kBar + i * kBeat / 2, kBeat / 2 - 40, 1, root + steps[i], i % 2 ? 80 : 105);
    if (bar % 4 == 3) {  // slide up a whole tone over the last beat, back at the bar line
      for (int s = 0; s <= 8; ++s) bass.pitchBend(bar * kBar + 3 * kBeat + s * kBeat / 8, 1, 8192 + s * 512);
      bass.pitchBend((bar + 1) * kBar, 1, 8192);
    }
  }
  bass.note(kLoopBars * kBar, 2 * kBar, 1, 36, 100);

  MidiTrack& pattern = tracks[3];
  pattern.name(0, "Pattern");
  const int order[8] = {0, 1, 2, 3, 2, 1, 3, 0};
  for (int bar = 4; bar < kLoopBars; ++bar) {
    const int* chord = kChords[bar % 4];
    for (int step = 0; step < 16; ++step) {
      uint64_t t = bar * kBar + step * kBeat / 4;
      pattern.note(t, kBeat / 4 - 30, 2, chord[order[step % 8]] + 12, step % 4 == 0 ? 96 : 72);
    }
    for (int q = 0; q < 4; ++q) pattern.channelPressure(bar * kBar + q * kBeat, 2, 20 + 25 * q);
  }
  pattern.add(10 * kBar, {0xa2, 79, 60});  // one key's pressure

  MidiTrack& held = tracks[4];
  held.name(0, "Held note");
  held.note(kLoopBars * kBar, 3 * kBar, 3, 36, 110);
  held.endTick = kAllBars * kBar;
  return tracks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "Usage: vorna-mkdemo OUTPUT.mid\nWrites the demo song, a format 1 MIDI file.\n");
    return 2;
  }
  std::vector<uint8_t> bytes = vorna::writeMidiFile(1, kTicksPerQuarter, demoSong());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  out.close();
  if (!out) {
    std::fprintf(stderr, "vorna-mkdemo: cannot write %s\n", argv[1]);
    return 3;
  }
  std::printf("Wrote %s (%zu bytes)\n", argv[1], bytes.size());
  return 0;
}
