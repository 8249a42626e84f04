// What a host hands the instrument for one block: time-stamped events and the transport. Every plug-in
// format's adapter translates its own events into these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorna {

struct InstrumentEvent {
  enum class Type : uint8_t {
    kNoteOn,           // key, velocity 1-127
    kNoteOff,          // key, velocity (release velocity, unused)
    kKeyPressure,      // key, value 0-127
    kController,       // number 0-127, value 0-127
    kProgramChange,    // number 0-127
    kChannelPressure,  // value 0-127
    kPitchBend,        // value 0-16383, 8192 the centre
    kSysex,            // data, size: a whole message from F0 to F7
    kNoteExpression,   // expression, amount: one note's own expression (see NoteExpression)
  };

  // A note's own expression, as the plug-in formats with per-note events send it. The note is the
  // voice started with `noteId` when that is not -1, else every voice of `channel` and `key`
  // (kAny in either matches all).
  enum class NoteExpression : uint8_t {
    kTuning,      // semitones added to the note's pitch, -120 to 120
    kVolume,      // gain, 0 to 4 (1 unchanged)
    kPan,         // 0 left, 0.5 centre, 1 right
    kPressure,    // 0 to 1: the note's own pressure
    kBrightness,  // 0 to 1: the note's timbre source
  };
  static constexpr uint8_t kAny = 255;

  Type type = Type::kNoteOn;
  uint8_t channel = 0;  // 0-15
  uint8_t key = 0;      // note number, or the controller or program number
  uint8_t velocity = 0;
  int32_t frame = 0;    // sample of the block at which the event acts
  int32_t value = 0;    // pressure, controller value or bend
  int32_t noteId = -1;  // the host's id of the note, -1 when it gives none
  const uint8_t* data = nullptr;  // system exclusive bytes, valid for the block
  size_t size = 0;
  NoteExpression expression = NoteExpression::kTuning;
  float amount = 0.0f;

  static InstrumentEvent note(bool on, int frame, int channel, int key, int velocity, int noteId = -1) {
    InstrumentEvent e;
    e.type = on ? Type::kNoteOn : Type::kNoteOff;
    e.frame = frame;
    e.channel = uint8_t(channel & 15);
    e.key = uint8_t(key & 127);
    e.velocity = uint8_t(velocity & 127);
    e.noteId = noteId;
    return e;
  }
  static InstrumentEvent controller(int frame, int channel, int number, int value) {
    InstrumentEvent e;
    e.type = Type::kController;
    e.frame = frame;
    e.channel = uint8_t(channel & 15);
    e.key = uint8_t(number & 127);
    e.value = value & 127;
    return e;
  }
  // channel and key -1 for any.
  static InstrumentEvent noteExpression(int frame, NoteExpression expression, float amount, int noteId, int channel,
                                        int key) {
    InstrumentEvent e;
    e.type = Type::kNoteExpression;
    e.frame = frame;
    e.expression = expression;
    e.amount = amount;
    e.noteId = noteId;
    e.channel = channel < 0 ? kAny : uint8_t(channel & 15);
    e.key = key < 0 ? kAny : uint8_t(key & 127);
    return e;
  }
  static InstrumentEvent sysex(int frame, const uint8_t* data, size_t size) {
    InstrumentEvent e;
    e.type = Type::kSysex;
    e.frame = frame;
    e.data = data;
    e.size = size;
    return e;
  }
  // A short MIDI message (status byte and up to two data bytes) as an event; false for a status the
  // instrument does not take (system messages, running status).
  static bool fromMidi(const uint8_t* bytes, int frame, InstrumentEvent& out);
};

// The host's transport at the start of the block.
struct Transport {
  bool tempoValid = false;
  double tempo = 120.0;          // beats per minute
  bool positionValid = false;
  double beatPosition = 0.0;     // in quarter notes from the song's start
  bool playing = false;
};

// One block to render: stereo output (replaced), the events in time order, the transport (null:
// none known).
struct ProcessBlock {
  float* left = nullptr;
  float* right = nullptr;
  int frames = 0;
  const InstrumentEvent* events = nullptr;
  int eventCount = 0;
  const Transport* transport = nullptr;
};

}  // namespace vorna
