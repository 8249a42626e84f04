// Per-note expression: MPE member channels and the plug-in formats' note expressions reach the one
// note they name, and nothing else.
#include <cmath>
#include <limits>

#include "host_fixture.h"
#include "instrument/mpe_input.h"
#include "patch/additive_param.h"
#include "patch/envelope.h"
#include "patch/int_param.h"
#include "patch/object_index.h"
#include "patch/program.h"
#include "patch/param_index.h"
#include "patch/text_param.h"

namespace vorna::test {
namespace {

using Expression = InstrumentEvent::NoteExpression;

double semitones(float factor) { return 12.0 * std::log2(double(factor)); }

// A pitch bend message on channel ch (0-15) of the given 14-bit value.
std::vector<int> bend(int ch, int value, int frame = 0) { return {0xE0 | ch, value & 127, value >> 7, frame}; }

class PerNoteTest : public HostTest {
 protected:
  FakeVoice* voice(int channel, int key) const {
    for (VoiceBase* v = plugin->activeVoices(); v; v = v->next)
      if (v->channel == channel && v->note == key && v->keyDown) return static_cast<FakeVoice*>(v);
    return nullptr;
  }
  FakeVoice* voiceWithId(int id) const {
    for (VoiceBase* v = plugin->activeVoices(); v; v = v->next)
      if (v->noteId == id) return static_cast<FakeVoice*>(v);
    return nullptr;
  }
};

class MpeTest : public PerNoteTest {
 protected:
  void SetUp() override {
    PerNoteTest::SetUp();
    makePlugin();
    plugin->setMpe(true);
  }
};

TEST_F(MpeTest, MemberChannelsBendPressAndColourTheirOwnNoteOnly) {
  // Each controller sends its bend just before the note; channel 4 sends none. Members bend 48.
  send({bend(1, 8192 + 2048), {0x91, 60, 100, 0}, bend(2, 8192 - 1024), {0x92, 64, 100, 0}, {0x93, 67, 100, 0}});
  render(64);
  FakeVoice* c = voice(1, 60);
  FakeVoice* e = voice(2, 64);
  FakeVoice* g = voice(3, 67);
  ASSERT_TRUE(c && e && g);
  EXPECT_NEAR(12.0, semitones(c->bend), 1e-4);
  EXPECT_NEAR(-6.0, semitones(e->bend), 1e-4);
  EXPECT_EQ(1.0f, g->bend);

  // The manager channel bends the zone, two semitones at full throw, on top of each note's own.
  send({bend(0, 16383)});
  render(64);
  const double up = 2.0 * 8191.0 / 8192.0;
  EXPECT_NEAR(12.0 + up, semitones(c->bend), 1e-4);
  EXPECT_NEAR(-6.0 + up, semitones(e->bend), 1e-4);
  EXPECT_NEAR(up, semitones(g->bend), 1e-4);

  // Pressure and timbre on one member channel reach its note alone.
  send({{0xD2, 90, 0, 0}, {0xB3, 74, 127, 0}});
  render(64);
  EXPECT_EQ(0, c->pressure);
  EXPECT_EQ(90, e->pressure);
  EXPECT_EQ(0, g->pressure);
  EXPECT_EQ(0.5f, c->timbre);
  EXPECT_EQ(0.5f, e->timbre);
  EXPECT_EQ(1.0f, g->timbre);
}

TEST_F(MpeTest, ANoteIsItsChannelAndKeepsItsLastValuesThroughTheRelease) {
  // The same key on two channels is two notes; a note-off reaches its own channel's.
  send({{0x91, 60, 100, 0}, {0x92, 60, 100, 0}});
  render(64);
  ASSERT_EQ(2, activeCount());
  FakeVoice* first = voice(1, 60);
  FakeVoice* second = voice(2, 60);
  ASSERT_TRUE(first && second);
  send({bend(2, 8192 + 4096), {0x82, 60, 0, 62}});  // still releasing at the next block
  render(64);
  EXPECT_TRUE(first->keyDown);
  EXPECT_FALSE(second->keyDown);
  EXPECT_NEAR(24.0, semitones(second->bend), 1e-4);

  // Channel 3 plays a new note: its bend is the new note's, the released one keeps its last.
  send({bend(2, 8192 - 4096), {0xD2, 40, 0, 0}, {0x92, 62, 100, 1}});
  render(2);
  EXPECT_NEAR(24.0, semitones(second->bend), 1e-4);
  EXPECT_EQ(0, second->pressure);
  FakeVoice* next = voice(2, 62);
  ASSERT_NE(nullptr, next);
  EXPECT_NEAR(-24.0, semitones(next->bend), 1e-4);
  EXPECT_EQ(40, next->pressure);
  EXPECT_EQ(1.0f, first->bend);
}

TEST_F(MpeTest, RegisteredParametersSetBendRangesAndZones) {
  // RPN 0 on a member channel: 24 semitones for every member of the zone; on the manager: 7.
  send({{0xB1, 101, 0, 0}, {0xB1, 100, 0, 0}, {0xB1, 6, 24, 0}, {0xB0, 101, 0, 0}, {0xB0, 100, 0, 0},
        {0xB0, 6, 7, 0}, {0xB0, 38, 50, 0}, {0x94, 60, 100, 1}, bend(4, 16383, 1), bend(0, 0, 1)});
  render(64);
  FakeVoice* v = voice(4, 60);
  ASSERT_NE(nullptr, v);
  EXPECT_NEAR(24.0 * 8191.0 / 8192.0 - 7.5, semitones(v->bend), 1e-4);

  // An NRPN's data entry changes nothing.
  send({{0xB4, 99, 0, 0}, {0xB4, 98, 0, 0}, {0xB4, 6, 2, 0}, bend(4, 16383, 1)});
  render(64);
  EXPECT_NEAR(24.0 * 8191.0 / 8192.0 - 7.5, semitones(v->bend), 1e-4);

  // The configuration message: the lower zone shrinks to channels 2-4 and the ranges start again;
  // channel 6 then plays plain notes that follow the program's bend.
  send({{0xB0, 101, 0, 0}, {0xB0, 100, 6, 0}, {0xB0, 6, 3, 0}});
  render(64);
  EXPECT_EQ(3, plugin->mpeInput().members(MpeInput::kLowerZone));
  send({{0x95, 64, 100, 0}, bend(3, 8192 + 2048, 1)});
  render(64);
  FakeVoice* plain = voice(5, 64);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(-1, plain->zone);
  EXPECT_EQ(1.0f, plain->bend);
  send({bend(5, 16383)});
  render(64);
  EXPECT_EQ(plugin->bendTable()[127], plain->bend);
}

TEST_F(MpeTest, ABendGlidesToItsValueWithinAControlInterval) {
  send({{0x91, 60, 100, 0}});
  render(64);
  FakeVoice* v = voice(1, 60);
  ASSERT_NE(nullptr, v);
  // +12 semitones (a factor of 2) in four steps 16 samples apart, the first at the message's sample.
  send({bend(1, 8192 + 2048, 0)});
  std::vector<float> heard;
  for (int i = 0; i < 64; ++i) {
    render(1);
    heard.push_back(v->bend);
  }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(1.0f + 0.25f * float(std::min(i / 16 + 1, 4)), heard[i]) << i;
  // A new note takes its channel's bend at once.
  send({bend(2, 8192 - 2048, 0), {0x92, 62, 100, 0}});
  render(1);
  EXPECT_NEAR(-12.0, semitones(voice(2, 62)->bend), 1e-4);
}

TEST(MpeZones, ConfigurationMessagesShareTheChannelsBetweenZones) {
  struct Case {
    const char* what;
    int lower, upper;                  // configured in this order: upper first, then lower
    int lowerAfter, upperAfter;        // member counts
    std::vector<int> lowerMembers;     // channels (0-15) probed as members of the lower zone
    std::vector<int> upperMembers;
    std::vector<int> none;
  };
  const Case cases[] = {
      {"lower zone of all", 15, 0, 15, 0, {1, 15}, {}, {0}},
      {"both zones", 5, 4, 5, 4, {1, 5}, {11, 14}, {0, 6, 10, 15}},
      {"the lower takes what it asks", 12, 6, 12, 2, {1, 12}, {13, 14}, {0, 15}},
      {"both off", 0, 0, 0, 0, {}, {}, {0, 1, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpeInput mpe;
    mpe.configure(true, c.lower, c.upper);
    EXPECT_EQ(c.lowerAfter, mpe.members(MpeInput::kLowerZone));
    EXPECT_EQ(c.upperAfter, mpe.members(MpeInput::kUpperZone));
    for (int ch : c.lowerMembers) EXPECT_EQ(MpeInput::kLowerZone, mpe.memberZone(ch)) << ch;
    for (int ch : c.upperMembers) EXPECT_EQ(MpeInput::kUpperZone, mpe.memberZone(ch)) << ch;
    for (int ch : c.none) EXPECT_EQ(-1, mpe.memberZone(ch)) << ch;
  }
  // A configuration message on channel 16 makes an upper zone that leaves the lower one its channels.
  MpeInput mpe;
  mpe.configure(true, 15, 0);
  bool changed = false;
  for (auto [number, value] : std::vector<std::pair<int, int>>{{101, 0}, {100, 6}, {6, 3}})
    EXPECT_TRUE(mpe.controller(15, number, value, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(3, mpe.members(MpeInput::kUpperZone));
  EXPECT_EQ(11, mpe.members(MpeInput::kLowerZone));
  EXPECT_EQ(MpeInput::kUpperZone, mpe.managerZone(15));
  // Off: no channel is MPE's.
  mpe.configure(false, 15, 0);
  EXPECT_EQ(-1, mpe.memberZone(3));
  EXPECT_FALSE(mpe.controller(3, 74, 10, changed));
}

TEST_F(PerNoteTest, WithMpeOffChannelsPlayAsOne) {
  makePlugin();
  ASSERT_FALSE(plugin->mpeEnabled());
  send({{0x91, 60, 100, 0}, {0x92, 64, 100, 0}, bend(1, 16383, 10), {0xB2, 74, 127, 10}, {0xD1, 70, 0, 10}});
  render(64);
  for (VoiceBase* v = plugin->activeVoices(); v; v = v->next) {
    auto* f = static_cast<FakeVoice*>(v);
    EXPECT_EQ(plugin->bendTable()[127], f->bend);
    EXPECT_EQ(70, f->pressure);
    EXPECT_EQ(0.5f, f->timbre);
  }
  send({{0x83, 64, 0, 0}});  // any channel's note-off
  render(64);
  EXPECT_EQ(nullptr, voice(2, 64));
}

TEST_F(PerNoteTest, NoteExpressionsReachTheNoteTheyName) {
  makePlugin();
  sendEvents({InstrumentEvent::note(true, 0, 0, 60, 100, 7), InstrumentEvent::note(true, 0, 0, 64, 100, 8),
              InstrumentEvent::note(true, 0, 2, 67, 100)});
  render(64);
  FakeVoice* c = voiceWithId(7);
  FakeVoice* e = voiceWithId(8);
  FakeVoice* g = voice(2, 67);
  ASSERT_TRUE(c && e && g);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  sendEvents({InstrumentEvent::noteExpression(0, Expression::kTuning, 3.0f, 8, 0, 64),
              InstrumentEvent::noteExpression(0, Expression::kPressure, 0.5f, -1, -1, 67),
              InstrumentEvent::noteExpression(0, Expression::kBrightness, 0.25f, -1, 0, -1),
              InstrumentEvent::noteExpression(0, Expression::kTuning, 5.0f, 99, 0, 60),   // no such note
              InstrumentEvent::noteExpression(0, Expression::kTuning, nan, 7, 0, 60)});
  render(64);
  EXPECT_EQ(1.0f, c->bend);
  EXPECT_NEAR(3.0, semitones(e->bend), 1e-5);
  EXPECT_EQ(1.0f, g->bend);
  EXPECT_EQ(64, g->pressure);
  EXPECT_EQ(-1, c->pressure);
  EXPECT_EQ(0.25f, c->timbre);
  EXPECT_EQ(0.25f, e->timbre);
  EXPECT_EQ(0.5f, g->timbre);

  // The pitch wheel bends every note, the tuned one on top of its tuning.
  send({bend(0, 16383)});
  render(64);
  EXPECT_EQ(plugin->bendTable()[127], c->bend);
  EXPECT_NEAR(semitones(plugin->bendTable()[127]) + 3.0, semitones(e->bend), 1e-4);

  // A note-off with an id releases that note alone, even with another of its key sounding.
  sendEvents({InstrumentEvent::note(true, 0, 0, 64, 100, 9), InstrumentEvent::note(false, 5, 0, 64, 0, 8)});
  render(64);
  EXPECT_FALSE(e->keyDown);
  ASSERT_NE(nullptr, voiceWithId(9));
  EXPECT_TRUE(voiceWithId(9)->keyDown);
}

TEST_F(PerNoteTest, VolumeAndPanExpressionsGlideWithoutAStep) {
  makePlugin();
  // Each fake voice gives 1 on the left and its key on the right.
  sendEvents({InstrumentEvent::note(true, 0, 0, 60, 100, 1)});
  render(64);
  const float unityLeft = left[63], unityRight = right[63];
  ASSERT_GT(unityLeft, 0.0f);

  sendEvents({InstrumentEvent::noteExpression(10, Expression::kVolume, 0.5f, 1, -1, -1)});
  render(256);
  EXPECT_EQ(unityLeft, left[9]);
  EXPECT_LT(left[10], unityLeft);
  float largestStep = 0.0f;
  for (int i = 1; i < 256; ++i) largestStep = std::max(largestStep, std::fabs(left[i] - left[i - 1]));
  EXPECT_LT(largestStep, unityLeft * 0.5f / 32.0f);  // spread over the glide, not one step
  EXPECT_NEAR(unityLeft * 0.5f, left[255], 1e-6f);
  EXPECT_NEAR(unityRight * 0.5f, right[255], 1e-4f);

  // Hard left: the right side falls silent, the left takes the equal-power share.
  sendEvents({InstrumentEvent::noteExpression(0, Expression::kPan, 0.0f, 1, -1, -1)});
  render(256);
  EXPECT_NEAR(0.0f, right[255], 1e-4f);
  EXPECT_NEAR(unityLeft * 0.5f * std::sqrt(2.0f), left[255], 1e-5f);
  // A new note on the voice starts at unity.
  plugin->releaseAllVoices();
  sendEvents({InstrumentEvent::note(true, 0, 0, 60, 100, 2)});
  render(64);
  EXPECT_EQ(unityLeft, left[63]);
  EXPECT_EQ(unityRight, right[63]);
}

// The real voices: operator 1 a sine that follows the key, nothing else.
class PerNoteSoundTest : public HostTest {
 protected:
  void makeSynth() {
    synth = std::make_unique<Instrument>();
    synth->setSampleRate(44100.0f);
    synth->resume();
    ASSERT_NE(nullptr, synth->voicePool());
    Program& program = synth->editedProgram();
    auto& add = program.objectAs<AdditiveParam>(obj::kAdditive);
    add.setHarmonic(0, 1);
    add.setAmplitude(0, 1.0f);
    program.objectAs<ShapeParam>(obj::kShape).setText("User-Defined\\User1");
    synth->refreshParamObject(obj::kShape);
    auto& kt = program.objectAs<Envelope>(obj::kKtPitch);
    kt.setPointLevel(0, 0.0f);
    kt.setSegmentEndLevel(0, 1.0f);
    synth->refreshParamObject(obj::kKtPitch);
  }
  void play(const std::vector<InstrumentEvent>& events, int frames) {
    EventQueue queue;
    for (const auto& e : events) queue.add(e);
    out.assign(frames, 0.0f);
    std::vector<float> right(frames);
    queue.render(*synth, out.data(), right.data(), frames);
  }
  static InstrumentEvent midi(int status, int d1, int d2) {
    const uint8_t bytes[3] = {uint8_t(status), uint8_t(d1), uint8_t(d2)};
    InstrumentEvent e;
    EXPECT_TRUE(InstrumentEvent::fromMidi(bytes, 0, e));
    return e;
  }
  // Magnitude of the Hann-windowed block from `from` at frequency hz.
  double magnitude(double hz, size_t from = 4410, size_t n = 32768) const {
    double re = 0, im = 0;
    for (size_t i = 0; i < n && from + i < out.size(); ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
      const double phase = 2 * M_PI * hz * double(i) / 44100.0;
      re += w * out[from + i] * std::cos(phase);
      im += w * out[from + i] * std::sin(phase);
    }
    return std::hypot(re, im);
  }
  // The strongest frequency within a semitone of hz, to a twentieth of a cent.
  double peakNear(double hz) const {
    double best = hz, bestMagnitude = -1;
    for (double step : {2.0, 0.25, 0.05}) {
      const double centre = best;
      for (double cents = -100; cents <= 100; cents += step) {
        if (step < 2.0 && std::fabs(cents) > 8 * step * 4) continue;
        const double f = centre * std::pow(2.0, cents / 1200.0);
        const double m = magnitude(f);
        if (m > bestMagnitude) bestMagnitude = m, best = f;
      }
    }
    return best;
  }
  static double keyHz(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

  std::unique_ptr<Instrument> synth;
  std::vector<float> out;
};

TEST_F(PerNoteSoundTest, EachMpeNoteSoundsAtItsOwnBend) {
  makeSynth();
  synth->setMpe(true);
  // Member bends of 48 semitones: +3, -1.5 and none; then the manager's full +2 over all.
  const auto bendOf = [](int ch, int value) { return midi(0xE0 | ch, value & 127, value >> 7); };
  const std::vector<InstrumentEvent> chord = {bendOf(1, 8192 + 512), midi(0x91, 48, 100), bendOf(2, 8192 - 256),
                                              midi(0x92, 60, 100), midi(0x93, 67, 100)};
  play(chord, 44100);
  EXPECT_NEAR(keyHz(51), peakNear(keyHz(51)), keyHz(51) * 0.0003);
  EXPECT_NEAR(keyHz(58.5), peakNear(keyHz(58.5)), keyHz(58.5) * 0.0003);
  EXPECT_NEAR(keyHz(67), peakNear(keyHz(67)), keyHz(67) * 0.0003);
  play({bendOf(0, 16383)}, 44100);
  const double up = 2.0 * 8191.0 / 8192.0;
  for (double key : {51.0, 58.5, 67.0}) EXPECT_NEAR(keyHz(key + up), peakNear(keyHz(key + up)), keyHz(key) * 0.0003);
}

TEST_F(PerNoteSoundTest, AVolumeExpressionScalesItsNoteAlone) {
  const auto chord = [&](float volume) {
    makeSynth();
    play({InstrumentEvent::note(true, 0, 0, 48, 100, 1), InstrumentEvent::note(true, 0, 0, 67, 100, 2),
          InstrumentEvent::noteExpression(0, Expression::kVolume, volume, 1, -1, -1)},
         44100);
    return std::make_pair(magnitude(keyHz(48)), magnitude(keyHz(67)));
  };
  const auto plain = chord(1.0f);
  const auto half = chord(0.5f);
  EXPECT_NEAR(0.5, half.first / plain.first, 1e-4);
  EXPECT_NEAR(1.0, half.second / plain.second, 1e-4);
}

TEST_F(PerNoteSoundTest, TimbreMovesTheCutoffOnlyWhereTheProgramRoutesIt) {
  // A bright saw-like wave through the filters at a quarter of their range.
  const auto render = [&](int routing, float timbre) {
    makeSynth();
    Program& program = synth->editedProgram();
    auto& add = program.objectAs<AdditiveParam>(obj::kAdditive);
    for (int h = 1; h <= AdditiveParam::kPartials; ++h) {
      add.setHarmonic(h - 1, h);
      add.setAmplitude(h - 1, 1.0f / float(h));
    }
    synth->refreshParamObject(obj::kAdditive);
    synth->refreshParamObject(obj::kShape);
    program.objectAs<IntParam>(obj::kFilterMode).setValue(2);  // low-pass, 24 dB an octave
    synth->setParameter(param::kFilterCutoff, 0.1f);
    synth->setParameter(param::kOut1, 1.0f);
    synth->setParameter(param::kRawOut, 0.0f);
    program.objectAs<IntParam>(obj::kTimbreRouting).setValue(routing);
    play({InstrumentEvent::note(true, 0, 0, 48, 100, 1),
          InstrumentEvent::noteExpression(0, Expression::kBrightness, timbre, 1, -1, -1)},
         22050);
    double highs = 0;
    for (int h = 6; h <= AdditiveParam::kPartials; ++h) highs += magnitude(keyHz(48) * h, 4410, 16384);
    return std::make_pair(highs, out);
  };
  const auto neutral = render(timbre::kCutoff, 0.5f);
  const auto unrouted = render(0, 0.0f);
  const auto dark = render(timbre::kCutoff, 0.0f);
  const auto bright = render(timbre::kCutoff, 1.0f);
  EXPECT_EQ(neutral.second, unrouted.second);  // unrouted, the timbre changes no sample
  EXPECT_LT(dark.first, neutral.first * 0.5);
  EXPECT_GT(bright.first, neutral.first * 1.5);
}

}  // namespace
}  // namespace vorna::test
