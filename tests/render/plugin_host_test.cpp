#include "plugin_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "render/fake_plugin/fake_synth_log.h"
#include "render_error.h"
#include "render_plan.h"
#include "render_test_util.h"
#include "renderer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace vorna;

namespace {

struct Audio {
  std::vector<float> left, right;
};

Audio renderToMemory(PluginHost& host, const RenderPlan& plan, const std::vector<int>& pattern) {
  Audio audio;
  renderPlan(host, plan, pattern, [&](const float* l, const float* r, int n) {
    audio.left.insert(audio.left.end(), l, l + n);
    audio.right.insert(audio.right.end(), r, r + n);
  });
  return audio;
}

TimedMidiEvent midi(int64_t frame, int status, int data1, int data2) {
  TimedMidiEvent e;
  e.frame = frame;
  e.size = 3;
  e.bytes[0] = (uint8_t)status;
  e.bytes[1] = (uint8_t)data1;
  e.bytes[2] = (uint8_t)data2;
  return e;
}

RenderPlan planOf(std::vector<TimedMidiEvent> events, int64_t frames, double bpm = 120.0) {
  RenderPlan plan;
  plan.events = std::move(events);
  plan.musicFrames = plan.totalFrames = frames;
  plan.tempo = TempoMap::constant(bpm, 0);
  return plan;
}

// Keeps the test instrument's module loaded so that its log outlives the
// host's dlclose, and lets each test choose the instrument's behaviour.
class FakeSynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FAKE_SYNTH_MODE");
    module_ = dlopen(RENDER_FAKE_SYNTH, RTLD_NOW);
    ASSERT_NE(module_, nullptr) << dlerror();
    auto logOf = reinterpret_cast<FakeSynthLogProc>(dlsym(module_, "fakeSynthLog"));
    ASSERT_NE(logOf, nullptr);
    log_ = logOf();
  }
  void TearDown() override {
    unsetenv("FAKE_SYNTH_MODE");
    if (module_) dlclose(module_);
  }
  void mode(const char* m) { setenv("FAKE_SYNTH_MODE", m, 1); }

  void* module_ = nullptr;
  FakeSynthLog* log_ = nullptr;
};

TEST_F(FakeSynthTest, DrivesThePluginThroughItsWholeLifeAndAnswersItsQuestions) {
  {
    PluginHost host;
    host.load(RENDER_FAKE_SYNTH, 48000.0, 256);
    EXPECT_EQ(host.effectName(), "Fake Synth");
    EXPECT_TRUE(host.isSynth());
    renderToMemory(host, planOf({midi(0, 0x90, 69, 100), midi(300, 0x80, 69, 0)}, 600, 90.0), {256});
  }
  const std::vector<int>& ops = log_->opcodes;
  auto first = [&ops](int op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
  auto last = [&ops](int op) { return ops.rend() - std::find(ops.rbegin(), ops.rend(), op) - 1; };
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], vst::effOpen);
  EXPECT_LT(first(vst::effOpen), first(vst::effSetSampleRate));
  EXPECT_LT(first(vst::effSetSampleRate), first(vst::effSetBlockSize));
  EXPECT_LT(first(vst::effSetBlockSize), first(vst::effMainsChanged));
  EXPECT_LT(first(vst::effMainsChanged), first(vst::effProcessEvents));
  EXPECT_LT(last(vst::effProcessEvents), last(vst::effMainsChanged));
  EXPECT_NE(first(vst::effMainsChanged), last(vst::effMainsChanged));
  EXPECT_EQ(ops.back(), vst::effClose);

  EXPECT_EQ(log_->hostVersion, 2400);
  EXPECT_EQ(log_->wantMidi, 1);
  EXPECT_EQ(log_->sampleRate, 48000.0f);
  EXPECT_EQ(log_->blockSize, 256);
  EXPECT_EQ(log_->hostSampleRate, 48000);
  EXPECT_EQ(log_->hostBlockSize, 256);
  EXPECT_EQ(log_->hostCanSendEvents, 1);
  EXPECT_EQ(log_->hostCanFlyToTheMoon, 0);
  EXPECT_STREQ(log_->hostVendor, "Kestrum");
  EXPECT_STREQ(log_->hostProduct, "vorna-render");

  ASSERT_EQ(log_->blocks.size(), 3u);  // 256 + 256 + 88
  EXPECT_EQ(log_->blocks[2].frames, 88);
  for (const FakeSynthBlock& b : log_->blocks) {
    EXPECT_EQ(b.samplePos, (double)b.start);
    EXPECT_EQ(b.tempo, 90.0);
    EXPECT_TRUE(b.timeFlags & vst::kVstTempoValid);
    EXPECT_DOUBLE_EQ(b.ppqPos, b.start / 48000.0 * 1.5);
  }
}

// A real-time host changes rate and block size while playing: the plug-in is
// suspended around each change, and a block of the new size renders.
TEST_F(FakeSynthTest, RateAndBlockSizeChangesWhileRunningAreMadeSuspended) {
  PluginHost host;
  host.setProductName("Vorna");
  host.load(RENDER_FAKE_SYNTH, 48000.0, 256);
  host.resume();
  const size_t before = log_->opcodes.size();
  host.setBlockSize(1024);
  host.setSampleRate(44100.0);
  EXPECT_TRUE(host.running());
  const std::vector<int> changes(log_->opcodes.begin() + (long)before, log_->opcodes.end());
  const std::vector<int> expected = {vst::effStopProcess,  vst::effMainsChanged, vst::effSetBlockSize,
                                     vst::effMainsChanged, vst::effStartProcess, vst::effStopProcess,
                                     vst::effMainsChanged, vst::effSetSampleRate, vst::effMainsChanged,
                                     vst::effStartProcess};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(log_->blockSize, 1024);
  EXPECT_EQ(log_->sampleRate, 44100.0f);

  host.reserveEvents(4);
  vst::VstMidiEvent on{};
  on.type = vst::kVstMidiType;
  on.byteSize = sizeof on;
  on.midiData[0] = (char)0x90;
  on.midiData[1] = 69;
  on.midiData[2] = 100;
  host.process(&on, 1, 1024);
  ASSERT_FALSE(log_->blocks.empty());
  EXPECT_EQ(log_->blocks.back().frames, 1024);
  EXPECT_NE(host.output(0)[1023], 0.0f);  // the whole larger block was rendered
  EXPECT_STREQ(log_->hostProduct, "Vorna");
}

TEST_F(FakeSynthTest, EventsReachTheirBlockWithDeltaFramesInsideIt) {
  struct Case {
    std::vector<int> pattern;
    std::vector<int64_t> frames;
    std::vector<std::pair<int64_t, int>> expected;  // block start, deltaFrames
  };
  const Case cases[] = {
      {{64},
       {0, 63, 64, 65, 127, 128, 200},
       {{0, 0}, {0, 63}, {64, 0}, {64, 1}, {64, 63}, {128, 0}, {192, 8}}},
      {{64, 17, 512},
       {63, 64, 80, 81, 592, 593, 600},
       {{0, 63}, {64, 0}, {64, 16}, {81, 0}, {81, 511}, {593, 0}, {593, 7}}},
      {{1}, {0, 5, 5}, {{0, 0}, {5, 0}, {5, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<TimedMidiEvent> events;
    for (size_t i = 0; i < c.frames.size(); ++i) events.push_back(midi(c.frames[i], 0xb0, 1, (int)i));
    PluginHost host;
    host.load(RENDER_FAKE_SYNTH, 44100.0, *std::max_element(c.pattern.begin(), c.pattern.end()));
    renderToMemory(host, planOf(events, 1000), c.pattern);
    ASSERT_EQ(log_->events.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(log_->events[i].blockStart, c.expected[i].first) << "event " << i;
      EXPECT_EQ(log_->events[i].deltaFrames, c.expected[i].second) << "event " << i;
      EXPECT_EQ(log_->events[i].bytes[2], i) << "events keep their order";
    }
    EXPECT_EQ(log_->eventsOutsideBlock, 0);
  }
}

TEST_F(FakeSynthTest, ANoteSoundsExactlyBetweenItsEvents) {
  PluginHost host;
  host.load(RENDER_FAKE_SYNTH, 44100.0, 64);
  Audio a = renderToMemory(host, planOf({midi(10, 0x90, 81, 127), midi(40, 0x80, 81, 0)}, 128), {64});
  for (int i = 0; i < 128; ++i) {
    bool sounding = i > 10 && i < 40;  // the sine starts at phase 0 on frame 10
    EXPECT_EQ(a.left[(size_t)i] != 0.0f, sounding) << "frame " << i;
    EXPECT_EQ(a.right[(size_t)i], a.left[(size_t)i] * 0.5f) << "frame " << i;
  }
}

TEST_F(FakeSynthTest, OutputIsTheSameWhateverTheBlockSizes) {
  // Chords, a bend and notes at awkward frames, some at block edges.
  std::vector<TimedMidiEvent> events = {
      midi(0, 0x90, 60, 100),  midi(0, 0x90, 64, 90),    midi(511, 0x91, 48, 110), midi(512, 0xe1, 0, 80),
      midi(1000, 0x80, 60, 0), midi(1023, 0x90, 67, 70), midi(1700, 0xe1, 0, 64),  midi(2047, 0x80, 64, 0),
      midi(2048, 0x81, 48, 0), midi(3001, 0x80, 67, 0)};
  RenderPlan plan = planOf(events, 4000);
  const std::vector<std::vector<int>> patterns = {{512}, {1}, {64, 17, 512}, {4096}, {100, 3}, {2000}};
  Audio reference;
  for (const std::vector<int>& pattern : patterns) {
    PluginHost host;
    host.load(RENDER_FAKE_SYNTH, 44100.0, *std::max_element(pattern.begin(), pattern.end()));
    Audio a = renderToMemory(host, plan, pattern);
    ASSERT_EQ(a.left.size(), 4000u);
    if (reference.left.empty()) {
      reference = a;
      EXPECT_GT(*std::max_element(a.left.begin(), a.left.end()), 0.1f);
      continue;
    }
    size_t firstDiff =
        std::mismatch(a.left.begin(), a.left.end(), reference.left.begin()).first - a.left.begin();
    EXPECT_EQ(firstDiff, a.left.size()) << "blocks " << ::testing::PrintToString(pattern);
    EXPECT_EQ(a.right, reference.right);
  }
}

TEST_F(FakeSynthTest, AccumulatingOnlyAndMonoPluginsRender) {
  RenderPlan plan = planOf({midi(0, 0x90, 69, 100)}, 700);
  Audio replacing;
  {
    PluginHost host;
    host.load(RENDER_FAKE_SYNTH, 44100.0, 256);
    replacing = renderToMemory(host, plan, {256});
  }
  mode("noreplacing");
  {
    PluginHost host;
    host.load(RENDER_FAKE_SYNTH, 44100.0, 256);
    Audio accumulated = renderToMemory(host, plan, {256});
    EXPECT_EQ(log_->accumulatingCalls, 3);
    EXPECT_EQ(accumulated.left, replacing.left);  // the host clears the buffers first
  }
  mode("mono");
  {
    PluginHost host;
    host.load(RENDER_FAKE_SYNTH, 44100.0, 256);
    Audio mono = renderToMemory(host, plan, {256});
    EXPECT_EQ(mono.left, replacing.left);
    EXPECT_EQ(mono.right, mono.left);
  }
}

TEST_F(FakeSynthTest, LoadFailuresArePluginErrors) {
  struct Case {
    const char* mode;
    std::string path;
    const char* message;
  };
  std::string text = render_test::writeTemp("not-a-module.so", {'h', 'e', 'l', 'l', 'o'});
  Dl_info library{};  // a shared library that is no plug-in: libsndfile
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&sf_version_string), &library), 0);
  const Case cases[] = {
      {"none", RENDER_FAKE_SYNTH, "made no instance"},
      {"badmagic", RENDER_FAKE_SYNTH, "bad magic"},
      {"nooutputs", RENDER_FAKE_SYNTH, "0 audio outputs"},
      {"", render_test::tempDir() + "/absent.so", "not found"},
      {"", text, "cannot load"},
      {"", library.dli_fname, "neither VSTPluginMain nor main"},
  };
  for (const Case& c : cases) {
    if (*c.mode)
      mode(c.mode);
    else
      unsetenv("FAKE_SYNTH_MODE");
    PluginHost host;
    try {
      host.load(c.path, 44100.0, 512);
      ADD_FAILURE() << c.message << ": loaded";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kPlugin) << c.message;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(host.effect(), nullptr);
  }
  // An instance that was made is closed again when it cannot be used.
  EXPECT_EQ(log_->opcodes.back(), vst::effClose);
}

TEST_F(FakeSynthTest, FindsTheOlderEntryPointName) {
  PluginHost host;
  host.load(RENDER_FAKE_SYNTH_MAIN_ONLY, 44100.0, 512);
  EXPECT_EQ(host.numPrograms(), 3);
  EXPECT_EQ(host.programName(2), "Quiet Sine");
}

// A second, real instrument that Debian ships: the host side must not depend
// on anything of our own.
TEST(OtherInstrument, AmsynthLoadsAndPlays) {
  const char* path = "/usr/lib/vst/amsynth_vst.so";
  if (!std::ifstream(path)) GTEST_SKIP() << "amsynth is not installed";
#if defined(__SANITIZE_ADDRESS__)
  // What amsynth itself keeps is not ours to report.
  __lsan::ScopedDisabler notOurLeaks;
#endif
  PluginHost host;
  host.load(path, 44100.0, 256);
  EXPECT_TRUE(host.isSynth());
  ASSERT_GT(host.numPrograms(), 0);
  int named = 0;
  for (int i = 0; i < std::min(8, host.numPrograms()); ++i) named += !host.programName(i).empty();
  EXPECT_GT(named, 0);
  ASSERT_GT(host.numParams(), 0);
  EXPECT_FALSE(host.paramName(0).empty());
  Audio a = renderToMemory(host, planFromNote(57, 100, 0.5, 120.0, 44100.0, 0.5), {256, 100});
  ASSERT_EQ(a.left.size(), 44100u);
  float peak = 0.0f;
  for (float x : a.left) {
    ASSERT_TRUE(std::isfinite(x));
    peak = std::max(peak, std::fabs(x));
  }
  EXPECT_GT(peak, 0.01f);
}

}  // namespace
