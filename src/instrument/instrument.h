// Instrument: one instance of the instrument, apart from any plug-in format. Owns the edited program and
// the bank, the voices, the effect rack, the engine values and caches, and the lock that keeps rendering
// apart from parameter and program changes. Each plug-in format's adapter drives it and implements the
// HostServices it calls back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "effects/effect_factory.h"
#include "engine/engine_caches.h"
#include "engine/voice_base.h"
#include "engine/voice_groups.h"
#include "instrument/effect_rack.h"
#include "instrument/midi_controllers.h"
#include "instrument/program_bank.h"
#include "instrument/mpe_input.h"
#include "instrument/mts_receiver.h"
#include "instrument/preset_files.h"
#include "instrument/voice_pool.h"
#include "patch/engine_values.h"
#include "patch/param_host.h"
#include "patch/param_table.h"
#include "instrument/host_services.h"
#include "instrument/instrument_events.h"

namespace vorna {

class Program;
class Bank;
class Effect;
class SettingsStore;

// The instrument's identity in preset files, patch text and the VST 2 descriptor: "VNK3".
constexpr int32_t kUniqueId = ('V' << 24) | ('N' << 16) | ('K' << 8) | '3';
constexpr int32_t kChunkVersion = 7;
constexpr int kEditorViewBlockSize = 124;

class Instrument;

// A key the host passes to the editor: a character, a virtual key and modifier bits (the kit's codes).
struct EditorKey {
  int32_t character = 0;
  uint8_t virtualKey = 0;
  uint8_t modifiers = 0;
};

// The editor as the instance and the plug-in formats see it. The editor library implements it and
// registers a factory; a build without an editor registers none.
class EditorLink {
 public:
  virtual ~EditorLink() = default;
  // Whether the whole skin loaded.
  virtual bool isUsable() const = 0;

  // ---- the window, driven by the host's main thread
  // Opens into the host's native parent window (an X11 window id on Linux, a window handle on Windows);
  // null opens a headless frame.
  virtual bool open(void* parentWindow) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // The window's size in pixels at the zoom it is (or opens) at.
  virtual void getSize(int& width, int& height) = 0;
  // Reads the window's input and repaints what changed. Correct from an idle callback, a timer or when
  // the connection's file descriptor is readable.
  virtual void idle() = 0;
  // The descriptor of the display connection a host may watch for input (-1: none).
  virtual int connectionFd() const = 0;
  // Keys the host passes on: true when used.
  virtual bool keyDown(const EditorKey& key) = 0;
  virtual bool keyUp(const EditorKey& key) = 0;
  // How knobs follow the mouse (the host's setting).
  virtual void setEditKnobMode(int mode) = 0;

  // ---- news from the instrument
  // A host parameter changed (may come from the audio thread: only marks controls).
  virtual void setParameter(long index, float value) = 0;
  // A wheel step the host forwards; true when used.
  virtual bool onWheel(float distance) = 0;
  // The host tempo in beats per minute (comes from the audio thread).
  virtual void setTempo(float bpm) = 0;
  // Param object k of the edited program changed.
  virtual void objectChanged(int object) = 0;
  // A program name changed.
  virtual void programNamesChanged() = 0;
  // The editor view block of the chunk (kEditorViewBlockSize bytes); shown is the
  // program the instance shows once the chunk is loaded.
  virtual void writeViewState(uint8_t*& p) = 0;
  virtual void readViewState(const uint8_t*& p, const Program& shown) = 0;
};

// Makes the editor of a new instance; null when it cannot be allocated.
using EditorFactory = EditorLink* (*)(Instrument& instrument);

class Instrument : public ParamHost, public VoiceContext {
 public:
  static constexpr int kOutputs = 2;

  // host: the adapter's services (none: a host that needs nothing back, as tests and tools).
  explicit Instrument(HostServices* host = nullptr);
  virtual ~Instrument();

  bool isInitialised() const { return initialised_; }
  // The editor every new instance makes (module-wide; none: instances have no editor).
  static void setEditorFactory(EditorFactory factory);
  EditorLink* editorLink() const { return editorLink_; }
  HostServices& host() { return *host_; }

  // ---- start and stop
  void setSampleRate(float rate);
  // The largest block the host will ask for.
  void setBlockSize(int size);
  float sampleRateValue() const { return sampleRate_; }
  int blockSize() const { return blockSize_; }
  void suspend();
  void resume();

  // ---- rendering (the audio thread)
  // Renders block.frames samples over the outputs, acting on each event at its frame (in list order,
  // each once the block reaches its frame; events beyond the block are dropped). A program switch under
  // way on another thread drops the block's events.
  void process(const ProcessBlock& block);
  // The same, adding to what the outputs hold (rendered in the instance's own buffers first).
  void processAdding(const ProcessBlock& block);
  // True while a program switch is under way (the output is muted).
  bool switchingProgram() const { return defaultGain_ == 0.0f; }

  // ---- parameters (the index is the parameter's stable id)
  static int parameterCount() { return kNumParams; }
  void setParameter(int index, float value);
  float getParameter(int index);
  // A change from the editor: set, then reported to the host (or sent as the learned controller).
  void setParameterAutomated(int index, float value);
  void beginEdit(int index);
  void endEdit(int index);
  // Room for a parameter's name, and for its unit label and display as hosts have always shown them
  // (terminating zero included).
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kDisplaySize = 8;
  // Name, unit label and the value as text, cut to size bytes with the terminating zero.
  void getParameterName(int index, char* text, size_t size = kNameSize);
  void getParameterLabel(int index, char* label, size_t size = kDisplaySize);
  void getParameterDisplay(int index, char* text, size_t size = kDisplaySize);
  // The value in 0..1 whose display reads text; false when no value does.
  bool parameterFromText(int index, const char* text, float& value);
  // Whether a host may automate the parameter.
  static bool isAutomatable(int index);

  // ---- programs
  static int programCount() { return kNumPrograms; }
  void setProgram(int program);
  // Read under the lock: a MIDI program change moves it on the audio thread.
  int getProgram();
  void setProgramName(const char* name);
  void getProgramName(char* name);
  bool getProgramNameIndexed(int index, char* text);
  bool copyProgram(int destination);

  // ---- state: the bank chunk (isPreset false) or the program chunk, as hosts keep them in projects
  int getChunk(void** data, bool isPreset);
  // The same bytes in a buffer of the caller's own, which no other call replaces (size set; null when
  // out of memory).
  std::unique_ptr<uint8_t[]> makeChunk(bool isPreset, int& size);
  // 1 when loaded, 0 when refused (nothing changed).
  int setChunk(const void* data, int byteSize, bool isPreset);

  // ---- program operations of the instrument
  void resetProgram(int i);
  void setBankProgramName(int i, const char* name);
  void copyProgramToClipboard(int i);
  void pasteProgramFromClipboard(int i);
  Program* getClipboardProgram() { return programs_.clipboard(); }
  void incrementParameter(int index);
  void decrementParameter(int index);
  void storeProgram(int i);
  void refreshParamObject(int k);
  void updateDisplay();

  Program& editedProgram() { return programs_.edited(); }
  Bank& bank() { return programs_.bank(); }
  std::recursive_mutex& lock() { return lock_; }
  VoicePool* voicePool() { return pool_.get(); }
  float masterGain() const { return masterGain_; }
  float defaultGain() const { return defaultGain_; }
  float leftGain() const { return leftGain_; }
  float rightGain() const { return rightGain_; }
  bool serialMode() const { return effects_.serialMode(); }
  bool bypass() const { return effects_.bypass(); }
  Effect& effectSlot(int slot) { return effects_.slot(slot); }
  const float* bendTable() const { return bendTable_.get(); }
  void setPanPosition(int position);
  // A tempo from the host: the sequencer step length follows it.
  void applyHostTempo(float tempo);

  // ---- ParamHost
  EngineValues& engineValues() override { return ev_; }
  float sampleRate() const override { return sampleRate_; }
  float tempo() const override { return tempo_; }
  float storedValue(int index) const override;
  const float* tuningTable() const override { return tuningTable_.get(); }
  bool maskEnabled(int maskObject, int position) const override;
  void setPolyphony(int voices) override;
  void setMasterLevel(float level) override;
  void setEffectParameter(int slot, int parameter, float value) override;
  void setEffectMix(int slot, float wet) override;
  void setSerialMode(bool serial) override;
  void setEffectsBypass(bool bypass) override;
  void setBendRange(int semitones) override;
  void clearGlideStates() override;
  void userControl(int k, float value) override;

  // ---- VoiceContext
  int controlInterval() const override { return controlInterval_; }
  bool sustainDown() const override { return sustainDown_; }
  float bendFactor() const override { return bendFactor_; }
  uint8_t channelPressure() const override { return channelPressure_; }
  const EngineValues& engineValues() const override { return ev_; }
  VoiceBase* allocateVoice(int note, int velocity) override;
  VoiceBase* activeVoices() const override { return pool_ ? pool_->activeVoices() : nullptr; }
  const Program& editedProgram() const override { return programs_.edited(); }
  EngineCaches& engineCaches() override { return caches_; }
  float halfSamplePeriod() const override { return halfSamplePeriod_; }
  const RateScale& rateScale() const override { return rateScale_; }

  void releaseAllVoices();
  void handleEvent(const InstrumentEvent& event);

  // ---- preset files (.fxb, .fxp), patch text, the session bank
  PresetFiles& presetFiles() { return presetFiles_; }

  // ---- MIDI controllers: learn and output
  MidiControllers& controllers() { return controllers_; }
  // The last parameter the editor moved in user-assign mode, with the lowest and
  // highest values it took since (-1: none).
  int userKnobParameter() const { return userKnobCapture_; }
  float userKnobLow() const { return userKnobLow_; }
  float userKnobHigh() const { return userKnobHigh_; }
  void setUserKnobCapture(int parameter, float low, float high) {
    userKnobCapture_ = parameter;
    userKnobLow_ = low;
    userKnobHigh_ = high;
  }
  SettingsStore& settings() { return *settings_; }

  // ---- MIDI Tuning Standard ("MtsReceive", "MtsDevice")
  MtsReceiver& mtsReceiver() { return mts_; }

  // ---- MPE ("Mpe" on or off; the zones' member channels "MpeLowerChannels", 15 by default, and
  // "MpeUpperChannels", 0), until a configuration message sets them. Off plays MIDI as always.
  bool mpeEnabled() const { return mpe_.enabled(); }
  void setMpe(bool on);
  const MpeInput& mpeInput() const { return mpe_; }

  // The sample of the block being rendered (0 outside a block).
  int renderPosition() const { return renderPosition_; }

 protected:
  // Makes one voice for this instance. The pool is made once construction is over (the first
  // "Voices" change, sample rate, block size or resume after it), so a derived instance's voices
  // are the ones it makes.
  virtual std::unique_ptr<VoiceBase> makeVoice();

 private:
  // Renders the block into left and right; the events' frames count from frameOffset.
  void render(const ProcessBlock& block, float* left, float* right, int frameOffset);
  // The buffers of processAdding, for blocks of size (off the audio thread).
  void makeAddBuffers(int size);
  void handleController(int controller, int value);
  void applyAllParameters();
  void updateMasterGain();
  bool loadStartupBank();
  void writeEditorViewBlock(uint8_t*& p);
  void readEditorViewBlock(const uint8_t* p, int target);
  void ensureVoicePool();
  // The engine side of refreshParamObject, under the lock.
  void refreshObjectHook(int k);
  // Tuning messages (instrument_mts.cpp): a system-exclusive event at its place in the block, and a
  // bulk dump kept from the block before, applied at the start of the next one.
  void handleSysex(const InstrumentEvent& event);
  void applyPendingTuning();

  // A program switch on the audio thread (a MIDI program change): copies and applies in place.
  void switchProgramInPlace(int p);
  // A program switch on any other thread: the program and its tables are prepared beside the engine
  // and swapped in within one hold of the lock, at a block boundary.
  void switchProgramPrepared(int p);
  // Set while a prepared switch is swapped in (under the lock): the curve and shaper refreshes copy
  // these tables, and the editor hears of the changes once the lock is free again.
  const PreparedTables* prepared_ = nullptr;
  bool holdEditorNews_ = false;

  // True on the audio thread inside a block (the lock tells: only the rendering thread holds it
  // while a block renders).
  bool onAudioThread();
  // Chunk buffers handed to the host
  std::unique_ptr<uint8_t[]> programChunk_;
  std::unique_ptr<uint8_t[]> bankChunk_;

  // The block's own buffers, for processAdding.
  std::unique_ptr<float[]> addBuffers_[2];
  int addBufferSize_ = 0;

  int renderPosition_ = 0;

  HostServices noHost_;
  HostServices* host_;
  float sampleRate_ = 44100.0f;
  int blockSize_ = 1024;
  int curProgram_ = 0;

  std::recursive_mutex lock_;
  std::unique_ptr<float[]> tuningTable_;
  std::unique_ptr<float[]> bendTable_;
  float bendFactor_ = 1.0f;
  // Read without the lock by the adapters: 0 while a program switch is under way.
  std::atomic<float> defaultGain_{1.0f};
  std::unique_ptr<SettingsStore> settings_;
  int controlInterval_ = 64;
  float controlReciprocal_ = 1.0f / 64.0f;
  int userKnobCapture_ = -1;
  float userKnobLow_ = 1.0f;
  float userKnobHigh_ = 0.0f;
  bool initialised_ = false;
  EditorLink* editorLink_ = nullptr;
  bool sustainDown_ = false;
  uint8_t channelPressure_ = 0;
  float tempo_ = 120.0f;
  float leftGain_ = 0.5f;
  float rightGain_ = 0.5f;
  float masterGain_ = 1.0f;
  // The gains the mix is scaled by (master gain x pan gain per side): a change while voices sound
  // glides to the new gains over kGainRampSeconds from the sample it comes at, so that Level and pan
  // moves do not click; with nothing sounding they are taken at once.
  static constexpr float kGainRampSeconds = 0.005f;
  struct OutputGain {
    float left = 0.5f, right = 0.5f;  // applied now
    float targetLeft = 0.5f, targetRight = 0.5f;
    float fromLeft = 0.5f, fromRight = 0.5f;  // where the glide started
    int done = 0, length = 0;                 // samples of the glide done, and in all (0: none)
  } gain_;
  // Follows a change of the gains at the current sample (audio thread).
  void updateOutputGain(bool sounding);
  // Scales n mixed samples by the gains into the outputs, gliding where a glide is under way.
  void writeScaled(const float* sumL, const float* sumR, int n, float*& left, float*& right);
  float halfSamplePeriod_ = 0.5f / 44100.0f;
  RateScale rateScale_;  // this instance's envelope and filter constants
  EngineValues ev_;
  // Curve, shaper and wave tables and the glide memory read by the voices.
  EngineCaches caches_;
  // The bank, the edited program, the clipboard and what a prepared switch brings in.
  ProgramBank programs_{lock_, caches_};
  EffectRack effects_;
  // The storage the voices made by makeVoice render in, group by group (none when a derived
  // instance makes its own voices); it outlives the pool.
  std::unique_ptr<VoiceGroups> voiceGroups_;
  std::unique_ptr<VoicePool> pool_;
  bool constructing_ = true;
  // Set by the audio thread for the block it renders, under the lock.
  bool rendering_ = false;
  bool waveUser_ = false;  // this instance holds the module-wide wave catalogue
  int polyphony_ = 16;
  MtsReceiver mts_;
  MpeInput mpe_;
  // A voice's whole bend: the zone's and its own with MPE, else the instance's; times its tuning
  // expression. With `glide` a change moves there in kBendGlideSteps steps kBendGlideStep samples
  // apart, the first at once, so that a controller's bend messages do not step the pitch.
  static constexpr int kBendGlideSteps = 4;
  static constexpr int kBendGlideStep = 16;
  void applyNoteBend(VoiceBase* v, bool glide = false);
  // The next step of every gliding bend; clears bendGlides_ when none glides any more.
  void stepBendGlides();
  bool bendGlides_ = false;
  int glideCountdown_ = 0;  // samples to the next step
  void handleNoteExpression(const InstrumentEvent& event);
  // MPE: a note, a bend, pressure or a controller on a channel of a zone; false when the event is
  // not MPE's and goes the usual way.
  bool handleMpeEvent(const InstrumentEvent& event);
  PresetFiles presetFiles_{*this};
  MidiControllers controllers_{*this};
};

// Live instances in the process; the first sets up and the last tears down
// the module-wide state.
int liveInstanceCount();

// Makes a new, unused lock inherit priority (Linux): a thread that holds it runs at the priority of the
// highest one waiting for it.
void useInheritingLock(std::recursive_mutex& lock);

}  // namespace vorna
