// MpeInput: MIDI Polyphonic Expression. Up to two zones (lower: manager channel 1 and members from
// channel 2 up; upper: manager channel 16 and members from channel 15 down), each member channel
// carrying one note's own bend, pressure and timbre (CC 74); the zone's manager channel bends the
// whole zone. The zones come from a setting and from the MPE Configuration Message (RPN 6 on a
// manager channel); bend ranges from RPN 0 (members 48 and managers 2 semitones by default).
// Channels are 0-15 here.
#pragma once

#include <cstdint>

namespace vorna {

class MpeInput {
 public:
  static constexpr int kLowerZone = 0;
  static constexpr int kUpperZone = 1;
  static constexpr float kMemberRange = 48.0f;
  static constexpr float kManagerRange = 2.0f;

  bool enabled() const { return enabled_; }
  // On with the zones' member counts (0 leaves a zone out), or off. Every channel's state restarts.
  void configure(bool on, int lowerMembers, int upperMembers);
  int members(int zone) const { return zones_[zone].members; }

  // The zone whose member the channel is, or -1; the zone the channel manages, or -1.
  int memberZone(int channel) const;
  int managerZone(int channel) const;
  static int managerChannel(int zone) { return zone == kLowerZone ? 0 : 15; }

  // A controller on a channel of a zone. Answers true when MPE takes it (the RPN and NRPN selectors and
  // data entry on any zone channel; CC 74 on a member channel), else the instrument handles it as usual.
  // `zonesChanged` is set when a configuration message changed the zones.
  bool controller(int channel, int number, int value, bool& zonesChanged);
  // A pitch bend (0-16383) on a zone channel: the member's or the zone's bend in semitones.
  void pitchBend(int channel, int value);
  void pressure(int channel, int value) { channels_[channel & 15].pressure = uint8_t(value & 127); }

  float channelBend(int channel) const { return channels_[channel & 15].bend; }
  uint8_t channelPressure(int channel) const { return channels_[channel & 15].pressure; }
  float channelTimbre(int channel) const { return channels_[channel & 15].timbre; }
  float zoneBend(int zone) const { return zones_[zone].managerBend; }
  float memberRange(int zone) const { return zones_[zone].memberRange; }
  float managerRange(int zone) const { return zones_[zone].managerRange; }

 private:
  static constexpr int kNone = 0x3fff;  // no parameter selected, or an NRPN (whose data is ignored)
  struct Zone {
    int members = 0;
    float memberRange = kMemberRange;
    float managerRange = kManagerRange;
    float managerBend = 0.0f;
  };
  struct Channel {
    float bend = 0.0f;  // semitones
    uint8_t pressure = 0;
    float timbre = 0.5f;
    int bendValue = 8192;
    uint8_t selectMsb = 127, selectLsb = 127;
    bool registered = false;  // the selection is an RPN
    uint8_t dataMsb = 0;
  };
  void setZone(int zone, int members);
  void dataEntry(int channel, bool lsb, int value, bool& zonesChanged);
  void rebend(int channel);

  bool enabled_ = false;
  Zone zones_[2];
  Channel channels_[16];
};

}  // namespace vorna
