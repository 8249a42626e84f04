#include "plugin_host.h"

#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorna::test {

namespace {
// The callback has no user pointer before the instance exists: the host being
// constructed is remembered here.
PluginHost* gConstructing = nullptr;
std::mutex gConstructMutex;
}  // namespace

PluginHost::PluginHost(const std::string& path) {
  using Entry = vst::AEffect*(VSTCALLBACK*)(vst::audioMasterCallback);
#ifdef _WIN32
  module_ = LoadLibraryA(path.c_str());
  if (!module_) return;
  auto entry = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), "VSTPluginMain")));
#else
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) return;
  auto entry = reinterpret_cast<Entry>(dlsym(module_, "VSTPluginMain"));
#endif
  if (!entry) return;
  std::lock_guard<std::mutex> guard(gConstructMutex);
  gConstructing = this;
  effect_ = entry(&PluginHost::callback);
  gConstructing = nullptr;
  if (effect_) effect_->user = this;
}

PluginHost::~PluginHost() {
  if (effect_) dispatch(vst::effClose);
#ifdef _WIN32
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
#else
  if (module_) dlclose(module_);
#endif
}

vst::VstIntPtr PluginHost::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value,
                                    void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::text(vst::VstInt32 opcode, vst::VstInt32 index) {
  char buffer[256] = {};
  dispatch(opcode, index, 0, buffer);
  return buffer;
}

void PluginHost::sendMidi(const std::vector<std::vector<int>>& events) {
  eventStorage_.assign(events.size(), vst::VstMidiEvent{});
  for (size_t i = 0; i < events.size(); ++i) {
    vst::VstMidiEvent& e = eventStorage_[i];
    e.type = vst::kVstMidiType;
    e.byteSize = sizeof(vst::VstMidiEvent);
    e.midiData[0] = (char)events[i][0];
    e.midiData[1] = (char)events[i][1];
    e.midiData[2] = (char)events[i][2];
    e.deltaFrames = events[i].size() > 3 ? events[i][3] : 0;
  }
  eventList_.assign(sizeof(vst::VstEvents) + events.size() * sizeof(vst::VstEvent*), 0);
  auto* list = reinterpret_cast<vst::VstEvents*>(eventList_.data());
  list->numEvents = (vst::VstInt32)events.size();
  for (size_t i = 0; i < events.size(); ++i)
    list->events[i] = reinterpret_cast<vst::VstEvent*>(&eventStorage_[i]);
  dispatch(vst::effProcessEvents, 0, 0, list);
}

void PluginHost::render(std::vector<float>& left, std::vector<float>& right, int frames, bool replacing) {
  left.resize(frames);
  right.resize(frames);
  float* outputs[2] = {left.data(), right.data()};
  if (replacing)
    effect_->processReplacing(effect_, nullptr, outputs, frames);
  else
    effect_->process(effect_, nullptr, outputs, frames);
}

vst::VstIntPtr PluginHost::callback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                    vst::VstIntPtr value, void* ptr, float opt) {
  PluginHost* host = (effect && effect->user) ? static_cast<PluginHost*>(effect->user) : gConstructing;
  switch (opcode) {
    case vst::audioMasterVersion: return host ? host->hostVersion : 2400;
    case vst::audioMasterAutomate:
      if (host) host->automations.push_back({index, opt});
      return 0;
    case vst::audioMasterWantMidi:
      if (host) ++host->wantMidi;
      return 1;
    case vst::audioMasterUpdateDisplay:
      if (host) ++host->updateDisplays;
      return 1;
    case vst::audioMasterGetTime:
      if (!host || host->tempo <= 0.0) return 0;
      host->timeInfo_ = {};
      host->timeInfo_.sampleRate = 44100.0;
      host->timeInfo_.tempo = host->tempo;
      host->timeInfo_.flags = vst::kVstTempoValid;
      return reinterpret_cast<vst::VstIntPtr>(&host->timeInfo_);
    case vst::audioMasterProcessEvents:
      if (host && ptr) {
        auto* list = static_cast<vst::VstEvents*>(ptr);
        for (int i = 0; i < list->numEvents; ++i) {
          auto* e = reinterpret_cast<vst::VstMidiEvent*>(list->events[i]);
          host->midiOut.push_back({(unsigned char)e->midiData[0], (unsigned char)e->midiData[1],
                                   (unsigned char)e->midiData[2], (unsigned char)e->deltaFrames,
                                   (unsigned char)e->byteSize});
        }
      }
      return 1;
    default: return 0;
  }
}

}  // namespace vorna::test
