// An Instrument with recording voices, for testing the host side without the
// sound engine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "instrument/instrument.h"
#include "support/event_queue.h"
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
    timbre = 0.5f;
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
  void setTimbre(float value) override { timbre = value; }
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
  float timbre = 0.5f;
};

class TestPlugin : public Instrument {
 public:
  explicit TestPlugin(HostServices* host = nullptr) : Instrument(host) {}

 protected:
  std::unique_ptr<VoiceBase> makeVoice() override { return std::make_unique<FakeVoice>(*this); }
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
    queue_.clear();
    for (const auto& e : events) queue_.midi(e[0], e[1], e[2], e[3]);
  }

  // Queues instrument events as they stand (note ids, note expressions).
  void sendEvents(const std::vector<InstrumentEvent>& events) {
    queue_.clear();
    for (const auto& e : events) queue_.add(e);
  }

  void render(int frames) {
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    queue_.render(*plugin, left.data(), right.data(), frames);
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
  EventQueue queue_;
};

}  // namespace vorna::test
