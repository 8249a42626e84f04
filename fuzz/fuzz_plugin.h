// A SynthPlugin for the fuzz targets: the real instance with voices that make
// no sound (the readers are under test, not the engine), made once per process.
#pragma once

#include <cstring>

#include "fuzz_util.h"
#include "host/synth_plugin.h"

namespace vorna::fuzz {

class SilentVoice : public VoiceBase {
 public:
  explicit SilentVoice(VoiceContext& owner) : VoiceBase(owner) {}
  void renderSample() override {
    leftOutput = rightOutput = 0.0f;
    if (!keyDown) finished = true;
  }
  void controlUpdate() override {}
  void renderBlock(float*, float*, int) override {}
};

class FuzzPlugin : public SynthPlugin {
 public:
  FuzzPlugin() : SynthPlugin(&FuzzPlugin::hostCallback) {}

 protected:
  std::unique_ptr<VoiceBase> makeVoice() override { return std::make_unique<SilentVoice>(*this); }

 private:
  static vst::VstIntPtr hostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr,
                                     void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
  }
};

// The process's instance, kept for the whole run (reachable, so no leak report).
inline FuzzPlugin& plugin() {
  static FuzzPlugin* instance = [] {
    quietErrors();
    useScratchSettings();
    return new FuzzPlugin();
  }();
  return *instance;
}

// A copy of the instance's chunk of the bank or of the edited program.
inline Bytes chunkOf(SynthPlugin& p, bool isPreset) {
  void* data = nullptr;
  vst::VstInt32 size = p.getChunk(&data, isPreset);
  FUZZ_CHECK(size > 0 && data != nullptr);
  const uint8_t* b = static_cast<const uint8_t*>(data);
  return Bytes(b, b + size);
}

// Hands a chunk to the instance and checks the two promises of setChunk: a
// refused chunk changes nothing the host can see, an accepted one leaves a
// state whose own chunk loads back to itself.
inline void checkSetChunk(SynthPlugin& p, const uint8_t* data, size_t size, bool isPreset) {
  Bytes before = chunkOf(p, isPreset);
  int program = p.getProgram();
  Bytes input(data, data + size);  // setChunk must not need more than it is given
  vst::VstInt32 ok =
      p.setChunk(input.empty() ? nullptr : input.data(), (vst::VstInt32)input.size(), isPreset);
  Bytes after = chunkOf(p, isPreset);
  if (!ok) {
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(p.getProgram() == program);
    return;
  }
  FUZZ_CHECK(p.getProgram() >= 0 && p.getProgram() < kNumPrograms);
  FUZZ_CHECK(p.setChunk(after.data(), (vst::VstInt32)after.size(), isPreset) == 1);
  FUZZ_CHECK(chunkOf(p, isPreset) == after);
}

}  // namespace vorna::fuzz
