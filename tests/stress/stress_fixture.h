// An instance playing from the build's bundle (waves, factory bank, skin), and
// a block driver that feeds it MIDI as a host does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/synth_plugin.h"
#include "platform/error_report.h"

namespace vorna::test {

inline vst::VstIntPtr stressHostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                         float) {
  return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Settings that point at the bundle: the factory bank, waves and skin load.
class BundleSettings {
 public:
  BundleSettings() {
    path_ = std::string(VORNA_BINARY_DIR) + "/test-settings/stress-" + std::to_string(getpid()) + ".conf";
    std::system(("mkdir -p '" + std::string(VORNA_BINARY_DIR) + "/test-settings'").c_str());
    if (FILE* f = std::fopen(path_.c_str(), "w")) {
      std::fprintf(f, "path=%s/\n", VORNA_BUNDLE_DIR);
      std::fclose(f);
    }
    setenv("VORNA_SETTINGS", path_.c_str(), 1);
  }
  ~BundleSettings() { std::remove(path_.c_str()); }

 private:
  std::string path_;
};

// Renders blocks with MIDI events as a host does; checks every sample is finite.
class BlockDriver {
 public:
  explicit BlockDriver(SynthPlugin& p, int block = 256) : plugin_(p), left_(block), right_(block) {}

  void event(int status, int data1, int data2, int delta = 0) {
    vst::VstMidiEvent e{};
    e.type = vst::kVstMidiType;
    e.byteSize = sizeof(vst::VstMidiEvent);
    e.deltaFrames = delta;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)data1;
    e.midiData[2] = (char)data2;
    pending_.push_back(e);
  }

  // One block; answers false when a sample was not finite.
  bool block() {
    list_.assign(sizeof(vst::VstEvents) + pending_.size() * sizeof(void*), 0);
    auto* list = reinterpret_cast<vst::VstEvents*>(list_.data());
    list->numEvents = (int)pending_.size();
    for (size_t i = 0; i < pending_.size(); ++i) list->events[i] = reinterpret_cast<vst::VstEvent*>(&pending_[i]);
    plugin_.processEvents(list);
    float* out[2] = {left_.data(), right_.data()};
    if (aroundRender) aroundRender(true);
    plugin_.processReplacing(nullptr, out, (int)left_.size());
    if (aroundRender) aroundRender(false);
    sent_ = std::move(pending_);  // the list stays valid until the next block
    pending_.clear();
    bool finite = true;
    for (size_t i = 0; i < left_.size(); ++i) {
      finite = finite && std::isfinite(left_[i]) && std::isfinite(right_[i]);
      peak_ = std::max(peak_, std::max(std::fabs(left_[i]), std::fabs(right_[i])));
    }
    return finite;
  }

  int blockSize() const { return (int)left_.size(); }
  // The last block, left then right.
  std::vector<float> output() const {
    std::vector<float> both(left_);
    both.insert(both.end(), right_.begin(), right_.end());
    return both;
  }
  // Called with true just before the plug-in renders a block, false just after.
  void (*aroundRender)(bool) = nullptr;
  float peak() const { return peak_; }

 private:
  SynthPlugin& plugin_;
  std::vector<float> left_, right_;
  std::vector<vst::VstMidiEvent> pending_, sent_;
  std::vector<char> list_;
  float peak_ = 0.0f;
};

}  // namespace vorna::test
