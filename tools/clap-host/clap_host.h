// A small CLAP host: loads a module (dlopen, or LoadLibrary on Windows), walks its factories, creates
// one plug-in and drives it only through the interface, as a real host does: activation, blocks of
// events and audio, parameters, state through streams that move a few bytes per call, the editor with
// timers and file descriptors, and preset discovery. Used by the tests and by vorna-render --clap.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clap/clap_abi.h"

namespace vorna {

class ClapHost {
 public:
  // What the plug-in sent to the host's output list.
  struct OutEvent {
    uint16_t type;
    uint32_t param;
    double value;
  };
  struct Preset {
    std::string name;
    std::string loadKey;
    uint32_t flags = 0;
    std::string pluginId;
  };

  ClapHost();
  ~ClapHost();
  ClapHost(const ClapHost&) = delete;
  ClapHost& operator=(const ClapHost&) = delete;

  // Which host extensions to offer (set before create).
  bool offerTimers = true;
  bool offerFds = true;

  // Loads the module and calls its entry's init with the path; false (with error()) on failure.
  bool load(const std::string& path);
  // The same with an entry already in the process (a plug-in linked into the program), told path.
  bool useEntry(const clap::PluginEntry* entry, const std::string& path);
  const std::string& error() const { return error_; }
  const clap::PluginEntry* entry() const { return entry_; }
  const clap::PluginFactory* factory() const { return factory_; }
  // Creates and initialises the plug-in (the first of the factory when id is empty).
  bool create(const std::string& id = std::string());
  void destroy();
  const clap::Plugin* plugin() const { return plugin_; }

  template <class T>
  const T* extension(const char* id) const {
    return plugin_ ? static_cast<const T*>(plugin_->getExtension(plugin_, id)) : nullptr;
  }

  bool activate(double sampleRate, uint32_t maxFrames, uint32_t minFrames = 1);
  void deactivate();
  bool active() const { return active_; }

  // ---- events for the next block (kept in time order)
  void noteOn(uint32_t time, int key, double velocity, int32_t noteId = -1, int channel = 0);
  void noteOff(uint32_t time, int key, double velocity = 0.0, int32_t noteId = -1, int channel = 0);
  void noteExpression(uint32_t time, int32_t expression, double value, int32_t noteId, int channel, int key);
  void paramValue(uint32_t time, clap::Id id, double value);
  void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
  void sysex(uint32_t time, const std::vector<uint8_t>& bytes);
  // Any event as bytes (its header first): for events the host itself would not make.
  void rawEvent(const void* event, size_t size);
  size_t pendingEvents() const { return events_.size(); }
  void clearEvents();
  // A tempo in the transport of every block (0: no transport).
  double tempo = 0.0;

  // Renders frames (at most the activation's largest block) into left and right; the status.
  int32_t process(uint32_t frames);
  std::vector<float> left, right;

  // ---- parameters, through the params extension
  uint32_t paramCount() const;
  bool paramInfo(uint32_t index, clap::ParamInfo& info) const;
  bool paramValue(clap::Id id, double& value) const;
  // Hands the pending parameter events to flush (outside processing) and collects its output.
  void flushParams();

  // ---- state: pieces of at most `piece` bytes per stream call
  bool saveState(std::vector<uint8_t>& out, size_t piece = SIZE_MAX);
  bool loadState(const std::vector<uint8_t>& data, size_t piece = SIZE_MAX);

  // ---- the editor: created and put into the parent window (an X11 window id, or an HWND)
  bool openEditor(uintptr_t parent, uint32_t* width = nullptr, uint32_t* height = nullptr);
  void closeEditor();
  // One round of what the host's loop does: fires every timer, and every registered descriptor that is
  // readable (waiting up to waitMs for one).
  void runEventLoop(int waitMs = 0);
  size_t timerCount() const { return timers_.size(); }
  size_t fdCount() const { return fds_.size(); }

  // ---- presets through the preset-discovery factory, and loading one
  bool discoverPresets(std::vector<Preset>& presets);
  bool loadPreset(uint32_t kind, const char* location, const char* loadKey);

  // What the plug-in asked of the host.
  std::vector<OutEvent> outEvents;
  int flushRequests = 0;
  int rescans = 0;
  int callbackRequests = 0;
  int dirtyMarks = 0;
  int presetsLoaded = 0;
  int presetErrors = 0;

 private:
  struct Timer {
    clap::Id id;
    uint32_t period;
  };
  static ClapHost* of(const clap::Host* host) { return static_cast<ClapHost*>(host->hostData); }
  static const void* hostExtension(const clap::Host* host, const char* id);
  const clap::InputEvents* inputList();
  const clap::OutputEvents* outputList();

  void* module_ = nullptr;
  std::string error_;
  const clap::PluginEntry* entry_ = nullptr;
  const clap::PluginFactory* factory_ = nullptr;
  const clap::Plugin* plugin_ = nullptr;
  clap::Host host_{};
  bool active_ = false;
  uint32_t maxFrames_ = 0;
  int64_t steadyTime_ = 0;

  // Events as bytes, each 8-aligned; the times and offsets sorted before a block.
  std::vector<std::pair<uint32_t, size_t>> events_;  // time, offset into eventBytes_
  std::vector<uint64_t> eventBytes_;
  std::vector<std::vector<uint8_t>> sysexData_;
  clap::InputEvents in_{};
  clap::OutputEvents out_{};
  std::vector<Timer> timers_;
  std::vector<int> fds_;
  clap::Id nextTimer_ = 1;
  bool guiCreated_ = false;
};

}  // namespace vorna
