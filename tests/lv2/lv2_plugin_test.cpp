// The LV2 plug-in as hosts load it (lilv): every factory preset against the same program through the
// VST 2 module, at two rates; state through Turtle; damaged state; MIDI through the atom port.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/plugin_host.h"
#include "lv2/lilv_host.h"
#include "patch/param_index.h"

#include <lv2/presets/presets.h>

namespace vorna::test {
namespace {

constexpr int kBlock = 256;

struct Take {
  std::vector<float> left, right;
  bool operator==(const Take& o) const { return left == o.left && right == o.right; }
  double energy() const {
    double e = 0.0;
    for (float v : left) e += double(v) * v;
    return e;
  }
};

// A note held for a quarter of a second and let go for a tenth, then all notes off.
template <class Send, class Render>
Take playNote(Send send, Render render, float rate, int key = 60) {
  Take t;
  send({0x90, uint8_t(key), 100});
  render(t, int(0.25f * rate));
  send({0x80, uint8_t(key), 0});
  render(t, int(0.1f * rate));
  return t;
}

Take playLv2(Lv2Instance& lv2, float rate, int key = 60) {
  return playNote([&](std::vector<uint8_t> m) { lv2.sendMidi(m); },
                  [&](Take& t, int frames) { lv2.render(t.left, t.right, frames); }, rate, key);
}

class Vst2Reference {
 public:
  explicit Vst2Reference(float rate) : rate_(rate) {
    host_.dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
    host_.dispatch(vst::effSetBlockSize, 0, kBlock);
    host_.dispatch(vst::effMainsChanged, 0, 1);
  }
  ~Vst2Reference() { host_.dispatch(vst::effMainsChanged, 0, 0); }
  bool ok() const { return host_.loaded(); }
  void setProgram(int p) { host_.dispatch(vst::effSetProgram, 0, p); }
  Take play(int key = 60) {
    return playNote([&](std::vector<uint8_t> m) { host_.sendMidi({{m[0], m[1], m[2], 0}}); },
                    [&](Take& t, int frames) {
                      for (int done = 0; done < frames; done += kBlock) {
                        std::vector<float> l, r;
                        host_.render(l, r, std::min(kBlock, frames - done));
                        t.left.insert(t.left.end(), l.begin(), l.end());
                        t.right.insert(t.right.end(), r.begin(), r.end());
                      }
                    },
                    rate_, key);
  }

 private:
  PluginHost host_;
  float rate_;
};

std::string presetUri(int p) {
  char text[64];
  std::snprintf(text, sizeof text, "urn:kestrum:vorna#preset%02d", p + 1);
  return text;
}

class Lv2Test : public ::testing::Test {
 protected:
  // Both modules stay loaded for the whole suite, as in a host: each has its own module-wide random
  // generator (the sequencer's random step order draws from it), which starts over when a module is
  // unloaded with its last instance and loaded again.
  static void SetUpTestSuite() {
    bundle_ = new LilvBundle(VORNA_LV2_BUNDLE_DIR);
    modules_[0] = dlopen(VORNA_LV2_BUNDLE_DIR "/vorna.so", RTLD_NOW | RTLD_LOCAL);
    modules_[1] = dlopen(VORNA_BUNDLE_DIR "/vorna.so", RTLD_NOW | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    delete bundle_;
    bundle_ = nullptr;
    for (void*& m : modules_) {
      if (m) dlclose(m);
      m = nullptr;
    }
  }
  static LilvBundle* bundle_;
  static void* modules_[2];
};
LilvBundle* Lv2Test::bundle_ = nullptr;
void* Lv2Test::modules_[2] = {};

TEST_F(Lv2Test, BundleDescribesThePluginPortsAndPresets) {
  const LilvPlugin* plugin = bundle_->plugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 3u + 208u);
  LilvWorld* w = bundle_->world();
  // Names and ranges from the parameter table, under their stable symbols.
  struct Case {
    uint32_t port;
    const char* symbol;
    const char* name;
    float max;
  } cases[] = {{3 + param::kVoices, "voices", "Voices", 1.0f},
               {3 + param::kLevel, "level", "Level", 1.0f},
               {3 + param::kBendRange, "pitch_bend_range", "Pitch Bend Range", 0.12f},
               {3 + param::kDryWet + 1, "fx2_dry_wet", "FX2 Dry/Wet", 1.0f}};
  for (const Case& c : cases) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, c.port);
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), c.symbol);
    LilvNode* name = lilv_port_get_name(plugin, port);
    EXPECT_STREQ(lilv_node_as_string(name), c.name);
    lilv_node_free(name);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, port, &def, &min, &max);
    ASSERT_TRUE(min && max);
    EXPECT_FLOAT_EQ(lilv_node_as_float(min), 0.0f);
    EXPECT_FLOAT_EQ(lilv_node_as_float(max), c.max);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
  }
  // 64 presets, each named as its program.
  LilvNode* presetClass = lilv_new_uri(w, LV2_PRESETS__Preset);
  LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
  EXPECT_EQ(lilv_nodes_size(presets), 64u);
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
}

// Every factory program, loaded as a preset by URI, sounds as the same program through VST 2, bit for
// bit, at 44.1 and 48 kHz.
TEST_F(Lv2Test, EveryPresetRendersAsTheVst2Program) {
  for (float rate : {44100.0f, 48000.0f}) {
    SCOPED_TRACE(rate);
    // One instance of each, from program to program, as a user goes through a bank.
    Lv2Instance lv2(*bundle_, rate, kBlock);
    ASSERT_TRUE(lv2.ok());
    Vst2Reference vst2(rate);
    ASSERT_TRUE(vst2.ok());
    for (int p = 0; p < 64; ++p) {
      SCOPED_TRACE(p);
      std::string label;
      ASSERT_TRUE(lv2.loadPreset(presetUri(p), &label));
      EXPECT_FALSE(label.empty());
      vst2.setProgram(p);
      const Take a = playLv2(lv2, rate), b = vst2.play();
      ASSERT_GT(b.energy(), 0.0);
      size_t firstDiff = 0;
      while (firstDiff < a.left.size() && firstDiff < b.left.size() && a.left[firstDiff] == b.left[firstDiff])
        ++firstDiff;
      EXPECT_TRUE(a == b) << "preset " << label << " differs from sample " << firstDiff << " of " << b.left.size();
    }
  }
}

// A session saved as Turtle in a folder, as hosts keep it, and opened in a new instance: the same bank, program and sound, also
// after the program was changed by MIDI and a parameter moved through its port.
TEST_F(Lv2Test, StateSavedAndRestoredGivesTheSameSound) {
  const float rate = 48000.0f;
  char folder[] = "/tmp/vorna-lv2-state-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  std::string saved;
  Take before;
  {
    Lv2Instance a(*bundle_, rate, kBlock);
    ASSERT_TRUE(a.ok());
    a.sendMidi({0xc0, 7});  // program 8
    std::vector<float> l, r;
    a.render(l, r, kBlock);
    a.control(3 + param::kFilterCutoff) = 0.3f;
    a.render(l, r, kBlock);
    saved = a.saveState(dir);
    ASSERT_NE(saved.find("urn:kestrum:vorna#bank"), std::string::npos);
    before = playLv2(a, rate);
  }
  Lv2Instance b(*bundle_, rate, kBlock);
  const Take fresh = playLv2(b, rate);
  ASSERT_FALSE(fresh == before);
  ASSERT_TRUE(b.restoreState(dir));
  std::system(("rm -rf '" + dir + "'").c_str());
  std::vector<float> l, r;
  b.render(l, r, int(rate));  // the fresh note rings out
  b.sendMidi({0xb0, 123, 0});
  b.render(l, r, kBlock);
  EXPECT_TRUE(playLv2(b, rate) == before);
}

// Damaged state is refused and the sound stays as it was.
TEST_F(Lv2Test, DamagedStateFailsCleanlyAndKeepsTheSound) {
  const float rate = 44100.0f;
  Lv2Instance b(*bundle_, rate, kBlock);
  ASSERT_TRUE(b.loadPreset(presetUri(5)));
  const Take reference = [&] {
    Lv2Instance c(*bundle_, rate, kBlock);
    c.loadPreset(presetUri(5));
    return playLv2(c, rate);
  }();
  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
  const std::vector<uint8_t> empty(1, 0);
  struct Case {
    const char* key;
    const std::vector<uint8_t>* data;
    size_t size;
    const char* type;
  } cases[] = {
      {"urn:kestrum:vorna#bank", &garbage, garbage.size(), LV2_ATOM__Chunk},
      {"urn:kestrum:vorna#bank", &garbage, 12, LV2_ATOM__Chunk},
      {"urn:kestrum:vorna#program", &garbage, garbage.size(), LV2_ATOM__Chunk},
      {"urn:kestrum:vorna#bank", &empty, 1, LV2_ATOM__Chunk},
      {"urn:kestrum:vorna#bank", &garbage, garbage.size(), LV2_ATOM__String},
      {"urn:kestrum:vorna#other", &garbage, garbage.size(), LV2_ATOM__Chunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.size));
    EXPECT_NE(b.restoreRaw(c.key, c.data->data(), c.size, c.type), LV2_STATE_SUCCESS);
  }
  // A real bank chunk with its end cut off, and with its header damaged.
  std::vector<uint8_t> bank = b.saveRaw("urn:kestrum:vorna#bank");
  ASSERT_GT(bank.size(), 1000u);
  EXPECT_NE(b.restoreRaw("urn:kestrum:vorna#bank", bank.data(), bank.size() / 2, LV2_ATOM__Chunk),
            LV2_STATE_SUCCESS);
  for (size_t i = 0; i < 16; ++i) bank[i] ^= 0x5a;
  EXPECT_NE(b.restoreRaw("urn:kestrum:vorna#bank", bank.data(), bank.size(), LV2_ATOM__Chunk), LV2_STATE_SUCCESS);
  EXPECT_TRUE(playLv2(b, rate) == reference);
}

// The frequency from the median spacing of rising zero crossings.
double pitchOf(const std::vector<float>& x, size_t from, size_t to, double rate) {
  std::vector<double> crossings;
  for (size_t i = from + 1; i < to; ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) crossings.push_back(double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  if (crossings.size() < 3) return 0.0;
  std::vector<double> periods;
  for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
  return rate / periods[periods.size() / 2];
}

// System exclusive through the atom port: a MIDI Tuning Standard message retunes a key, at 44.1 and 48 kHz.
TEST_F(Lv2Test, TuningMessagesRetuneThroughTheAtomPort) {
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    Lv2Instance lv2(*bundle_, rate, kBlock);
    ASSERT_TRUE(lv2.loadPreset(presetUri(29)));  // "Whistle": close to a sine
    const Take plain = playLv2(lv2, float(rate), 69);
    EXPECT_NEAR(pitchOf(plain.left, size_t(0.1 * rate), size_t(0.25 * rate), rate), 440.0, 440.0 * 0.003);
    // Key 69 to the pitch of key 81, an octave up (real-time single-note tuning change, all devices).
    lv2.sendMidi({0xb0, 123, 0});
    lv2.sendMidi({0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 69, 81, 0x00, 0x00, 0xf7});
    std::vector<float> l, r;
    lv2.render(l, r, int(rate));
    const Take tuned = playLv2(lv2, float(rate), 69);
    EXPECT_NEAR(pitchOf(tuned.left, size_t(0.1 * rate), size_t(0.25 * rate), rate), 880.0, 880.0 * 0.003);
  }
}

// MIDI through the atom port acts at its frame within the block.
TEST_F(Lv2Test, MidiActsAtItsFrame) {
  Lv2Instance lv2(*bundle_, 44100.0, kBlock);
  ASSERT_TRUE(lv2.loadPreset(presetUri(0)));
  std::vector<float> l, r;
  lv2.sendMidi({0x90, 64, 127}, 100);
  lv2.render(l, r, kBlock);
  for (int i = 0; i < 100; ++i) ASSERT_LT(std::fabs(l[size_t(i)]), 1e-6f) << i;
  float peak = 0.0f;
  for (int i = 100; i < kBlock; ++i) peak = std::max(peak, std::fabs(l[size_t(i)]));
  EXPECT_GT(peak, 1e-3f);
}

}  // namespace
}  // namespace vorna::test
