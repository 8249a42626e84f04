#include "midi_input.h"

namespace vorna {

bool toVstMidiEvent(const uint8_t* bytes, size_t size, int frame, vst::VstMidiEvent& event) {
  if (!bytes || size == 0) return false;
  const uint8_t status = bytes[0];
  if (status < 0x80 || status >= 0xf0) return false;
  const size_t length = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2 : 3;
  if (size < length) return false;
  for (size_t i = 1; i < length; ++i)
    if (bytes[i] & 0x80) return false;  // a data byte cannot be a status byte
  event = vst::VstMidiEvent{};
  event.type = vst::kVstMidiType;
  event.byteSize = (vst::VstInt32)sizeof(vst::VstMidiEvent);
  event.deltaFrames = frame;
  event.flags = vst::kVstMidiEventIsRealtime;
  for (size_t i = 0; i < length; ++i) event.midiData[i] = (char)bytes[i];
  return true;
}

}  // namespace vorna
