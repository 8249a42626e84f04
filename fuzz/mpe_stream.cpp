// MIDI streams with MPE on: configuration messages, RPNs and NRPNs, bends, pressure and notes on any
// channel, through MpeInput alone and through an instance, as the audio thread takes them.
#include <cmath>

#include "fuzz_plugin.h"
#include "instrument/mpe_input.h"

using namespace vorna;

namespace {

// The zones never share a channel, and every bend is finite and within its range.
void checkZones(const MpeInput& mpe) {
  const int lower = mpe.members(MpeInput::kLowerZone), upper = mpe.members(MpeInput::kUpperZone);
  FUZZ_CHECK(lower >= 0 && lower <= 15 && upper >= 0 && upper <= 15);
  for (int ch = 0; ch < 16; ++ch) {
    const int member = mpe.memberZone(ch);
    FUZZ_CHECK(member == -1 || mpe.managerZone(ch) == -1 || mpe.members(1 - member) == 0);
    if (member >= 0) {
      FUZZ_CHECK(ch != MpeInput::managerChannel(member));
      FUZZ_CHECK(std::isfinite(mpe.channelBend(ch)) && std::fabs(mpe.channelBend(ch)) <= mpe.memberRange(member));
    }
  }
  for (int zone : {MpeInput::kLowerZone, MpeInput::kUpperZone}) {
    FUZZ_CHECK(mpe.memberRange(zone) >= 0.0f && mpe.memberRange(zone) <= 128.0f);
    FUZZ_CHECK(std::isfinite(mpe.zoneBend(zone)) && std::fabs(mpe.zoneBend(zone)) <= mpe.managerRange(zone));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First two bytes: the zones' member counts from the setting.
  MpeInput mpe;
  mpe.configure(true, data[0] & 15, data[1] & 15);
  checkZones(mpe);

  static std::vector<InstrumentEvent> events;
  events.clear();
  for (size_t i = 2; i + 3 <= size && events.size() < 512; i += 3) {
    const uint8_t bytes[3] = {uint8_t(data[i] | 0x80), uint8_t(data[i + 1] & 0x7F), uint8_t(data[i + 2] & 0x7F)};
    const int channel = bytes[0] & 15;
    bool changed = false;
    switch (bytes[0] & 0xF0) {
      case 0xB0:
        mpe.controller(channel, bytes[1], bytes[2], changed);
        break;
      case 0xE0:
        mpe.pitchBend(channel, bytes[1] | bytes[2] << 7);
        break;
      case 0xD0:
        mpe.pressure(channel, bytes[1]);
        break;
      default:
        break;
    }
    checkZones(mpe);
    InstrumentEvent e;
    if (InstrumentEvent::fromMidi(bytes, int(events.size() / 4), e) && e.type != InstrumentEvent::Type::kProgramChange)
      events.push_back(e);
  }

  // The same stream through an instance with MPE on: its voices stay whole.
  fuzz::FuzzPlugin& plugin = fuzz::plugin();
  plugin.setMpe(true);
  static float left[256], right[256];
  ProcessBlock block;
  block.left = left;
  block.right = right;
  block.frames = 256;
  block.events = events.data();
  block.eventCount = int(events.size());
  plugin.process(block);
  checkZones(plugin.mpeInput());
  FUZZ_CHECK(plugin.voicePool() == nullptr || plugin.voicePool()->consistent());
  plugin.releaseAllVoices();
  return 0;
}
