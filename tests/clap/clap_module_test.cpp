// vorna.clap driven through the CLAP interface by the test host: the factory and the extensions, audio
// and notes against the VST 2 module bit for bit, state in both formats, parameter events at their
// sample, per-note expression, and refusals of bad input.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clap_test_util.h"
#include "patch/param_index.h"
#include "plugin_host.h"
#include "support/sample_hash.h"

extern char** environ;

namespace vorna::test {
namespace {

// Runs this one test in a process of its own (the module-wide random generator starts afresh there);
// true in the child, which then does the work.
bool inOwnProcess(const char* name) {
  if (std::getenv("VORNA_CLAP_CHILD")) return true;
  setenv("VORNA_CLAP_CHILD", "1", 1);
  const std::string filter = std::string("--gtest_filter=") + name;
  char* argv[] = {const_cast<char*>("test_clap"), const_cast<char*>(filter.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ);
  unsetenv("VORNA_CLAP_CHILD");
  EXPECT_EQ(0, spawned);
  int status = 0;
  EXPECT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " failed in its own process (see above)";
  return false;
}

TEST(ClapModule, FactoryDescriptorAndExtensions) {
  ClapInstance p(44100.0, 512, false);
  ASSERT_TRUE(p.ok());
  const clap::PluginEntry* entry = p.host.entry();
  EXPECT_EQ(entry->clapVersion.major, 1u);
  EXPECT_GE(entry->clapVersion.minor, 2u);
  EXPECT_EQ(entry->getFactory("no.such.factory"), nullptr);
  const clap::PluginFactory* factory = p.host.factory();
  ASSERT_EQ(factory->getPluginCount(factory), 1u);
  EXPECT_EQ(factory->getPluginDescriptor(factory, 1), nullptr);
  const clap::PluginDescriptor* d = factory->getPluginDescriptor(factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "com.kestrum.vorna");
  EXPECT_STREQ(d->name, "Vorna");
  bool instrument = false;
  for (const char* const* f = d->features; *f; ++f) instrument = instrument || !std::strcmp(*f, "instrument");
  EXPECT_TRUE(instrument);
  EXPECT_EQ(factory->createPlugin(factory, nullptr, d->id), nullptr);

  const auto* audio = p.host.extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->count(p.host.plugin(), true), 0u);
  ASSERT_EQ(audio->count(p.host.plugin(), false), 1u);
  clap::AudioPortInfo port{};
  ASSERT_TRUE(audio->get(p.host.plugin(), 0, false, &port));
  EXPECT_EQ(port.channelCount, 2u);
  EXPECT_STREQ(port.portType, "stereo");
  EXPECT_TRUE(port.flags & clap::kAudioPortIsMain);
  EXPECT_FALSE(audio->get(p.host.plugin(), 1, false, &port));

  const auto* notes = p.host.extension<clap::PluginNotePorts>(clap::kExtNotePorts);
  ASSERT_NE(notes, nullptr);
  ASSERT_EQ(notes->count(p.host.plugin(), true), 1u);
  EXPECT_EQ(notes->count(p.host.plugin(), false), 0u);
  clap::NotePortInfo notePort{};
  ASSERT_TRUE(notes->get(p.host.plugin(), 0, true, &notePort));
  EXPECT_EQ(notePort.supportedDialects & (clap::kNoteDialectClap | clap::kNoteDialectMidi),
            clap::kNoteDialectClap | clap::kNoteDialectMidi);

  const auto* latency = p.host.extension<clap::PluginLatency>(clap::kExtLatency);
  ASSERT_NE(latency, nullptr);
  EXPECT_EQ(latency->get(p.host.plugin()), 0u);
  EXPECT_NE(p.host.extension<clap::PluginState>(clap::kExtState), nullptr);
  EXPECT_NE(p.host.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad), nullptr);
  EXPECT_EQ(p.host.extension<void>("clap.no-such-extension"), nullptr);
}

TEST(ClapModule, ParametersKeepTheirIndexAsIdWithRangesAndTextBothWays) {
  ClapInstance p;
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p.host.paramCount(), 208u);
  const auto* params = p.host.extension<clap::PluginParams>(clap::kExtParams);
  for (uint32_t i = 0; i < p.host.paramCount(); ++i) {
    clap::ParamInfo info{};
    ASSERT_TRUE(p.host.paramInfo(i, info));
    EXPECT_EQ(info.id, i);
    EXPECT_EQ(info.minValue, 0.0);
    EXPECT_EQ(info.maxValue, 1.0);
    EXPECT_TRUE(info.defaultValue >= 0.0 && info.defaultValue <= 1.0);
    EXPECT_NE(info.name[0], 0) << i;
    double value = -1.0;
    ASSERT_TRUE(p.host.paramValue(i, value));
    char text[64] = {};
    ASSERT_TRUE(params->valueToText(p.host.plugin(), i, value, text, sizeof text)) << i;
    // The text of the current value reads back to a value that shows the same text.
    // (An effect's parameter shows its own value only: its display depends on the slot's effect.)
    const bool effect = int(i) >= param::kEffectParam && int(i) < param::kEffectParam + 12;
    double back = -1.0;
    if (!effect && params->textToValue(p.host.plugin(), i, text, &back)) {
      char again[64] = {};
      ASSERT_TRUE(params->valueToText(p.host.plugin(), i, back, again, sizeof again));
      EXPECT_STREQ(text, again) << i;
    }
  }
  clap::ParamInfo level{};
  ASSERT_TRUE(p.host.paramInfo(param::kLevel, level));
  EXPECT_STREQ(level.name, "Level");
  EXPECT_TRUE(level.flags & clap::kParamIsAutomatable);
  // A value other than the current one shows as that value.
  char half[64] = {}, full[64] = {};
  ASSERT_TRUE(params->valueToText(p.host.plugin(), param::kLevel, 0.5, half, sizeof half));
  ASSERT_TRUE(params->valueToText(p.host.plugin(), param::kLevel, 1.0, full, sizeof full));
  EXPECT_STRNE(half, full);
  double v = -1.0;
  ASSERT_TRUE(params->textToValue(p.host.plugin(), param::kLevel, half, &v));
  char shown[64] = {};
  ASSERT_TRUE(params->valueToText(p.host.plugin(), param::kLevel, v, shown, sizeof shown));
  EXPECT_STREQ(shown, half);

  // Outside processing, values come in through flush.
  p.host.deactivate();
  p.host.paramValue(0, param::kLevel, 0.25);
  p.host.flushParams();
  ASSERT_TRUE(p.host.paramValue(param::kLevel, v));
  EXPECT_FLOAT_EQ(float(v), 0.25f);
}

// The same notes through both modules: the same samples, for every factory program.
TEST(ClapModule, EveryFactoryProgramRendersAsThroughVst2) {
  if (!inOwnProcess("ClapModule.EveryFactoryProgramRendersAsThroughVst2")) return;
  constexpr int kBlock = 256;
  constexpr int kFrames = 44100 * 6 / 10;  // chord at 0 and 0.1 s, released at 0.4 s
  struct Note {
    int frame, key, velocity;
    bool on;
  };
  const Note notes[] = {{0, 60, 100, true}, {4410, 67, 60, true}, {17640, 60, 0, false}, {17640, 67, 0, false}};

  std::vector<std::vector<float>> vst2(64), viaClap(64);
  {
    PluginHost host(vst2ModulePath());
    ASSERT_TRUE(host.loaded());
    host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(vst::effSetBlockSize, 0, kBlock);
    host.dispatch(vst::effMainsChanged, 0, 1);
    host.tempo = 120.0;
    std::vector<float> left, right;
    for (int program = 0; program < 64; ++program) {
      // The program as a player picks it: a MIDI program change in the block before.
      host.sendMidi({{0xc0, program, 0, 0}});
      host.render(left, right, kBlock);
      for (int done = 0; done < kFrames; done += kBlock) {
        std::vector<std::vector<int>> events;
        for (const Note& n : notes)
          if (n.frame >= done && n.frame < done + kBlock)
            events.push_back({n.on ? 0x90 : 0x80, n.key, n.velocity, n.frame - done});
        host.sendMidi(events);
        host.render(left, right, kBlock);
        vst2[program].insert(vst2[program].end(), left.begin(), left.end());
        vst2[program].insert(vst2[program].end(), right.begin(), right.end());
      }
      host.sendMidi({{0xb0, 120, 0, 0}});  // all sound off between programs
      host.render(left, right, kBlock);
    }
    host.dispatch(vst::effMainsChanged, 0, 0);
  }
  {
    ClapInstance p(44100.0, kBlock);
    ASSERT_TRUE(p.ok());
    p.host.tempo = 120.0;
    for (int program = 0; program < 64; ++program) {
      p.host.midi(0, 0xC0, uint8_t(program), 0);
      ASSERT_EQ(p.host.process(kBlock), clap::kProcessContinue);
      for (int done = 0; done < kFrames; done += kBlock) {
        for (const Note& n : notes)
          if (n.frame >= done && n.frame < done + kBlock) {
            if (n.on)
              p.host.noteOn(uint32_t(n.frame - done), n.key, n.velocity / 127.0);
            else
              p.host.noteOff(uint32_t(n.frame - done), n.key);
          }
        ASSERT_EQ(p.host.process(kBlock), clap::kProcessContinue);
        viaClap[program].insert(viaClap[program].end(), p.host.left.begin(), p.host.left.begin() + kBlock);
        viaClap[program].insert(viaClap[program].end(), p.host.right.begin(), p.host.right.begin() + kBlock);
      }
      p.host.midi(0, 0xB0, 120, 0);
      p.host.process(kBlock);
    }
  }
  for (int program = 0; program < 64; ++program) {
    EXPECT_GT(rms(vst2[program], 0, vst2[program].size()), 1e-4) << "program " << program << " is silent";
    EXPECT_EQ(fnv1a(viaClap[program], kFnvBasis), fnv1a(vst2[program], kFnvBasis)) << "program " << program;
  }
}

TEST(ClapModule, PlaysAtAnyRate) {
  for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    ClapInstance p(rate, 1024);
    ASSERT_TRUE(p.ok());
    p.host.noteOn(0, 69, 0.8, 1);
    std::vector<float> out;
    for (int b = 0; b < int(rate * 0.3) / 1024; ++b) {
      ASSERT_EQ(p.host.process(1024), clap::kProcessContinue);
      out.insert(out.end(), p.host.left.begin(), p.host.left.end());
    }
    EXPECT_GT(rms(out, 0, out.size()), 1e-3) << rate;
    // A440 whatever the rate: the note's energy sits at its pitch, not a semitone off.
    const size_t from = out.size() / 2;
    EXPECT_GT(energyAt(out, 440.0, rate, from, out.size()), 10.0 * energyAt(out, 466.16, rate, from, out.size()))
        << rate;
  }
}

// State: the VST 2 bank chunk's bytes, through streams of a few bytes a call, both ways; the current
// program and the edited values travel with it.
TEST(ClapModule, StateLoadsInBothFormats) {
  std::vector<uint8_t> fromClap;
  {
    ClapInstance p;
    ASSERT_TRUE(p.ok());
    p.host.midi(0, 0xC0, 9, 0);
    p.host.paramValue(10, param::kLevel, 0.3);
    ASSERT_EQ(p.host.process(64), clap::kProcessContinue);
    ASSERT_TRUE(p.host.saveState(fromClap, 3));
    std::vector<uint8_t> whole;
    ASSERT_TRUE(p.host.saveState(whole));
    EXPECT_EQ(fromClap, whole);
  }
  std::vector<uint8_t> fromVst2;
  {
    PluginHost host(vst2ModulePath());
    ASSERT_TRUE(host.loaded());
    ASSERT_EQ(1, host.dispatch(vst::effSetChunk, 0, vst::VstIntPtr(fromClap.size()), fromClap.data()));
    EXPECT_EQ(9, host.dispatch(vst::effGetProgram));
    EXPECT_FLOAT_EQ(host.getParameter(param::kLevel), 0.3f);
    void* data = nullptr;
    const auto size = host.dispatch(vst::effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    const auto* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), fromClap);
    // A change in VST 2 goes back.
    host.dispatch(vst::effSetProgram, 0, 12);
    host.setParameter(param::kLevel, 0.6f);
    const auto size2 = host.dispatch(vst::effGetChunk, 0, 0, &data);
    bytes = static_cast<const uint8_t*>(data);
    fromVst2.assign(bytes, bytes + size2);
  }
  ClapInstance p;
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(p.host.loadState(fromVst2, 5));
  double level = 0.0;
  ASSERT_TRUE(p.host.paramValue(param::kLevel, level));
  EXPECT_FLOAT_EQ(float(level), 0.6f);
  EXPECT_GT(p.host.rescans, 0);
  std::vector<uint8_t> again;
  ASSERT_TRUE(p.host.saveState(again, 7));
  EXPECT_EQ(again, fromVst2);
}

// A parameter event at sample 100 acts from that sample: the Level taken to 0 there glides to silence
// over 5 ms from sample 100, not from the block's start or end.
TEST(ClapModule, ParameterEventActsFromItsSample) {
  constexpr double kRate = 44100.0;
  ClapInstance p(kRate, 1024);
  ASSERT_TRUE(p.ok());
  p.host.paramValue(0, param::kBypass, 1.0);
  p.host.noteOn(0, 60, 1.0);
  for (int b = 0; b < 8; ++b) p.host.process(1024);
  p.host.paramValue(100, param::kLevel, 0.0);
  ASSERT_EQ(p.host.process(1024), clap::kProcessContinue);
  const std::vector<float> out = p.host.left;
  EXPECT_GT(rms(out, 0, 100), 1e-3);
  const int ramp = int(std::lround(0.005 * kRate));
  int lastSound = -1;
  for (int i = 0; i < 1024; ++i)
    if (out[size_t(i)] != 0.0f) lastSound = i;
  EXPECT_GE(lastSound, 100 + ramp - 3);
  EXPECT_LE(lastSound, 100 + ramp + 1);
  // Before the event the gain is whole: the samples keep the level of the block before.
  EXPECT_GT(rms(out, 0, 100), 0.5 * rms(out, 100, 100 + ramp / 4) );
}

struct ExpressionCase {
  const char* name;
  int32_t noteId;
  int channel;
  int key;
};

// A tuning expression bends one note of a chord and not the others: by the note's id, or by channel
// and key when the host gives no id.
TEST(ClapModule, TuningExpressionBendsOneNoteOfAChord) {
  const ExpressionCase cases[] = {{"by note id", 2, -1, -1}, {"by channel and key", -1, 0, 64}};
  constexpr double kRate = 44100.0;
  const double c4 = 261.63, e4 = 329.63, f4 = 349.23, g4 = 392.0;
  for (const ExpressionCase& c : cases) {
    ClapInstance p(kRate, 1024);
    ASSERT_TRUE(p.ok());
    p.host.midi(0, 0xC0, 15, 0);  // an organ: steady tones
    p.host.process(64);
    p.host.paramValue(0, param::kBypass, 1.0);
    p.host.noteOn(0, 60, 0.8, 1);
    p.host.noteOn(0, 64, 0.8, 2);
    p.host.noteOn(0, 67, 0.8, 3);
    p.host.noteExpression(0, clap::kExpressionTuning, 1.0, c.noteId, c.channel, c.key);
    std::vector<float> out;
    for (int b = 0; b < 24; ++b) {
      p.host.process(1024);
      out.insert(out.end(), p.host.left.begin(), p.host.left.end());
    }
    const size_t from = out.size() / 3, to = out.size();
    const double eC = energyAt(out, c4, kRate, from, to), eE = energyAt(out, e4, kRate, from, to),
                 eF = energyAt(out, f4, kRate, from, to), eG = energyAt(out, g4, kRate, from, to);
    EXPECT_GT(eF, 10.0 * eE) << c.name << ": the E is not bent up to F";
    EXPECT_GT(eC, 10.0 * energyAt(out, 277.18, kRate, from, to)) << c.name << ": the C moved";
    EXPECT_GT(eG, 10.0 * energyAt(out, 415.30, kRate, from, to)) << c.name << ": the G moved";
  }
}

// Bad input gets a clean refusal and changes nothing.
TEST(ClapModule, BadInputIsRefusedAndChangesNothing) {
  ClapInstance p(44100.0, 512, false);
  ASSERT_TRUE(p.ok());
  // Activation at a rate or block size no host plays at.
  for (double rate : {0.0, -44100.0, std::nan(""), 1e12})
    EXPECT_FALSE(p.host.activate(rate, 512)) << rate;
  EXPECT_FALSE(p.host.activate(44100.0, 0));
  ASSERT_TRUE(p.host.activate(44100.0, 512));

  std::vector<double> before(p.host.paramCount());
  for (uint32_t i = 0; i < before.size(); ++i) p.host.paramValue(i, before[i]);
  std::vector<uint8_t> state;
  ASSERT_TRUE(p.host.saveState(state));

  // Events of unknown types and spaces, cut-short events, an unknown parameter, a value not a number:
  // no sound, no change.
  clap::EventHeader unknown{sizeof(clap::EventHeader), 0, clap::kCoreEventSpace, 99, 0};
  p.host.rawEvent(&unknown, sizeof unknown);
  clap::EventNote otherSpace{};
  otherSpace.header = {sizeof otherSpace, 0, 7, clap::kEventNoteOn, 0};
  otherSpace.key = 60;
  otherSpace.velocity = 1.0;
  p.host.rawEvent(&otherSpace, sizeof otherSpace);
  clap::EventNote shortNote = otherSpace;
  shortNote.header = {12, 0, clap::kCoreEventSpace, clap::kEventNoteOn, 0};
  p.host.rawEvent(&shortNote, sizeof shortNote);
  clap::EventNote badKey = otherSpace;
  badKey.header.spaceId = clap::kCoreEventSpace;
  badKey.key = 300;
  p.host.rawEvent(&badKey, sizeof badKey);
  p.host.paramValue(0, 9999, 0.5);
  p.host.paramValue(0, param::kLevel, std::nan(""));
  p.host.noteExpression(0, 42, 1.0, -1, -1, -1);
  EXPECT_EQ(p.host.process(512), clap::kProcessContinue);
  EXPECT_LT(rms(p.host.left, 0, 512), 1e-9);  // no note: a note would be far above
  for (uint32_t i = 0; i < before.size(); ++i) {
    double now = -1.0;
    p.host.paramValue(i, now);
    EXPECT_EQ(now, before[i]) << i;
  }
  const auto* params = p.host.extension<clap::PluginParams>(clap::kExtParams);
  double v = 0.0;
  char text[32];
  clap::ParamInfo info{};
  EXPECT_FALSE(params->getValue(p.host.plugin(), 9999, &v));
  EXPECT_FALSE(params->getInfo(p.host.plugin(), 208, &info));
  EXPECT_FALSE(params->valueToText(p.host.plugin(), 9999, 0.5, text, sizeof text));
  EXPECT_FALSE(params->textToValue(p.host.plugin(), 9999, "1", &v));
  EXPECT_FALSE(params->textToValue(p.host.plugin(), param::kLevel, "no such level", &v));

  // State streams cut short, empty, or garbage: refused, the state as it was.
  std::vector<std::vector<uint8_t>> bad = {{}, {1, 2, 3}, std::vector<uint8_t>(state.begin(), state.begin() + state.size() / 2)};
  std::vector<uint8_t> garbage(state.size());
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
  bad.push_back(garbage);
  std::vector<uint8_t> wrongMagic = state;
  wrongMagic[0] ^= 0xff;
  bad.push_back(wrongMagic);
  for (const auto& b : bad) EXPECT_FALSE(p.host.loadState(b, 3)) << b.size() << " bytes";
  std::vector<uint8_t> after;
  ASSERT_TRUE(p.host.saveState(after));
  EXPECT_EQ(after, state);

  // A preset that does not exist.
  EXPECT_FALSE(p.host.loadPreset(clap::kPresetLocationPlugin, nullptr, "64"));
  EXPECT_FALSE(p.host.loadPreset(clap::kPresetLocationPlugin, nullptr, "x"));
  EXPECT_FALSE(p.host.loadPreset(clap::kPresetLocationFile, "/nonexistent", "1"));
  EXPECT_GT(p.host.presetErrors, 0);
}

// The factory bank in a host's preset browser: 64 programs by name, each loaded by its key.
TEST(ClapModule, PresetDiscoveryListsAndLoadsTheFactoryPrograms) {
  ClapInstance p;
  ASSERT_TRUE(p.ok());
  std::vector<ClapHost::Preset> presets;
  ASSERT_TRUE(p.host.discoverPresets(presets));
  ASSERT_EQ(presets.size(), 64u);
  PluginHost vst2(vst2ModulePath());
  ASSERT_TRUE(vst2.loaded());
  for (int i = 0; i < 64; ++i) {
    char name[64] = {};
    vst2.dispatch(vst::effGetProgramNameIndexed, i, 0, name);
    std::string expected = name;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(presets[size_t(i)].name, expected);
    EXPECT_EQ(presets[size_t(i)].loadKey, std::to_string(i));
    EXPECT_EQ(presets[size_t(i)].pluginId, "com.kestrum.vorna");
    EXPECT_TRUE(presets[size_t(i)].flags & clap::kPresetIsFactoryContent);
  }
  // Loading program 20 after the Level of the slot was changed: the factory program comes back.
  p.host.midi(0, 0xC0, 20, 0);
  p.host.paramValue(0, param::kLevel, 0.01);
  p.host.process(64);
  ASSERT_TRUE(p.host.loadPreset(clap::kPresetLocationPlugin, nullptr, "20"));
  EXPECT_EQ(p.host.presetsLoaded, 1);
  double level = 0.0;
  ASSERT_TRUE(p.host.paramValue(param::kLevel, level));
  vst2.dispatch(vst::effSetProgram, 0, 20);
  EXPECT_FLOAT_EQ(float(level), vst2.getParameter(param::kLevel));
  EXPECT_NE(float(level), 0.01f);
  std::vector<uint8_t> state;
  ASSERT_TRUE(p.host.saveState(state));
  ASSERT_GE(state.size(), 12u);
  EXPECT_EQ(state[10] << 8 | state[11], 20);  // the current program in the state's header (big-endian)
}

}  // namespace
}  // namespace vorna::test
