#include "midi_file.h"

#include <gtest/gtest.h>

#include "render_error.h"
#include "render_plan.h"
#include "render_test_util.h"
#include "tempo_map.h"

using namespace vorna;
using namespace render_test;

namespace {

std::vector<std::vector<int>> messages(const MidiFile& f) {
  std::vector<std::vector<int>> out;
  for (const MidiFileEvent& e : f.events) {
    std::vector<int> m = {(int)e.tick, e.track};
    for (int i = 0; i < e.size; ++i) m.push_back(e.bytes[i]);
    out.push_back(m);
  }
  return out;
}

// Two tracks: a tempo track (120 BPM, then 60 BPM at beat 1) and a track
// that uses running status across every kind of channel message.
Bytes twoTrackFile() {
  Bytes tempo = cat({{0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20},  // 500000 us
                     {0x83, 0x60, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40},
                     kEndOfTrack});             // +480: 1000000 us
  Bytes music = cat({{0x00, 0xc1, 0x05},        // program change, ch 2
                     {0x00, 0x06},              // running status, two-byte message
                     {0x00, 0x91, 0x3c, 0x64},  // note on
                     {0x83, 0x60, 0x3c, 0x00},  // +480 running: velocity 0
                     {0x00, 0xb1, 0x07, 0x50},  // controller
                     {0x00, 0xe1, 0x00, 0x40},  // pitch bend centre
                     {0x00, 0xd1, 0x30},        // channel pressure
                     {0x00, 0xa1, 0x3c, 0x22},  // key pressure
                     {0x87, 0x40, 0x81, 0x3c, 0x40},
                     kEndOfTrack});  // +960 note off
  return cat({header(1, 2, 480), track(tempo), track(music)});
}

TEST(MidiFileReader, Format0WithRunningStatus) {
  Bytes events = cat({{0x00, 0x90, 0x3c, 0x64},  // note on
                      {0x00, 0x40, 0x50},        // running status: another note
                      {0x60, 0x3c, 0x00},        // +96: note on velocity 0
                      {0x00, 0x80, 0x40, 0x00},  // note off
                      kEndOfTrack});
  MidiFile f = parseMidiFile(cat({header(0, 1, 96), track(events)}));
  EXPECT_EQ(f.format, 0);
  EXPECT_EQ(f.trackCount, 1);
  EXPECT_EQ(f.ticksPerQuarter, 96);
  std::vector<std::vector<int>> expected = {{0, 0, 0x90, 0x3c, 0x64},
                                            {0, 0, 0x90, 0x40, 0x50},
                                            {96, 0, 0x90, 0x3c, 0x00},
                                            {96, 0, 0x80, 0x40, 0x00}};
  EXPECT_EQ(messages(f), expected);
  EXPECT_EQ(f.endTick, 96u);
}

TEST(MidiFileReader, Format1MergesTracksAndKeepsEveryMessageKind) {
  MidiFile f = parseMidiFile(twoTrackFile());
  EXPECT_EQ(f.format, 1);
  EXPECT_EQ(f.trackCount, 2);
  std::vector<std::vector<int>> expected = {
      {0, 1, 0xc1, 0x05},         {0, 1, 0xc1, 0x06},         {0, 1, 0x91, 0x3c, 0x64},
      {480, 1, 0x91, 0x3c, 0x00}, {480, 1, 0xb1, 0x07, 0x50}, {480, 1, 0xe1, 0x00, 0x40},
      {480, 1, 0xd1, 0x30},       {480, 1, 0xa1, 0x3c, 0x22}, {1440, 1, 0x81, 0x3c, 0x40}};
  EXPECT_EQ(messages(f), expected);
  ASSERT_EQ(f.tempos.size(), 2u);
  EXPECT_EQ(f.tempos[1].tick, 480u);
  EXPECT_EQ(f.tempos[1].microsPerQuarter, 1000000u);
  EXPECT_EQ(f.endTick, 1440u);
}

TEST(MidiFileReader, SimultaneousEventsFollowTrackOrder) {
  Bytes first = cat({{0x00, 0x90, 0x40, 0x40}, {0x00, 0x80, 0x41, 0x00}, kEndOfTrack});
  Bytes second = cat({{0x00, 0x91, 0x30, 0x40}, kEndOfTrack});
  MidiFile f = parseMidiFile(cat({header(1, 2, 96), track(second), track(first)}));
  ASSERT_EQ(f.events.size(), 3u);
  EXPECT_EQ(f.events[0].bytes[0], 0x91);
  EXPECT_EQ(f.events[1].bytes[0], 0x90);
  EXPECT_EQ(f.events[2].bytes[0], 0x80);
}

TEST(MidiFileReader, SkipsWhatIsNotPlayed) {
  Bytes events = cat({{0x00, 0xf0, 0x03, 0x7e, 0x00, 0xf7},          // sysex
                      {0x00, 0xff, 0x03, 0x04, 'B', 'a', 's', 's'},  // track name
                      {0x00, 0x90, 0x3c, 0x64},
                      {0x10, 0xff, 0x2f, 0x00},    // end of track at 16
                      {0x00, 0x90, 0x3e, 0x64}});  // after the end: ignored
  Bytes alien = cat({{'X', 'Y', 'Z', 'W'}, be32(3), {1, 2, 3}});
  MidiFile f = parseMidiFile(cat({header(0, 1, 96), alien, track(events)}));
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].bytes[1], 0x3c);
  EXPECT_EQ(f.skippedSysex, 1);
  EXPECT_EQ(f.endTick, 16u);

  // A track without its end mark ends with its data.
  MidiFile open = parseMidiFile(cat({header(0, 1, 96), track({0x00, 0x90, 0x3c, 0x64, 0x20, 0x3c, 0x00})}));
  EXPECT_EQ(open.events.size(), 2u);
  EXPECT_EQ(open.endTick, 32u);
}

TEST(MidiFileReader, EveryTruncationIsAnError) {
  Bytes whole = twoTrackFile();
  ASSERT_NO_THROW(parseMidiFile(whole));
  for (size_t n = 0; n < whole.size(); ++n) {
    Bytes cut(whole.begin(), whole.begin() + (std::ptrdiff_t)n);
    try {
      parseMidiFile(cut);
      ADD_FAILURE() << "a file cut to " << n << " bytes was accepted";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kFile);
    }
  }
}

TEST(MidiFileReader, MalformedFilesAreErrorsThatSayWhy) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  const Bytes ok = header(0, 1, 96);
  const Case cases[] = {
      {"no header", cat({{'R', 'I', 'F', 'F'}, be32(6)}), "no MThd"},
      {"short header", cat({{'M', 'T', 'h', 'd'}, be32(4), {0, 0, 0, 1}}), "header chunk too short"},
      {"format 2", cat({header(2, 1, 96), track(kEndOfTrack)}), "format 2"},
      {"no tracks", header(1, 0, 96), "no tracks"},
      {"format 0, two tracks", cat({header(0, 2, 96), track(kEndOfTrack), track(kEndOfTrack)}),
       "exactly one"},
      {"zero division", cat({header(0, 1, 0), track(kEndOfTrack)}), "zero ticks"},
      {"bad SMPTE rate", cat({header(0, 1, 0xe928), track(kEndOfTrack)}), "SMPTE"},
      {"data without status", cat({ok, track({0x00, 0x3c, 0x64})}), "without a status"},
      {"five-byte delta", cat({ok, track({0xff, 0xff, 0xff, 0xff, 0x7f, 0x90, 0x3c, 0x64})}), "four bytes"},
      {"status inside a message", cat({ok, track({0x00, 0x90, 0x3c, 0x90})}), "data byte belongs"},
      {"message cut by the chunk", cat({ok, track({0x00, 0x90, 0x3c}), kEndOfTrack}), "end of data"},
      {"delta without an event", cat({ok, track({0x00, 0x90, 0x3c, 0x64, 0x10})}), "end of data"},
      {"sysex past the chunk", cat({ok, track({0x00, 0xf0, 0x10, 0x01})}), "end of data"},
      {"meta past the chunk", cat({ok, track({0x00, 0xff, 0x01, 0x10, 'a'})}), "past the end"},
      {"tempo of two bytes", cat({ok, track({0x00, 0xff, 0x51, 0x02, 0x07, 0xa1})}),
       "tempo event of 2 bytes"},
      {"tempo zero", cat({ok, track({0x00, 0xff, 0x51, 0x03, 0, 0, 0})}), "tempo of zero"},
      {"real-time byte", cat({ok, track({0x00, 0xf8})}), "0xF8"},
      {"chunk longer than the file", cat({ok, {'M', 'T', 'r', 'k'}, be32(100), kEndOfTrack}), "past the end"},
      {"missing track", cat({header(1, 2, 96), track(kEndOfTrack)}), "1 of 2 tracks"},
  };
  for (const Case& c : cases) {
    try {
      parseMidiFile(c.bytes);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kFile) << c.what;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(MidiFileReader, DamagedBytesNeverGetPastTheChecks) {
  // Under the sanitizers this finds any read beyond the data.
  const Bytes whole = twoTrackFile();
  uint32_t seed = 12345;
  auto random = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = whole;
    for (int flips = 1 + (int)(random() % 4); flips > 0; --flips)
      damaged[random() % damaged.size()] = (uint8_t)random();
    try {
      MidiFile f = parseMidiFile(damaged);
      for (const MidiFileEvent& e : f.events) ASSERT_TRUE(e.size == 2 || e.size == 3);
      ++accepted;
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kFile);
    }
  }
  EXPECT_GT(accepted, 0);  // damage to event data alone still reads
}

TEST(MidiFileReader, FileErrorsNameThePath) {
  for (const std::string& path : {tempDir() + "/missing.mid", tempDir()}) {
    try {
      readMidiFile(path);
      ADD_FAILURE() << path;
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kFile);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  std::string bad = writeTemp("bad.mid", {'M', 'T', 'h', 'd'});
  try {
    readMidiFile(bad);
    ADD_FAILURE();
  } catch (const RenderError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(bad, 0), 0u) << e.what();
  }
}

TEST(TempoMap, FollowsTheFilesTempoChanges) {
  TempoMap map = TempoMap::fromFile(parseMidiFile(twoTrackFile()));
  struct {
    uint64_t tick;
    double seconds;
  } ticks[] = {{0, 0.0}, {240, 0.25}, {480, 0.5}, {720, 1.0}, {960, 1.5}, {1440, 2.5}};
  for (auto t : ticks) EXPECT_DOUBLE_EQ(map.secondsAt(t.tick), t.seconds) << t.tick;
  EXPECT_DOUBLE_EQ(map.bpmAt(0.49), 120.0);
  EXPECT_DOUBLE_EQ(map.bpmAt(0.5), 60.0);
  EXPECT_DOUBLE_EQ(map.beatsAt(0.25), 0.5);
  EXPECT_DOUBLE_EQ(map.beatsAt(1.5), 2.0);

  TempoMap fixed = TempoMap::constantFor(parseMidiFile(twoTrackFile()), 240.0);
  EXPECT_DOUBLE_EQ(fixed.secondsAt(960), 0.5);
  EXPECT_DOUBLE_EQ(fixed.bpmAt(10.0), 240.0);
}

TEST(TempoMap, SmpteTimeIsAFixedClock) {
  // 25 frames per second, 40 ticks per frame: one tick per millisecond.
  MidiFile f = parseMidiFile(cat({header(0, 1, 0xe728), track(kEndOfTrack)}));
  TempoMap map = TempoMap::fromFile(f);
  EXPECT_DOUBLE_EQ(map.secondsAt(1000), 1.0);
  EXPECT_DOUBLE_EQ(map.secondsAt(2500), 2.5);
}

TEST(RenderPlan, PlacesEventsOnFramesAndReleasesHeldNotes) {
  MidiFile f = parseMidiFile(twoTrackFile());
  // Hold a second note that the file never releases.
  MidiFileEvent held;
  held.tick = 960;
  held.size = 3;
  held.bytes[0] = 0x92;
  held.bytes[1] = 0x30;
  held.bytes[2] = 0x50;
  f.events.insert(f.events.end() - 1, held);
  RenderPlan plan = planFromMidiFile(f, TempoMap::fromFile(f), 1000.0, 0.5);
  ASSERT_EQ(plan.events.size(), 11u);
  EXPECT_EQ(plan.events[0].frame, 0);
  EXPECT_EQ(plan.events[3].frame, 500);   // tick 480
  EXPECT_EQ(plan.events[8].frame, 1500);  // tick 960, after the tempo change
  EXPECT_EQ(plan.events[9].frame, 2500);  // tick 1440
  EXPECT_EQ(plan.musicFrames, 2500);
  EXPECT_EQ(plan.totalFrames, 3000);
  EXPECT_EQ(plan.heldAtEnd, 1);
  const TimedMidiEvent& release = plan.events.back();
  EXPECT_EQ(release.frame, 2500);
  EXPECT_EQ(std::vector<int>(release.bytes, release.bytes + 3), (std::vector<int>{0x82, 0x30, 0x00}));

  RenderPlan note = planFromNote(60, 100, 1.0, 120.0, 48000.0, 0.25);
  ASSERT_EQ(note.events.size(), 2u);
  EXPECT_EQ(note.events[1].frame, 48000);
  EXPECT_EQ(note.totalFrames, 60000);
}

TEST(RenderPlan, RefusesMusicLongerThanFourHours) {
  // One delta of 0x0FFFFFFF ticks at 1 tick per quarter note lasts for years.
  MidiFile f = parseMidiFile(cat({header(0, 1, 1), track({0xff, 0xff, 0xff, 0x7f, 0x90, 0x3c, 0x64})}));
  EXPECT_THROW(planFromMidiFile(f, TempoMap::fromFile(f), 44100.0, 1.0), RenderError);
}

}  // namespace
