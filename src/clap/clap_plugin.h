// The instrument as a CLAP plug-in: one Instrument behind the plug-in object and its extensions
// (audio-ports, note-ports, params, state, gui with timer and file-descriptor support, latency,
// note-name, preset-load), and the instrument's requests back to the host. Nothing else.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "clap/clap_abi.h"
#include "instrument/host_services.h"
#include "instrument/instrument.h"

namespace vorna {

// The plug-in's identity and the module's own folder (from the path the host gave the entry).
extern const clap::PluginDescriptor kClapDescriptor;
void setClapModulePath(const char* pluginPath);
// The folder holding the module, ending with '/' (or '\\'); empty when unknown.
const std::string& clapModuleFolder();

class ClapPlugin : public HostServices {
 public:
  // The most events one block carries; more are dropped.
  static constexpr int kMaxEvents = 4096;

  explicit ClapPlugin(const clap::Host* host);
  ~ClapPlugin() override;

  const clap::Plugin* plugin() const { return &plugin_; }
  Instrument* instrument() { return instrument_.get(); }

  // ---- HostServices
  void beginEdit(int index) override;
  void parameterEdited(int index, float value) override;
  void endEdit(int index) override;
  bool requestEditorSize(int width, int height) override;
  void displayChanged() override;

 private:
  static ClapPlugin* self(const clap::Plugin* plugin) { return static_cast<ClapPlugin*>(plugin->pluginData); }

  // ---- the plug-in object
  bool init();
  bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void deactivate();
  int32_t process(const clap::Process* process);
  const void* extension(const char* id);
  void onMainThread();

  // Translates one host event (not a parameter value) into the block's list at frame.
  void translate(const clap::EventHeader* event, int frame);
  // Applies a parameter value event; false when refused (unknown id, other space).
  bool applyParamValue(const clap::EventHeader* event);
  // Moves the editor's gestures queued for the host into its output list.
  void sendQueuedGestures(const clap::OutputEvents* out);
  void queueGesture(uint16_t type, int index, double value);

  // ---- params
  bool paramInfo(uint32_t index, clap::ParamInfo* info);
  bool valueToText(clap::Id id, double value, char* out, uint32_t capacity);
  bool textToValue(clap::Id id, const char* text, double* value);
  void flush(const clap::InputEvents* in, const clap::OutputEvents* out);

  // ---- state
  bool save(const clap::OutputStream* stream);
  bool load(const clap::InputStream* stream);

  // ---- gui
  bool guiCreate(const char* api, bool floating);
  void guiDestroy();
  bool guiSetParent(const clap::Window* window);
  bool guiSize(uint32_t* width, uint32_t* height);
  void guiIdle();

  // ---- preset-load
  bool loadPreset(uint32_t kind, const char* location, const char* loadKey);

  template <class T>
  const T* hostExtension(const char* id) const {
    return host_ && host_->getExtension ? static_cast<const T*>(host_->getExtension(host_, id)) : nullptr;
  }

  clap::Plugin plugin_{};
  const clap::Host* host_;
  const clap::HostParams* hostParams_ = nullptr;
  const clap::HostState* hostState_ = nullptr;
  const clap::HostGui* hostGui_ = nullptr;
  const clap::HostTimerSupport* hostTimer_ = nullptr;
  const clap::HostPosixFdSupport* hostFd_ = nullptr;
  const clap::HostThreadCheck* hostThreads_ = nullptr;

  std::unique_ptr<Instrument> instrument_;
  std::unique_ptr<InstrumentEvent[]> events_;
  int eventCount_ = 0;
  bool active_ = false;

  // The editor's gestures and values on their way to the host (main thread in, audio thread or flush
  // out): a ring of fixed size.
  struct Gesture {
    uint16_t type;  // clap::EventType
    uint32_t param;
    double value;
  };
  static constexpr uint32_t kGestureRing = 1024;
  Gesture gestures_[kGestureRing];
  std::atomic<uint32_t> gestureWrite_{0};
  std::atomic<uint32_t> gestureRead_{0};

  std::atomic<bool> rescanWanted_{false};

  // The editor window.
  bool guiCreated_ = false;
  bool guiOpen_ = false;
  clap::Id timerId_ = clap::kInvalidId;
  int watchedFd_ = -1;
};

}  // namespace vorna
