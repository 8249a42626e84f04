// Loads one VST 2 plug-in module and drives it as a host does: the entry
// point, the host callback, the dispatcher and block processing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace vorna {

class PluginHost {
 public:
  static constexpr const char* kVendor = "Kestrum";
  static constexpr const char* kProduct = "vorna-render";
  static constexpr int kVendorVersion = 104;

  PluginHost() = default;
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // dlopen, entry point (VSTPluginMain, else main), effOpen, sample rate and
  // block size. Throws RenderError (plug-in error) on any failure.
  void load(const std::string& path, double sampleRate, int maxBlockSize);
  // Suspends if running, effClose, dlclose. Called by the destructor too.
  void unload();

  vst::AEffect* effect() const { return effect_; }
  vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f);

  std::string effectName();
  std::string vendorString();
  std::string productString();
  bool isSynth() const;
  int numPrograms() const { return effect_->numPrograms; }
  int numParams() const { return effect_->numParams; }
  int numOutputs() const { return effect_->numOutputs; }

  int currentProgram();
  void setProgram(int index);
  // The name of program i, asked with effGetProgramNameIndexed; when the
  // plug-in does not answer that, by switching to i and back.
  std::string programName(int index);

  std::string paramName(int index);
  std::string paramDisplay(int index);
  std::string paramLabel(int index);
  float parameter(int index);
  void setParameter(int index, float value);

  // effSetChunk; false when the plug-in answers 0.
  bool setChunk(const std::vector<uint8_t>& chunk, bool isPreset);

  // effMainsChanged 1 (and effStartProcess) / effStopProcess and effMainsChanged 0.
  void resume();
  void suspend();
  bool running() const { return running_; }

  // What the host's time answer holds for the next block.
  void setTransport(double samplePos, double bpm, double ppqPos);

  // Hands the block's events (deltaFrames inside the block) to the plug-in,
  // then renders frames samples; frames must not exceed the block size.
  void process(const vst::VstMidiEvent* events, int count, int frames);
  const float* output(int channel) const { return outputs_[(size_t)channel].data(); }

  double sampleRate() const { return sampleRate_; }
  int maxBlockSize() const { return maxBlockSize_; }
  int automateCalls() const { return automateCalls_; }
  int midiOutEvents() const { return midiOutEvents_; }

 private:
  static vst::VstIntPtr VSTCALLBACK hostCallback(vst::AEffect* effect, vst::VstInt32 opcode,
                                                 vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                                 float opt);
  vst::VstIntPtr answer(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                        float opt);
  std::string askString(vst::VstInt32 opcode, vst::VstInt32 index);

  void* module_ = nullptr;
  vst::AEffect* effect_ = nullptr;
  bool running_ = false;
  double sampleRate_ = 44100.0;
  int maxBlockSize_ = 512;
  vst::VstTimeInfo time_{};
  std::vector<std::vector<float>> inputs_;
  std::vector<std::vector<float>> outputs_;
  std::vector<float*> inputPtrs_;
  std::vector<float*> outputPtrs_;
  std::vector<vst::VstIntPtr> eventStore_;  // VstEvents with room for the pointers
  std::vector<vst::VstMidiEvent> eventCopies_;
  int automateCalls_ = 0;
  int midiOutEvents_ = 0;
};

}  // namespace vorna
