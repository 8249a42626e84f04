// vorna-mkdemo: writes the demo song as a format 1 MIDI file (about 30
// seconds) that walks through four factory programs, one section each:
//   bars 0-3    "FM E.Piano"     chords over a bass line with a pitch-bend slide
//   bars 4-7    "Arp Cascade"    root and fifth held each bar, the step sequencer
//                                plays the arpeggios; pressure swells them
//   bars 8-11   "Jazz Organ"     chords with the sustain pedal, walking bass
//   bars 12-14  "Tubular Bells"  a held chord ringing out into the reverb tail
// The instrument plays one program on all channels, so every section's notes
// end before the program change that starts the next one.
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
constexpr int kAllBars = 15;

// Factory programs of the sections (see docs/PRESETS.md).
constexpr int kPianoProgram = 0;
constexpr int kArpProgram = 44;
constexpr int kOrganProgram = 13;
constexpr int kBellProgram = 6;

// Cmaj7, Am7, Fmaj7, G7, one bar each.
const int kChords[4][4] = {{60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 65}};
const int kRoots[4] = {36, 33, 29, 31};

// Chords of one section, bar by bar, with the lowest `notes` of each chord; the
// last bar lets go a beat early so the release rings before the next program.
void chordSection(MidiTrack& track, int firstBar, int bars, int notes, int velocity) {
  for (int bar = firstBar; bar < firstBar + bars; ++bar) {
    const int* chord = kChords[bar % 4];
    uint64_t length = bar + 1 == firstBar + bars ? 3 * kBeat : kBar - 60;
    for (int i = 0; i < notes; ++i)
      track.note(bar * kBar + 10 * i, length, 0, chord[i], velocity + 6 * (bar % 3) + 3 * i);
  }
}

// A bass line in eighths (step 1), quarters (2) or half notes (4).
void bassSection(MidiTrack& track, int firstBar, int bars, int step) {
  const int steps[8] = {0, 0, 12, 0, 7, 0, 10, 12};
  for (int bar = firstBar; bar < firstBar + bars; ++bar) {
    int root = kRoots[bar % 4];
    int count = bar + 1 == firstBar + bars ? 6 : 8;
    for (int i = 0; i < count; i += step)
      track.note(bar * kBar + i * kBeat / 2, step * kBeat / 2 - 40, 1, root + steps[i], i % 2 ? 80 : 105);
  }
}

std::vector<MidiTrack> demoSong() {
  std::vector<MidiTrack> tracks(5);

  MidiTrack& conductor = tracks[0];
  conductor.name(0, "Vorna demo");
  conductor.add(0, {0xff, 0x58, 0x04, 4, 2, 24, 8});  // 4/4
  conductor.tempo(0, 120.0);
  conductor.tempo(13 * kBar, 108.0);  // a ritardando into the held ending
  conductor.tempo(14 * kBar, 96.0);
  conductor.endTick = kAllBars * kBar;

  // Program changes a few ticks before each section, after the last notes ended.
  MidiTrack& chords = tracks[1];
  chords.name(0, "Chords");
  chords.program(0, 0, kPianoProgram);
  chordSection(chords, 0, 4, 4, 64);
  chords.program(4 * kBar - 10, 0, kArpProgram);
  chords.program(8 * kBar - 10, 0, kOrganProgram);
  chordSection(chords, 8, 4, 3, 70);
  for (uint64_t t = 8 * kBar; t < 11 * kBar; t += kBeat / 4)  // mod wheel up over three bars
    chords.controller(t, 0, 1, (int)((t - 8 * kBar) * 127 / (3 * kBar)));
  chords.controller(11 * kBar, 0, 1, 0);
  for (int bar = 8; bar < 12; ++bar) {  // sustain pedal, changed each bar
    chords.controller(bar * kBar, 0, 64, 127);
    chords.controller((bar + 1) * kBar - (bar == 11 ? kBeat + 20 : 20), 0, 64, 0);
  }
  chords.program(12 * kBar - 10, 0, kBellProgram);
  for (int key : {48, 55, 60, 64, 67}) chords.note(12 * kBar, 3 * kBar - 120, 0, key, 70);
  chords.endTick = kAllBars * kBar;

  MidiTrack& bass = tracks[2];
  bass.name(0, "Bass");
  bassSection(bass, 0, 4, 1);
  for (int s = 0; s <= 8; ++s)  // slide up a whole tone in the last bar of the piano section
    bass.pitchBend(3 * kBar + s * kBeat / 8, 1, 8192 + s * 512);
  bass.pitchBend(4 * kBar - 20, 1, 8192);
  bassSection(bass, 8, 4, 4);
  for (int s = 0; s <= 8; ++s) bass.pitchBend(10 * kBar + 3 * kBeat + s * kBeat / 8, 1, 8192 + s * 512);
  bass.pitchBend(11 * kBar, 1, 8192);

  // Root and fifth held each bar; the program's sequencer plays an arpeggio over each.
  MidiTrack& pattern = tracks[3];
  pattern.name(0, "Pattern");
  for (int bar = 4; bar < 8; ++bar) {
    for (int i : {0, 2})
      pattern.note(bar * kBar, bar == 7 ? 3 * kBeat : kBar - 60, 2, kChords[bar % 4][i], 110);
    for (int q = 0; q < 4; ++q) pattern.channelPressure(bar * kBar + q * kBeat, 2, 20 + 25 * q);
  }
  pattern.channelPressure(8 * kBar - 20, 2, 0);
  pattern.add(6 * kBar + kBeat, {0xa2, 53, 90});  // one key's pressure

  MidiTrack& held = tracks[4];
  held.name(0, "Held note");
  held.note(12 * kBar, 3 * kBar, 3, 36, 95);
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
