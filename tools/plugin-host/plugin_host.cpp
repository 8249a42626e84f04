#include "plugin_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include "render_error.h"

namespace vorna {
namespace {

using vst::AEffect;
using vst::VstInt32;
using vst::VstIntPtr;

using EntryProc = AEffect* (*)(vst::audioMasterCallback);

// Process levels a plug-in may ask for: user thread, audio thread, offline rendering.
constexpr VstIntPtr kProcessLevelUser = 1;
constexpr VstIntPtr kProcessLevelRealtime = 2;
constexpr VstIntPtr kProcessLevelOffline = 4;
constexpr VstIntPtr kAutomationOff = 1;
constexpr VstIntPtr kLanguageEnglish = 1;

[[noreturn]] void fail(const std::string& what) { throw RenderError(ExitCode::kPlugin, what); }

// Which host owns which instance. Plug-ins call back with their AEffect, or
// with none (or one not yet registered) while the entry point runs. Each
// thread remembers its last answer until the registry changes, so the audio
// thread's time requests take no lock once the first block has asked.
std::mutex registryMutex;
std::vector<std::pair<AEffect*, PluginHost*>> registry;
std::atomic<unsigned> registryGeneration{0};
thread_local PluginHost* loadingHost = nullptr;
thread_local bool inProcess = false;

struct HostCache {
  unsigned generation = ~0u;
  AEffect* effect = nullptr;
  PluginHost* host = nullptr;
};
thread_local HostCache hostCache;

PluginHost* hostOf(AEffect* effect) {
  if (effect) {
    const unsigned generation = registryGeneration.load(std::memory_order_acquire);
    if (hostCache.generation == generation && hostCache.effect == effect) return hostCache.host;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (auto& entry : registry)
      if (entry.first == effect) {
        hostCache = HostCache{registryGeneration.load(std::memory_order_relaxed), effect, entry.second};
        return entry.second;
      }
  }
  return loadingHost;
}

void copyText(void* ptr, const char* text, size_t capacity) {
  if (!ptr) return;
  std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
  static_cast<char*>(ptr)[capacity - 1] = 0;
}

std::string trim(const char* text) {
  std::string s(text);
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool hostCanDo(const char* what) {
  static const char* const kYes[] = {"sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
                                     "receiveVstEvents", "receiveVstMidiEvent", "startStopProcess"};
  if (!what) return false;
  for (const char* y : kYes)
    if (std::strcmp(y, what) == 0) return true;
  return false;
}

}  // namespace

PluginHost::~PluginHost() { unload(); }

VstIntPtr VSTCALLBACK PluginHost::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                               VstIntPtr value, void* ptr, float opt) {
  if (opcode == vst::audioMasterVersion) return vst::kVstVersion;
  PluginHost* host = hostOf(effect);
  return host ? host->answer(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr PluginHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case vst::audioMasterVersion: return vst::kVstVersion;
    case vst::audioMasterWantMidi: return 1;
    case vst::audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&time_);
    case vst::audioMasterProcessEvents:
      if (ptr) midiOutEvents_ += static_cast<vst::VstEvents*>(ptr)->numEvents;
      return 1;
    case vst::audioMasterAutomate: ++automateCalls_; return 0;
    case vst::audioMasterUpdateDisplay: return 1;
    case vst::audioMasterGetSampleRate: return (VstIntPtr)sampleRate_;
    case vst::audioMasterGetBlockSize: return maxBlockSize_;
    case vst::audioMasterGetCurrentProcessLevel:
      if (realtime_) return inProcess ? kProcessLevelRealtime : kProcessLevelUser;
      return running_ ? kProcessLevelOffline : kProcessLevelUser;
    case vst::audioMasterSizeWindow: return sizeWindow_ && sizeWindow_(index, (int)value) ? 1 : 0;
    case vst::audioMasterGetAutomationState: return kAutomationOff;
    case vst::audioMasterWillReplaceOrAccumulate: return 1;
    case vst::audioMasterGetVendorString: copyText(ptr, kVendor, vst::kVstMaxVendorStrLen); return 1;
    case vst::audioMasterGetProductString: copyText(ptr, productName_.c_str(), vst::kVstMaxProductStrLen); return 1;
    case vst::audioMasterGetVendorVersion: return kVendorVersion;
    case vst::audioMasterCanDo: return hostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    case vst::audioMasterGetLanguage: return kLanguageEnglish;
    default: return 0;
  }
}

void PluginHost::load(const std::string& path, double sampleRate, int maxBlockSize) {
  unload();
  sampleRate_ = sampleRate;
  maxBlockSize_ = maxBlockSize;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) fail("plug-in not found: " + path);
  std::string full = std::filesystem::absolute(path, ec).string();

  dlerror();
  module_ = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) {
    const char* why = dlerror();
    fail("cannot load plug-in " + path + ": " + (why ? why : "unknown reason"));
  }
  auto entry = reinterpret_cast<EntryProc>(dlsym(module_, "VSTPluginMain"));
  if (!entry) entry = reinterpret_cast<EntryProc>(dlsym(module_, "main"));
  if (!entry) {
    unload();
    fail(path + " is not a VST 2 plug-in: it exports neither VSTPluginMain nor main");
  }

  loadingHost = this;
  AEffect* effect = entry(&PluginHost::hostCallback);
  loadingHost = nullptr;
  if (!effect) {
    unload();
    fail("the plug-in " + path + " made no instance (its entry point answered none)");
  }
  if (effect->magic != vst::kEffectMagic || !effect->dispatcher) {
    unload();  // not an AEffect: nothing of it may be called
    fail(path + " answered a record that is not a VST 2 plug-in (bad magic)");
  }
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.emplace_back(effect, this);
    registryGeneration.fetch_add(1, std::memory_order_release);
  }
  effect_ = effect;

  dispatch(vst::effOpen);
  dispatch(vst::effSetSampleRate, 0, 0, nullptr, (float)sampleRate_);
  dispatch(vst::effSetBlockSize, 0, maxBlockSize_);
  if (effect_->numOutputs < 1 || effect_->numOutputs > 64 || effect_->numInputs < 0 ||
      effect_->numInputs > 64) {
    int outs = effect_->numOutputs;
    unload();
    fail("the plug-in " + path + " has " + std::to_string(outs) + " audio outputs; it cannot be rendered");
  }
  if (!effect_->processReplacing && !effect_->process) {
    unload();
    fail("the plug-in " + path + " has no process function");
  }

  makeBuffers();
  time_ = vst::VstTimeInfo{};
  setTransport(0.0, 120.0, 0.0);
}

void PluginHost::makeBuffers() {
  inputs_.assign((size_t)effect_->numInputs, std::vector<float>((size_t)maxBlockSize_, 0.0f));
  outputs_.assign((size_t)effect_->numOutputs, std::vector<float>((size_t)maxBlockSize_, 0.0f));
  inputPtrs_.clear();
  outputPtrs_.clear();
  for (auto& b : inputs_) inputPtrs_.push_back(b.data());
  for (auto& b : outputs_) outputPtrs_.push_back(b.data());
  if (inputPtrs_.empty()) inputPtrs_.push_back(nullptr);
}

void PluginHost::setSampleRate(double sampleRate) {
  const bool wasRunning = running_;
  suspend();
  sampleRate_ = sampleRate;
  time_.sampleRate = sampleRate;
  dispatch(vst::effSetSampleRate, 0, 0, nullptr, (float)sampleRate);
  if (wasRunning) resume();
}

void PluginHost::setBlockSize(int maxBlockSize) {
  const bool wasRunning = running_;
  suspend();
  maxBlockSize_ = maxBlockSize;
  dispatch(vst::effSetBlockSize, 0, maxBlockSize_);
  makeBuffers();
  if (wasRunning) resume();
}

void PluginHost::reserveEvents(int count) {
  count = std::max(count, 2);
  eventCopies_.reserve((size_t)count);
  size_t bytes = offsetof(vst::VstEvents, events) + sizeof(vst::VstEvent*) * (size_t)count;
  eventStore_.reserve((bytes + sizeof(VstIntPtr) - 1) / sizeof(VstIntPtr));
}

void PluginHost::unload() {
  if (effect_) {
    if (running_) suspend();
    dispatch(vst::effClose);
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(
        std::remove_if(registry.begin(), registry.end(),
                       [this](const std::pair<AEffect*, PluginHost*>& e) { return e.second == this; }),
        registry.end());
    registryGeneration.fetch_add(1, std::memory_order_release);
    effect_ = nullptr;
  }
  if (module_) {
    dlclose(module_);
    module_ = nullptr;
  }
}

VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::askString(VstInt32 opcode, VstInt32 index) {
  char text[512] = {0};  // plug-ins often write past the nominal limits
  dispatch(opcode, index, 0, text);
  text[sizeof text - 1] = 0;
  return trim(text);
}

std::string PluginHost::effectName() { return askString(vst::effGetEffectName, 0); }
std::string PluginHost::vendorString() { return askString(vst::effGetVendorString, 0); }
std::string PluginHost::productString() { return askString(vst::effGetProductString, 0); }

bool PluginHost::isSynth() const {
  return (effect_->flags & vst::effFlagsIsSynth) ||
         effect_->dispatcher(effect_, vst::effGetPlugCategory, 0, 0, nullptr, 0.0f) == vst::kPlugCategSynth;
}

int PluginHost::currentProgram() { return (int)dispatch(vst::effGetProgram); }

void PluginHost::setProgram(int index) {
  dispatch(vst::effBeginSetProgram);
  dispatch(vst::effSetProgram, 0, index);
  dispatch(vst::effEndSetProgram);
}

std::string PluginHost::programName(int index) {
  char text[512] = {0};
  if (dispatch(vst::effGetProgramNameIndexed, index, 0, text)) {
    text[sizeof text - 1] = 0;
    return trim(text);
  }
  int current = currentProgram();
  if (index != current) setProgram(index);
  std::string name = askString(vst::effGetProgramName, 0);
  if (index != current) setProgram(current);
  return name;
}

std::string PluginHost::paramName(int index) { return askString(vst::effGetParamName, index); }
std::string PluginHost::paramDisplay(int index) { return askString(vst::effGetParamDisplay, index); }
std::string PluginHost::paramLabel(int index) { return askString(vst::effGetParamLabel, index); }
float PluginHost::parameter(int index) { return effect_->getParameter(effect_, index); }
void PluginHost::setParameter(int index, float value) { effect_->setParameter(effect_, index, value); }

std::vector<uint8_t> PluginHost::getChunk(bool isPreset) {
  void* data = nullptr;
  VstIntPtr size = dispatch(vst::effGetChunk, isPreset ? 1 : 0, 0, &data);
  if (size <= 0 || !data) return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

bool PluginHost::setChunk(const std::vector<uint8_t>& chunk, bool isPreset) {
  return dispatch(vst::effSetChunk, isPreset ? 1 : 0, (VstIntPtr)chunk.size(),
                  const_cast<uint8_t*>(chunk.data())) != 0;
}

void PluginHost::resume() {
  if (running_) return;
  dispatch(vst::effMainsChanged, 0, 1);
  running_ = true;
  dispatch(vst::effStartProcess);
}

void PluginHost::suspend() {
  if (!running_) return;
  dispatch(vst::effStopProcess);
  running_ = false;
  dispatch(vst::effMainsChanged, 0, 0);
}

void PluginHost::setTimeInfo(const vst::VstTimeInfo& info) {
  time_ = info;
  time_.sampleRate = sampleRate_;
}

void PluginHost::setTransport(double samplePos, double bpm, double ppqPos) {
  time_.samplePos = samplePos;
  time_.sampleRate = sampleRate_;
  time_.ppqPos = ppqPos;
  time_.tempo = bpm;
  time_.barStartPos = std::floor(ppqPos / 4.0) * 4.0;
  time_.timeSigNumerator = 4;
  time_.timeSigDenominator = 4;
  time_.flags = vst::kVstTransportPlaying | vst::kVstTempoValid | vst::kVstPpqPosValid | vst::kVstBarsValid |
                vst::kVstTimeSigValid | (samplePos == 0.0 ? vst::kVstTransportChanged : 0);
}

void PluginHost::process(const vst::VstMidiEvent* events, int count, int frames) {
  inProcess = true;
  if (count > 0) {
    eventCopies_.assign(events, events + count);
    size_t bytes = offsetof(vst::VstEvents, events) + sizeof(vst::VstEvent*) * (size_t)std::max(count, 2);
    eventStore_.assign((bytes + sizeof(VstIntPtr) - 1) / sizeof(VstIntPtr), 0);
    auto* list = reinterpret_cast<vst::VstEvents*>(eventStore_.data());
    list->numEvents = count;
    for (int i = 0; i < count; ++i)
      list->events[i] = reinterpret_cast<vst::VstEvent*>(&eventCopies_[(size_t)i]);
    dispatch(vst::effProcessEvents, 0, 0, list);
  }
  for (auto& b : outputs_) std::fill(b.begin(), b.begin() + frames, 0.0f);
  bool replacing =
      effect_->processReplacing && ((effect_->flags & vst::effFlagsCanReplacing) || !effect_->process);
  if (replacing)
    effect_->processReplacing(effect_, inputPtrs_.data(), outputPtrs_.data(), frames);
  else
    effect_->process(effect_, inputPtrs_.data(), outputPtrs_.data(), frames);
  inProcess = false;
}

}  // namespace vorna
