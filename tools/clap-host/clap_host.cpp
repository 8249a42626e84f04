#include "clap_host.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <poll.h>
#endif

namespace vorna {

namespace {

// Set on the thread inside process(): the host's answer to the thread check.
thread_local bool tInProcess = false;

const clap::HostThreadCheck kThreadCheck = {
    [](const clap::Host*) { return !tInProcess; },
    [](const clap::Host*) { return tInProcess; },
};

}  // namespace

ClapHost::ClapHost() {
  host_.clapVersion = clap::kVersion;
  host_.hostData = this;
  host_.name = "vorna-clap-host";
  host_.vendor = "Kestrum";
  host_.url = "";
  host_.version = "1.04";
  host_.getExtension = &ClapHost::hostExtension;
  host_.requestRestart = [](const clap::Host*) {};
  host_.requestProcess = [](const clap::Host*) {};
  host_.requestCallback = [](const clap::Host* h) { ++of(h)->callbackRequests; };
  in_.ctx = this;
  in_.size = [](const clap::InputEvents* list) {
    return uint32_t(static_cast<ClapHost*>(list->ctx)->events_.size());
  };
  in_.get = [](const clap::InputEvents* list, uint32_t index) -> const clap::EventHeader* {
    auto* self = static_cast<ClapHost*>(list->ctx);
    if (index >= self->events_.size()) return nullptr;
    return reinterpret_cast<const clap::EventHeader*>(self->eventBytes_.data() + self->events_[index].second);
  };
  out_.ctx = this;
  out_.tryPush = [](const clap::OutputEvents* list, const clap::EventHeader* e) {
    auto* self = static_cast<ClapHost*>(list->ctx);
    if (!e) return false;
    OutEvent o{e->type, 0, 0.0};
    if (e->type == clap::kEventParamValue && e->size >= sizeof(clap::EventParamValue)) {
      const auto* v = reinterpret_cast<const clap::EventParamValue*>(e);
      o.param = v->paramId;
      o.value = v->value;
    } else if ((e->type == clap::kEventParamGestureBegin || e->type == clap::kEventParamGestureEnd) &&
               e->size >= sizeof(clap::EventParamGesture)) {
      o.param = reinterpret_cast<const clap::EventParamGesture*>(e)->paramId;
    }
    self->outEvents.push_back(o);
    return true;
  };
}

ClapHost::~ClapHost() {
  destroy();
  if (entry_) entry_->deinit();
#ifdef _WIN32
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
#else
  if (module_) dlclose(module_);
#endif
}

const void* ClapHost::hostExtension(const clap::Host* host, const char* id) {
  ClapHost* self = of(host);
  static const clap::HostParams params = {
      [](const clap::Host* h, uint32_t) { ++of(h)->rescans; },
      [](const clap::Host*, clap::Id, uint32_t) {},
      [](const clap::Host* h) { ++of(h)->flushRequests; },
  };
  static const clap::HostState state = {[](const clap::Host* h) { ++of(h)->dirtyMarks; }};
  static const clap::HostGui gui = {
      [](const clap::Host*) {},
      [](const clap::Host*, uint32_t, uint32_t) { return true; },
      [](const clap::Host*) { return true; },
      [](const clap::Host*) { return true; },
      [](const clap::Host*, bool) {},
  };
  static const clap::HostTimerSupport timers = {
      [](const clap::Host* h, uint32_t period, clap::Id* id) {
        ClapHost* s = of(h);
        if (!id) return false;
        *id = s->nextTimer_++;
        s->timers_.push_back({*id, period});
        return true;
      },
      [](const clap::Host* h, clap::Id id) {
        auto& t = of(h)->timers_;
        auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.id == id; });
        if (it == t.end()) return false;
        t.erase(it);
        return true;
      },
  };
  static const clap::HostPosixFdSupport fds = {
      [](const clap::Host* h, int fd, uint32_t) {
        of(h)->fds_.push_back(fd);
        return true;
      },
      [](const clap::Host*, int, uint32_t) { return true; },
      [](const clap::Host* h, int fd) {
        auto& f = of(h)->fds_;
        auto it = std::find(f.begin(), f.end(), fd);
        if (it == f.end()) return false;
        f.erase(it);
        return true;
      },
  };
  static const clap::HostPresetLoad presetLoad = {
      [](const clap::Host* h, uint32_t, const char*, const char*, int32_t, const char*) { ++of(h)->presetErrors; },
      [](const clap::Host* h, uint32_t, const char*, const char*) { ++of(h)->presetsLoaded; },
  };
  if (!id) return nullptr;
  if (!std::strcmp(id, clap::kExtParams)) return &params;
  if (!std::strcmp(id, clap::kExtState)) return &state;
  if (!std::strcmp(id, clap::kExtGui)) return &gui;
  if (!std::strcmp(id, clap::kExtThreadCheck)) return &kThreadCheck;
  if (!std::strcmp(id, clap::kExtPresetLoad)) return &presetLoad;
  if (!std::strcmp(id, clap::kExtTimerSupport)) return self->offerTimers ? &timers : nullptr;
  if (!std::strcmp(id, clap::kExtPosixFdSupport)) return self->offerFds ? &fds : nullptr;
  return nullptr;
}

bool ClapHost::load(const std::string& path) {
#ifdef _WIN32
  module_ = LoadLibraryA(path.c_str());
  if (!module_) {
    error_ = "cannot load " + path;
    return false;
  }
  entry_ = reinterpret_cast<const clap::PluginEntry*>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), "clap_entry")));
#else
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + path;
    return false;
  }
  entry_ = static_cast<const clap::PluginEntry*>(dlsym(module_, "clap_entry"));
#endif
  if (!entry_) {
    error_ = "no clap_entry in " + path;
    return false;
  }
  return useEntry(entry_, path);
}

bool ClapHost::useEntry(const clap::PluginEntry* entry, const std::string& path) {
  entry_ = entry;
  if (!entry_) return false;
  if (entry_->clapVersion.major != 1 || !entry_->init(path.c_str())) {
    error_ = "the entry refused to start";
    entry_ = nullptr;
    return false;
  }
  factory_ = static_cast<const clap::PluginFactory*>(entry_->getFactory(clap::kPluginFactoryId));
  if (!factory_) {
    error_ = "no plug-in factory";
    return false;
  }
  return true;
}

bool ClapHost::create(const std::string& id) {
  if (!factory_ || plugin_) return false;
  std::string wanted = id;
  if (wanted.empty()) {
    const clap::PluginDescriptor* d = factory_->getPluginCount(factory_) ? factory_->getPluginDescriptor(factory_, 0)
                                                                          : nullptr;
    if (!d) return false;
    wanted = d->id;
  }
  plugin_ = factory_->createPlugin(factory_, &host_, wanted.c_str());
  if (!plugin_) {
    error_ = "the factory made no plug-in";
    return false;
  }
  if (!plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    error_ = "the plug-in did not initialise";
    return false;
  }
  return true;
}

void ClapHost::destroy() {
  if (!plugin_) return;
  closeEditor();
  deactivate();
  plugin_->destroy(plugin_);
  plugin_ = nullptr;
}

bool ClapHost::activate(double sampleRate, uint32_t maxFrames, uint32_t minFrames) {
  if (!plugin_ || active_) return false;
  if (!plugin_->activate(plugin_, sampleRate, minFrames, maxFrames)) return false;
  active_ = true;
  maxFrames_ = maxFrames;
  left.assign(maxFrames, 0.0f);
  right.assign(maxFrames, 0.0f);
  return true;
}

void ClapHost::deactivate() {
  if (!active_) return;
  plugin_->deactivate(plugin_);
  active_ = false;
}

// ---- events ----------------------------------------------------------------------------

void ClapHost::rawEvent(const void* event, size_t size) {
  const auto* header = static_cast<const clap::EventHeader*>(event);
  const size_t offset = eventBytes_.size() * sizeof(uint64_t);
  eventBytes_.resize(eventBytes_.size() + (size + 7) / 8, 0);
  std::memcpy(reinterpret_cast<uint8_t*>(eventBytes_.data()) + offset, event, size);
  events_.push_back({header->time, offset / sizeof(uint64_t)});
}

void ClapHost::clearEvents() {
  events_.clear();
  eventBytes_.clear();
  sysexData_.clear();
}

void ClapHost::noteOn(uint32_t time, int key, double velocity, int32_t noteId, int channel) {
  clap::EventNote e{};
  e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventNoteOn, 0};
  e.noteId = noteId;
  e.portIndex = 0;
  e.channel = int16_t(channel);
  e.key = int16_t(key);
  e.velocity = velocity;
  rawEvent(&e, sizeof e);
}

void ClapHost::noteOff(uint32_t time, int key, double velocity, int32_t noteId, int channel) {
  clap::EventNote e{};
  e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventNoteOff, 0};
  e.noteId = noteId;
  e.portIndex = 0;
  e.channel = int16_t(channel);
  e.key = int16_t(key);
  e.velocity = velocity;
  rawEvent(&e, sizeof e);
}

void ClapHost::noteExpression(uint32_t time, int32_t expression, double value, int32_t noteId, int channel,
                              int key) {
  clap::EventNoteExpression e{};
  e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventNoteExpression, 0};
  e.expressionId = expression;
  e.noteId = noteId;
  e.portIndex = 0;
  e.channel = int16_t(channel);
  e.key = int16_t(key);
  e.value = value;
  rawEvent(&e, sizeof e);
}

void ClapHost::paramValue(uint32_t time, clap::Id id, double value) {
  clap::EventParamValue e{};
  e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventParamValue, 0};
  e.paramId = id;
  e.noteId = -1;
  e.portIndex = e.channel = e.key = -1;
  e.value = value;
  rawEvent(&e, sizeof e);
}

void ClapHost::midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
  clap::EventMidi e{};
  e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventMidi, 0};
  e.portIndex = 0;
  e.data[0] = status;
  e.data[1] = data1;
  e.data[2] = data2;
  rawEvent(&e, sizeof e);
}

void ClapHost::sysex(uint32_t time, const std::vector<uint8_t>& bytes) {
  // The bytes live until the block is done (a moved vector keeps its buffer).
  sysexData_.push_back(bytes);
  clap::EventMidiSysex e{};
  e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventMidiSysex, 0};
  e.portIndex = 0;
  e.buffer = sysexData_.back().data();
  e.size = uint32_t(bytes.size());
  rawEvent(&e, sizeof e);
}

const clap::InputEvents* ClapHost::inputList() {
  std::stable_sort(events_.begin(), events_.end(),
                   [](const std::pair<uint32_t, size_t>& a, const std::pair<uint32_t, size_t>& b) {
                     return a.first < b.first;
                   });
  return &in_;
}

const clap::OutputEvents* ClapHost::outputList() { return &out_; }

int32_t ClapHost::process(uint32_t frames) {
  if (!active_ || frames > maxFrames_) return clap::kProcessError;
  float* channels[2] = {left.data(), right.data()};
  clap::AudioBuffer output{};
  output.data32 = channels;
  output.channelCount = 2;
  clap::EventTransport transport{};
  transport.header = {sizeof transport, 0, clap::kCoreEventSpace, clap::kEventTransport, 0};
  transport.flags = clap::kTransportHasTempo;
  transport.tempo = tempo;
  clap::Process p{};
  p.steadyTime = steadyTime_;
  p.framesCount = frames;
  p.transport = tempo > 0.0 ? &transport : nullptr;
  p.audioOutputs = &output;
  p.audioOutputsCount = 1;
  p.inEvents = inputList();
  p.outEvents = outputList();
  tInProcess = true;
  const int32_t status = plugin_->process(plugin_, &p);
  tInProcess = false;
  steadyTime_ += frames;
  clearEvents();
  return status;
}

// ---- parameters ------------------------------------------------------------------------

uint32_t ClapHost::paramCount() const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  return params ? params->count(plugin_) : 0;
}

bool ClapHost::paramInfo(uint32_t index, clap::ParamInfo& info) const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  return params && params->getInfo(plugin_, index, &info);
}

bool ClapHost::paramValue(clap::Id id, double& value) const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  return params && params->getValue(plugin_, id, &value);
}

void ClapHost::flushParams() {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  if (!params) return;
  params->flush(plugin_, inputList(), outputList());
  clearEvents();
}

// ---- state -----------------------------------------------------------------------------

namespace {

struct StreamBuffer {
  std::vector<uint8_t>* bytes;
  const std::vector<uint8_t>* source;
  size_t position;
  size_t piece;
};

}  // namespace

bool ClapHost::saveState(std::vector<uint8_t>& out, size_t piece) {
  const auto* state = extension<clap::PluginState>(clap::kExtState);
  if (!state) return false;
  out.clear();
  StreamBuffer buffer{&out, nullptr, 0, piece};
  clap::OutputStream stream{&buffer, [](const clap::OutputStream* s, const void* data, uint64_t size) -> int64_t {
                              auto* b = static_cast<StreamBuffer*>(s->ctx);
                              const size_t n = size_t(std::min<uint64_t>(size, b->piece));
                              const auto* bytes = static_cast<const uint8_t*>(data);
                              b->bytes->insert(b->bytes->end(), bytes, bytes + n);
                              return int64_t(n);
                            }};
  return state->save(plugin_, &stream);
}

bool ClapHost::loadState(const std::vector<uint8_t>& data, size_t piece) {
  const auto* state = extension<clap::PluginState>(clap::kExtState);
  if (!state) return false;
  StreamBuffer buffer{nullptr, &data, 0, piece};
  clap::InputStream stream{&buffer, [](const clap::InputStream* s, void* out, uint64_t size) -> int64_t {
                             auto* b = static_cast<StreamBuffer*>(s->ctx);
                             const size_t n = size_t(std::min<uint64_t>(
                                 std::min<uint64_t>(size, b->piece), b->source->size() - b->position));
                             if (n > 0) std::memcpy(out, b->source->data() + b->position, n);
                             b->position += n;
                             return int64_t(n);
                           }};
  return state->load(plugin_, &stream);
}

// ---- the editor ------------------------------------------------------------------------

bool ClapHost::openEditor(uintptr_t parent, uint32_t* width, uint32_t* height) {
  const auto* gui = extension<clap::PluginGui>(clap::kExtGui);
#ifdef _WIN32
  const char* api = clap::kWindowApiWin32;
#else
  const char* api = clap::kWindowApiX11;
#endif
  if (!gui || !gui->isApiSupported(plugin_, api, false) || !gui->create(plugin_, api, false)) return false;
  guiCreated_ = true;
  uint32_t w = 0, h = 0;
  if (!gui->getSize(plugin_, &w, &h)) return false;
  if (width) *width = w;
  if (height) *height = h;
  clap::Window window{};
  window.api = api;
#ifdef _WIN32
  window.win32 = reinterpret_cast<void*>(parent);
#else
  window.x11 = static_cast<unsigned long>(parent);
#endif
  return gui->setParent(plugin_, &window) && gui->show(plugin_);
}

void ClapHost::closeEditor() {
  if (!guiCreated_) return;
  const auto* gui = extension<clap::PluginGui>(clap::kExtGui);
  if (gui) gui->destroy(plugin_);
  guiCreated_ = false;
}

void ClapHost::runEventLoop(int waitMs) {
  const auto* timer = extension<clap::PluginTimerSupport>(clap::kExtTimerSupport);
  const std::vector<Timer> timers = timers_;
  for (const Timer& t : timers)
    if (timer) timer->onTimer(plugin_, t.id);
#ifndef _WIN32
  const auto* fd = extension<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport);
  std::vector<pollfd> polled;
  for (int f : fds_) polled.push_back({f, POLLIN, 0});
  if (!fd || polled.empty()) return;
  if (::poll(polled.data(), polled.size(), waitMs) <= 0) return;
  for (const pollfd& p : polled)
    if (p.revents & (POLLIN | POLLERR | POLLHUP)) fd->onFd(plugin_, p.fd, clap::kFdRead);
#else
  (void)waitMs;
#endif
}

// ---- presets ---------------------------------------------------------------------------

namespace {

struct IndexerState {
  std::vector<clap::PresetLocation> locations;
  std::vector<std::string> locationPaths;
};

struct ReceiverState {
  std::vector<ClapHost::Preset>* presets;
  int errors = 0;
};

}  // namespace

bool ClapHost::discoverPresets(std::vector<Preset>& presets) {
  presets.clear();
  if (!entry_) return false;
  const auto* factory =
      static_cast<const clap::PresetDiscoveryFactory*>(entry_->getFactory(clap::kPresetDiscoveryFactoryId));
  if (!factory) return false;
  IndexerState indexerState;
  clap::PresetIndexer indexer{};
  indexer.clapVersion = clap::kVersion;
  indexer.name = "vorna-clap-host";
  indexer.vendor = "Kestrum";
  indexer.url = "";
  indexer.version = "1.04";
  indexer.indexerData = &indexerState;
  indexer.declareFiletype = [](const clap::PresetIndexer*, const clap::PresetFiletype*) { return true; };
  indexer.declareLocation = [](const clap::PresetIndexer* i, const clap::PresetLocation* l) {
    auto* s = static_cast<IndexerState*>(i->indexerData);
    s->locations.push_back(*l);
    s->locationPaths.push_back(l->location ? l->location : "");
    return true;
  };
  indexer.declareSoundpack = [](const clap::PresetIndexer*, const clap::PresetSoundpack*) { return true; };
  indexer.getExtension = [](const clap::PresetIndexer*, const char*) -> const void* { return nullptr; };

  bool ok = true;
  for (uint32_t i = 0; i < factory->count(factory); ++i) {
    const clap::PresetProviderDescriptor* d = factory->getDescriptor(factory, i);
    if (!d) return false;
    const clap::PresetProvider* provider = factory->create(factory, &indexer, d->id);
    if (!provider) return false;
    if (!provider->init(provider)) {
      provider->destroy(provider);
      return false;
    }
    for (size_t l = 0; l < indexerState.locations.size(); ++l) {
      ReceiverState receiverState{&presets};
      clap::PresetMetadataReceiver receiver{};
      receiver.receiverData = &receiverState;
      receiver.onError = [](const clap::PresetMetadataReceiver* r, int32_t, const char*) {
        ++static_cast<ReceiverState*>(r->receiverData)->errors;
      };
      receiver.beginPreset = [](const clap::PresetMetadataReceiver* r, const char* name, const char* key) {
        auto* s = static_cast<ReceiverState*>(r->receiverData);
        Preset p;
        p.name = name ? name : "";
        p.loadKey = key ? key : "";
        s->presets->push_back(p);
        return true;
      };
      receiver.addPluginId = [](const clap::PresetMetadataReceiver* r, const clap::UniversalPluginId* id) {
        auto* s = static_cast<ReceiverState*>(r->receiverData);
        if (!s->presets->empty() && id && id->id) s->presets->back().pluginId = id->id;
      };
      receiver.setSoundpackId = [](const clap::PresetMetadataReceiver*, const char*) {};
      receiver.setFlags = [](const clap::PresetMetadataReceiver* r, uint32_t flags) {
        auto* s = static_cast<ReceiverState*>(r->receiverData);
        if (!s->presets->empty()) s->presets->back().flags = flags;
      };
      receiver.addCreator = [](const clap::PresetMetadataReceiver*, const char*) {};
      receiver.setDescription = [](const clap::PresetMetadataReceiver*, const char*) {};
      receiver.setTimestamps = [](const clap::PresetMetadataReceiver*, uint64_t, uint64_t) {};
      receiver.addFeature = [](const clap::PresetMetadataReceiver*, const char*) {};
      receiver.addExtraInfo = [](const clap::PresetMetadataReceiver*, const char*, const char*) {};
      const clap::PresetLocation& location = indexerState.locations[l];
      const char* path = location.location ? indexerState.locationPaths[l].c_str() : nullptr;
      ok = provider->getMetadata(provider, location.kind, path, &receiver) && receiverState.errors == 0 && ok;
    }
    provider->destroy(provider);
  }
  return ok;
}

bool ClapHost::loadPreset(uint32_t kind, const char* location, const char* loadKey) {
  const auto* load = extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
  return load && load->fromLocation(plugin_, kind, location, loadKey);
}

}  // namespace vorna
