// VoiceBase: the part of a voice the instance's pool and MIDI handling see.
// A voice plays one note; the instance ticks it once per output sample.
#pragma once

#include <cstdint>

#include "engine/rate_scale.h"

namespace vorna {

class VoiceBase;
class Program;
class EngineCaches;
struct EngineValues;

// What a voice reads from the instance it plays for.
class VoiceContext {
 public:
  virtual ~VoiceContext() = default;
  virtual int controlInterval() const = 0;  // samples between control updates
  virtual bool sustainDown() const = 0;
  virtual float bendFactor() const = 0;
  virtual uint8_t channelPressure() const = 0;
  virtual float tempo() const = 0;  // beats per minute
  virtual float storedValue(int index) const = 0;
  virtual const EngineValues& engineValues() const = 0;
  // Starts a note through the same path as a MIDI note-on (step sequencer).
  virtual VoiceBase* allocateVoice(int note, int velocity) = 0;
  virtual VoiceBase* activeVoices() const = 0;
  // The program the voices play, its caches and the per-key frequencies. A voice may keep these
  // addresses: they stay put for the life of the instance.
  virtual const Program& editedProgram() const = 0;
  virtual EngineCaches& engineCaches() = 0;
  virtual const float* tuningTable() const = 0;
  virtual float halfSamplePeriod() const = 0;  // 0.5 / sample rate
  // Envelope and filter constants of the sample rate; the address stays put.
  virtual const RateScale& rateScale() const = 0;
};

// A note's own gain (volume and pan of a per-note expression), ramped to each new target over
// kRamp samples so a change never clicks. Unity when the note has none: the mix then skips it.
struct NoteGain {
  static constexpr int kRamp = 64;
  float left = 1.0f, right = 1.0f;
  float targetLeft = 1.0f, targetRight = 1.0f;
  float stepLeft = 0.0f, stepRight = 0.0f;
  int remaining = 0;

  bool unity() const { return remaining == 0 && left == 1.0f && right == 1.0f; }
  void reset() { *this = NoteGain(); }
  void setTarget(float l, float r) {
    if (l == targetLeft && r == targetRight) return;
    targetLeft = l;
    targetRight = r;
    remaining = kRamp;
    stepLeft = (l - left) / float(kRamp);
    stepRight = (r - right) / float(kRamp);
  }
  // The gains of the next sample.
  void next() {
    if (remaining == 0) return;
    if (--remaining == 0) {
      left = targetLeft;
      right = targetRight;
    } else {
      left += stepLeft;
      right += stepRight;
    }
  }
};

class VoiceBase {
 public:
  explicit VoiceBase(VoiceContext& owner) : owner_(owner) {}
  virtual ~VoiceBase() = default;
  VoiceBase(const VoiceBase&) = delete;
  VoiceBase& operator=(const VoiceBase&) = delete;

  virtual void noteOn(uint8_t note, uint8_t velocity) {
    this->note = note;
    this->velocity = (int8_t)velocity;
    keyDown = true;
    parentKey = kKeyVoice;
    controlCountdown = owner_.controlInterval();
    finished = false;
    sustained = false;
    age = 0;
    started = false;
    noteId = -1;
    channel = 0;
    zone = -1;
    bendSemitones = 0.0f;
    tuningSemitones = 0.0f;
    volume = 1.0f;
    pan = 0.5f;
    bendGlideSteps = 0;
    gain.reset();
  }
  // Key up: owe the release while the pedal is down.
  virtual void noteOff() {
    keyDown = false;
    if (owner_.sustainDown())
      sustained = true;
    else
      release();
  }
  virtual void setBend(float factor) {}
  virtual void setPressure(uint8_t value) {}
  // The note's timbre, 0 to 1 (0.5 neutral), where the program routes it.
  virtual void setTimbre(float value) {}
  virtual void release() {}
  virtual void kill() {}
  void tick() {
    controlTick();
    renderSample();
  }
  // The control update that falls on this sample, if any (the first half of tick).
  void controlTick() {
    if (--controlCountdown == 0) {
      controlCountdown = owner_.controlInterval();
      controlUpdate();
    }
  }
  virtual void renderSample() = 0;
  virtual void controlUpdate() = 0;
  int controlInterval() const { return owner_.controlInterval(); }
  virtual void renderBlock(float* left, float* right, int frames) = 0;
  virtual void reset() {}
  // AM unit 1 or 2 takes its sources from the program again.
  virtual void bindAmUnit(int unit) {}

  static constexpr uint8_t kKeyVoice = 255;      // parent key of a voice played from a MIDI key
  static constexpr uint8_t kStartingStep = 254;  // parent key while a key voice starts a step voice

  float leftOutput = 0.0f;
  float rightOutput = 0.0f;
  uint8_t note = 0;
  uint8_t parentKey = kKeyVoice;
  int8_t velocity = 0;
  int32_t controlCountdown = 0;
  uint32_t age = 0;
  bool started = false;
  bool finished = true;
  bool keyDown = false;
  bool sustained = false;
  // What a per-note expression or an MPE member channel gives this note alone: the host's note id
  // (-1: none), the MIDI channel, the MPE zone (-1: none), its own bend and tuning in semitones
  // (on top of the bend the instance sets), and its gain.
  int32_t noteId = -1;
  uint8_t channel = 0;
  int8_t zone = -1;
  float bendSemitones = 0.0f;
  float tuningSemitones = 0.0f;
  float volume = 1.0f;  // gain, 0 to 4
  float pan = 0.5f;     // 0 left, 1 right
  NoteGain gain;
  // The bend factor the voice plays now, and a glide of it to bendTarget in bendGlideSteps more steps
  // of bendStep (the instance steps it).
  float appliedBend = 1.0f;
  float bendTarget = 1.0f;
  float bendStep = 0.0f;
  int8_t bendGlideSteps = 0;
  VoiceBase* previous = nullptr;
  VoiceBase* next = nullptr;

 protected:
  VoiceContext& owner_;
};

}  // namespace vorna
