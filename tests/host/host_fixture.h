// A SynthPlugin with recording voices, for testing the host side without the
// sound engine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/synth_plugin.h"
#include "patch/param_index.h"
#include "platform/error_report.h"

namespace vorna::test {

// Each voice outputs a constant: 1.0 on the left while it sounds, and its
// note on the right; it finishes a few samples after its release.
class FakeVoice : public VoiceBase {
 public:
  explicit FakeVoice(VoiceContext& owner) : VoiceBase(owner) {}
  void noteOn(uint8_t n, uint8_t v) override {
    VoiceBase::noteOn(n, v);
    releaseCountdown = -1;
    killed = false;
    pressure = -1;
  }
  void release() override {
    started = true;
    releaseCountdown = 4;
  }
  void kill() override {
    killed = true;
    started = false;
    releaseCountdown = 2;
  }
  void setPressure(uint8_t value) override { pressure = value; }
  void setBend(float factor) override { bend = factor; }
  void renderSample() override {
    leftOutput = 1.0f;
    rightOutput = (float)note;
    if (!started && !killed) {
      started = true;
    } else if (releaseCountdown > 0 && --releaseCountdown == 0) {
      finished = true;
    }
  }
  void controlUpdate() override { ++age; }
  void renderBlock(float*, float*, int) override {}
  void reset() override { leftOutput = rightOutput = 0.0f; }

  int releaseCountdown = -1;
  bool killed = false;
  int pressure = -1;
  float bend = 1.0f;
};

class TestPlugin : public SynthPlugin {
 public:
  TestPlugin() : SynthPlugin(&TestPlugin::hostCallback) {}

 protected:
  std::unique_ptr<VoiceBase> makeVoice() override { return std::make_unique<FakeVoice>(*this); }

 private:
  static vst::VstIntPtr hostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                     float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
  }
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsPath_ = std::string(VORNA_BINARY_DIR) + "/test-settings/host-" + std::to_string(getpid());
    std::string cmd = "mkdir -p '" + std::string(VORNA_BINARY_DIR) + "/test-settings'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::remove(settingsPath_.c_str());
    setenv("VORNA_SETTINGS", settingsPath_.c_str(), 1);
  }
  void TearDown() override {
    plugin.reset();
    std::remove(settingsPath_.c_str());
  }
  void makePlugin() {
    plugin = std::make_unique<TestPlugin>();
    plugin->setParameter(param::kVoices, 1.0f);  // 32 voices: a pool of fake voices
    errors.clear();                 // the start-up bank is not the test's business
  }

  // Queues events {status, data1, data2, deltaFrames} for the next block.
  void send(const std::vector<std::vector<int>>& events) {
    storage_.assign(events.size(), vst::VstMidiEvent{});
    list_.assign(sizeof(vst::VstEvents) + events.size() * sizeof(void*), 0);
    auto* list = reinterpret_cast<vst::VstEvents*>(list_.data());
    list->numEvents = (int)events.size();
    for (size_t i = 0; i < events.size(); ++i) {
      storage_[i].type = vst::kVstMidiType;
      storage_[i].byteSize = sizeof(vst::VstMidiEvent);
      storage_[i].midiData[0] = (char)events[i][0];
      storage_[i].midiData[1] = (char)events[i][1];
      storage_[i].midiData[2] = (char)events[i][2];
      storage_[i].deltaFrames = events[i][3];
      list->events[i] = reinterpret_cast<vst::VstEvent*>(&storage_[i]);
    }
    plugin->processEvents(list);
  }

  void render(int frames) {
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    float* out[2] = {left.data(), right.data()};
    plugin->processReplacing(nullptr, out, frames);
  }

  int activeCount() const {
    int n = 0;
    for (VoiceBase* v = plugin->activeVoices(); v; v = v->next) ++n;
    return n;
  }

  std::unique_ptr<TestPlugin> plugin;
  std::vector<float> left, right;
  ErrorCapture errors;

 private:
  std::string settingsPath_;
  std::vector<vst::VstMidiEvent> storage_;
  std::vector<char> list_;
};

}  // namespace vorna::test
