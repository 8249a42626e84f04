// The instrument as an LV2 plug-in: control ports for the host parameters, MIDI and the host's time
// through an atom port, the bank as state. Owns one Instrument and is its HostServices; the UI
// (lv2_ui.cpp) reaches it through instance access.
#pragma once

#include <atomic>
#include <memory>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "instrument/host_services.h"
#include "instrument/instrument.h"
#include "lv2/lv2_ports.h"

namespace vorna::lv2 {

// What the plug-in's UI receives of the edits the editor makes (lv2_ui.cpp implements it).
class EditSink {
 public:
  virtual ~EditSink() = default;
  virtual void beginEdit(int index) = 0;
  virtual void parameterEdited(int index, float value) = 0;
  virtual void endEdit(int index) = 0;
  virtual bool requestSize(int width, int height) = 0;
};

class Lv2Plugin : public HostServices {
 public:
  // The most events one block carries; more are dropped.
  static constexpr int kMaxEvents = 4096;

  // Null when the host lacks the URID map or memory runs out.
  static Lv2Plugin* create(double rate, const LV2_Feature* const* features);
  ~Lv2Plugin() override;

  Instrument& instrument() { return *instrument_; }

  void connectPort(uint32_t port, void* data);
  void activate();
  void run(uint32_t frames);
  void deactivate();

  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  // The UI attaches while it is open (the host's main thread).
  void setEditSink(EditSink* sink) { sink_ = sink; }

  // ---- HostServices
  void beginEdit(int index) override;
  void parameterEdited(int index, float value) override;
  void endEdit(int index) override;
  bool requestEditorSize(int width, int height) override;
  // The program or many values changed inside the instrument (a program change, a state loaded): the
  // UI passes the values on to the host's ports at its next idle.
  void displayChanged() override { valuesChanged_ = true; }
  bool takeValuesChanged() { return valuesChanged_.exchange(false); }

 private:
  explicit Lv2Plugin(LV2_URID_Map* map);
  void readEvents(uint32_t frames, Transport& transport);
  void readPosition(const LV2_Atom_Object* object, Transport& transport);

  std::unique_ptr<Instrument> instrument_;
  std::unique_ptr<InstrumentEvent[]> events_;
  int eventCount_ = 0;
  EditSink* sink_ = nullptr;

  const LV2_Atom_Sequence* eventsIn_ = nullptr;
  float* out_[2] = {nullptr, nullptr};
  const float* params_[kNumParams] = {};
  // The port values last taken; a port whose value differs is applied.
  float seen_[kNumParams] = {};
  // Set at the start and by a restore: the next block takes the ports' values as they are, since the
  // instrument's state (the start-up bank, a session, a preset) speaks for the sound.
  std::atomic<bool> adoptPorts_{true};
  std::atomic<bool> valuesChanged_{false};
  int maxBlock_ = 4096;
  // The host's transport, kept from the last position it sent.
  Transport transport_;

  struct Urids {
    LV2_URID atomChunk, atomBlank, atomObject, atomFloat, atomDouble, atomInt, atomLong, midiEvent;
    LV2_URID timePosition, timeBpm, timeSpeed, timeBar, timeBarBeat, timeBeatsPerBar, timeBeat;
    LV2_URID bankKey, programKey;
    LV2_URID maxBlockLength, nominalBlockLength, sampleRate;
  } urid_ = {};
};

}  // namespace vorna::lv2
