// SynthPlugin: the instance a host drives. Owns the edited program and the
// bank, the voices, the effect slots, the engine values and caches, and the
// lock that keeps rendering apart from parameter and program changes.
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
#include "host/midi_controllers.h"
#include "host/mts_receiver.h"
#include "host/preset_files.h"
#include "host/voice_pool.h"
#include "patch/engine_values.h"
#include "patch/param_host.h"
#include "patch/param_table.h"
#include "vst/audio_effect.h"

namespace vorna {

class Program;
class Bank;
class Effect;
class SettingsStore;

constexpr vst::VstInt32 kUniqueId = vst::fourCC('V', 'N', 'K', '3');
constexpr int32_t kChunkVersion = 7;
constexpr int kEditorViewBlockSize = 124;

class SynthPlugin;

// The editor as the instance sees it. The editor library implements it and
// registers a factory; a build without an editor registers none.
class EditorLink {
 public:
  virtual ~EditorLink() = default;
  // The same object as the plug-in base's editor.
  virtual vst::AEffEditor* editorObject() = 0;
  // Whether the whole skin loaded.
  virtual bool isUsable() const = 0;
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
using EditorFactory = EditorLink* (*)(SynthPlugin& plugin);

class SynthPlugin : public vst::AudioEffectX, public ParamHost, public VoiceContext {
 public:
  explicit SynthPlugin(vst::audioMasterCallback audioMaster);
  ~SynthPlugin() override;

  bool isInitialised() const { return initialised_; }
  // The editor every new instance makes (module-wide; none: instances have no editor).
  static void setEditorFactory(EditorFactory factory);
  EditorLink* editorLink() const { return editorLink_; }

  // ---- host interface
  void setParameter(vst::VstInt32 index, float value) override;
  float getParameter(vst::VstInt32 index) override;
  void setParameterAutomated(vst::VstInt32 index, float value) override;
  void process(float** inputs, float** outputs, vst::VstInt32 frames) override;
  void processReplacing(float** inputs, float** outputs, vst::VstInt32 frames) override;
  void setProgram(vst::VstInt32 program) override;
  // Read under the lock: a MIDI program change moves it on the audio thread.
  vst::VstInt32 getProgram() override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(vst::VstInt32 index, char* label) override;
  void getParameterDisplay(vst::VstInt32 index, char* text) override;
  void getParameterName(vst::VstInt32 index, char* text) override;
  vst::VstInt32 getChunk(void** data, bool isPreset) override;
  vst::VstInt32 setChunk(void* data, vst::VstInt32 byteSize, bool isPreset) override;
  void setSampleRate(float rate) override;
  void setBlockSize(vst::VstInt32 size) override;
  void suspend() override;
  void resume() override;
  vst::VstInt32 processEvents(vst::VstEvents* events) override;
  bool getProgramNameIndexed(vst::VstInt32 category, vst::VstInt32 index, char* text) override;
  bool copyProgram(vst::VstInt32 destination) override;
  bool getOutputProperties(vst::VstInt32 index, vst::VstPinProperties* properties) override;
  bool updateDisplay() override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  vst::VstIntPtr vendorSpecific(vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt) override;
  vst::VstInt32 canDo(char* text) override;
  bool getParameterProperties(vst::VstInt32 index, void* properties) override { return false; }
  vst::VstInt32 keysRequired() override { return 0; }

  // ---- program operations of the instrument
  void resetProgram(int i);
  void setBankProgramName(int i, const char* name);
  void copyProgramToClipboard(int i);
  void pasteProgramFromClipboard(int i);
  Program* getClipboardProgram() { return clipboardFilled_ ? clipboard_.get() : nullptr; }
  void incrementParameter(int index);
  void decrementParameter(int index);
  void storeProgram(int i);
  void refreshParamObject(int k);

  Program& editedProgram() { return *edited_; }
  Bank& bank() { return *bank_; }
  std::recursive_mutex& lock() { return lock_; }
  VoicePool* voicePool() { return pool_.get(); }
  float masterGain() const { return masterGain_; }
  float defaultGain() const { return defaultGain_; }
  float leftGain() const { return leftGain_; }
  float rightGain() const { return rightGain_; }
  bool serialMode() const { return serialMode_; }
  bool bypass() const { return bypass_; }
  Effect& effectSlot(int slot) { return *effects_[slot]; }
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
  const Program& editedProgram() const override { return *edited_; }
  EngineCaches& engineCaches() override { return caches_; }
  float halfSamplePeriod() const override { return halfSamplePeriod_; }
  const RateScale& rateScale() const override { return rateScale_; }

  void releaseAllVoices();
  void handleEvent(const vst::VstEvent* event);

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

 protected:
  // Makes one voice for this instance. The pool is made once construction is over (the first
  // "Voices" change, sample rate, block size or resume after it), so a derived instance's voices
  // are the ones it makes.
  virtual std::unique_ptr<VoiceBase> makeVoice();

 private:
  void render(float** outputs, int frames, bool accumulate);
  void handleController(int controller, int value);
  void runEffects(float* left, float* right, int frames);
  void applyAllParameters();
  void updateMasterGain();
  void freeParallelBuffers();
  void makeParallelBuffers(int size);
  bool loadStartupBank();
  // Creates the folder and writes the bank atomically; failures go to the debug log.
  void writeEditorViewBlock(uint8_t*& p);
  void readEditorViewBlock(const uint8_t* p, int target);
  void ensureVoicePool();
  // The engine side of refreshParamObject, under the lock.
  void refreshObjectHook(int k);
  // Tuning messages (synth_mts.cpp): a system-exclusive event at its place in the block, and a
  // bulk dump kept from the block before, applied at the start of the next one.
  void handleSysex(const vst::VstEvent* event);
  void applyPendingTuning();

  // A program switch on the audio thread (a MIDI program change): copies and applies in place.
  void switchProgramInPlace(int p);
  // A program switch on any other thread: the program and its tables are prepared beside the engine
  // and swapped in within one hold of the lock, at a block boundary.
  void switchProgramPrepared(int p);
  // What switchProgramPrepared prepares; used under bankLock_ only.
  std::unique_ptr<Program> incoming_;
  std::unique_ptr<PreparedTables> preparedTables_;
  // Set while a prepared switch is swapped in (under the lock): the curve and shaper refreshes copy
  // these tables, and the editor hears of the changes once the lock is free again.
  const PreparedTables* prepared_ = nullptr;
  bool holdEditorNews_ = false;

  // True on the audio thread inside a block (the lock tells: only the rendering thread holds it
  // while a block renders).
  bool onAudioThread();
  // Builds, off the audio thread and outside the lock, the additive waves the edited program's shapes
  // play (and with wholeBank those of every bank program, which a MIDI program change may bring in;
  // with also, those of that program), and drops those no program of the bank or the edited program
  // (or also) plays any more.
  void prepareAdditiveWaves(bool wholeBank, const Program* also = nullptr);
  // Notes the partials the bank's shapes play, after a bank change; the caller holds the bank's lock.
  void noteBankAdditives();
  // What noteBankAdditives found; read under the instance lock.
  std::vector<AdditivePartials> bankAdditives_;
  // The effects of both slots: one of every type per slot, made with the instance and at every
  // rate change, so that a slot rebuild on the audio thread only resets one.
  void makeEffectPool();
  // Chunk buffers handed to the host
  std::unique_ptr<uint8_t[]> programChunk_;
  std::unique_ptr<uint8_t[]> bankChunk_;

  // Events of the block to come
  vst::VstEvents* events_ = nullptr;
  int nextEvent_ = 0;
  int pendingEvents_ = 0;
  int renderPosition_ = 0;

  std::recursive_mutex lock_;
  // The bank's own lock. Threads other than the audio thread take it, before the instance lock, around
  // every change of the bank and every long read of it; every change also holds the instance lock for
  // its final copy or swap. The audio thread only reads the bank, under the instance lock, so a bank
  // can be read or prepared here without making the audio thread wait.
  std::recursive_mutex bankLock_;
  std::unique_ptr<float[]> tuningTable_;
  std::unique_ptr<float[]> bendTable_;
  float bendFactor_ = 1.0f;
  // Read without the lock by processEvents: 0 while a program switch is under way.
  std::atomic<float> defaultGain_{1.0f};
  std::unique_ptr<Program> edited_;
  std::unique_ptr<Bank> bank_;
  std::unique_ptr<SettingsStore> settings_;
  int controlInterval_ = 64;
  float controlReciprocal_ = 1.0f / 64.0f;
  // Made with the instance; filled by the first copy.
  std::unique_ptr<Program> clipboard_;
  bool clipboardFilled_ = false;
  int userKnobCapture_ = -1;
  float userKnobLow_ = 1.0f;
  float userKnobHigh_ = 0.0f;
  bool initialised_ = false;
  EditorLink* editorLink_ = nullptr;  // owned as the base's editor
  bool sustainDown_ = false;
  uint8_t channelPressure_ = 0;
  float tempo_ = 120.0f;
  float leftGain_ = 0.5f;
  float rightGain_ = 0.5f;
  float masterGain_ = 1.0f;
  float halfSamplePeriod_ = 0.5f / 44100.0f;
  RateScale rateScale_;  // this instance's envelope and filter constants
  EngineValues ev_;
  // Each slot's effect, one of its pool.
  Effect* effects_[2] = {nullptr, nullptr};
  std::unique_ptr<Effect> effectPool_[2][kEffectTypeCount];
  // Slot outputs in parallel mode, parallelSize_ samples each.
  std::unique_ptr<float[]> parallel_[4];
  int parallelSize_ = 0;
  bool serialMode_ = true;
  bool bypass_ = false;
  float* outCursor_[2] = {nullptr, nullptr};
  // The storage the voices made by makeVoice render in, group by group (none when a derived
  // instance makes its own voices); it outlives the pool.
  std::unique_ptr<VoiceGroups> voiceGroups_;
  std::unique_ptr<VoicePool> pool_;
  // Curve, shaper and wave tables and the glide memory read by the voices.
  EngineCaches caches_;
  bool constructing_ = true;
  // Set by the audio thread for the block it renders, under the lock.
  bool rendering_ = false;
  bool waveUser_ = false;  // this instance holds the module-wide wave catalogue
  int polyphony_ = 16;
  // MIDI output of one controller message
  MtsReceiver mts_;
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
