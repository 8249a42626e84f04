#include "instrument/mpe_input.h"

#include <algorithm>

namespace vorna {

void MpeInput::configure(bool on, int lowerMembers, int upperMembers) {
  enabled_ = on;
  zones_[kLowerZone] = Zone();
  zones_[kUpperZone] = Zone();
  for (Channel& c : channels_) c = Channel();
  if (!on) return;
  setZone(kUpperZone, upperMembers);
  setZone(kLowerZone, lowerMembers);
}

void MpeInput::setZone(int zone, int members) {
  members = std::clamp(members, 0, 15);
  Zone& z = zones_[zone];
  z = Zone();
  z.members = members;
  // The zone just set wins: the other keeps only the channels left between them (a manager and at
  // least one member).
  Zone& other = zones_[1 - zone];
  const int room = 14 - members;
  if (other.members > room) other.members = std::max(room, 0);
  for (int ch = 0; ch < 16; ++ch)
    if (memberZone(ch) == zone || managerZone(ch) == zone) {
      channels_[ch].bendValue = 8192;
      channels_[ch].bend = 0.0f;
    }
}

int MpeInput::memberZone(int channel) const {
  if (!enabled_) return -1;
  const int lower = zones_[kLowerZone].members;
  const int upper = zones_[kUpperZone].members;
  if (lower > 0 && channel >= 1 && channel <= lower) return kLowerZone;
  if (upper > 0 && channel <= 14 && channel >= 15 - upper) return kUpperZone;
  return -1;
}

int MpeInput::managerZone(int channel) const {
  if (!enabled_) return -1;
  if (channel == 0 && zones_[kLowerZone].members > 0) return kLowerZone;
  if (channel == 15 && zones_[kUpperZone].members > 0) return kUpperZone;
  return -1;
}

bool MpeInput::controller(int channel, int number, int value, bool& zonesChanged) {
  channel &= 15;
  value &= 127;
  const bool member = memberZone(channel) >= 0;
  // The configuration message reaches a manager channel whose zone is still off, so every channel
  // that could manage a zone takes the selectors and data entry.
  const bool zoneChannel = enabled_ && (member || channel == 0 || channel == 15);
  if (!zoneChannel) return false;
  Channel& c = channels_[channel];
  switch (number) {
    case 74:
      if (!member) return false;
      c.timbre = float(value) / 127.0f;
      return true;
    case 101:
      c.selectMsb = uint8_t(value);
      c.registered = true;
      return true;
    case 100:
      c.selectLsb = uint8_t(value);
      c.registered = true;
      return true;
    case 99:
    case 98:
      c.registered = false;
      return true;
    case 6:
      dataEntry(channel, false, value, zonesChanged);
      return true;
    case 38:
      dataEntry(channel, true, value, zonesChanged);
      return true;
    default:
      return false;
  }
}

void MpeInput::dataEntry(int channel, bool lsb, int value, bool& zonesChanged) {
  Channel& c = channels_[channel];
  if (!c.registered) return;
  const int selected = c.selectMsb << 7 | c.selectLsb;
  if (selected == kNone) return;
  if (!lsb) c.dataMsb = uint8_t(value);
  if (selected == 0) {
    // Bend range: semitones in the MSB, cents in the LSB. A member channel sets it for every member
    // of its zone.
    const float range = float(c.dataMsb) + (lsb ? float(std::min(value, 99)) / 100.0f : 0.0f);
    const int member = memberZone(channel);
    const int manager = managerZone(channel);
    if (member >= 0) {
      zones_[member].memberRange = range;
      for (int ch = 0; ch < 16; ++ch)
        if (memberZone(ch) == member) rebend(ch);
    } else if (manager >= 0) {
      zones_[manager].managerRange = range;
      rebend(channel);
    }
  } else if (selected == 6 && !lsb && (channel == 0 || channel == 15)) {
    setZone(channel == 0 ? kLowerZone : kUpperZone, value);
    zonesChanged = true;
  }
}

void MpeInput::pitchBend(int channel, int value) {
  channel &= 15;
  channels_[channel].bendValue = std::clamp(value, 0, 16383);
  rebend(channel);
}

void MpeInput::rebend(int channel) {
  Channel& c = channels_[channel];
  const float position = float(c.bendValue - 8192) / 8192.0f;
  const int member = memberZone(channel);
  const int manager = managerZone(channel);
  if (member >= 0)
    c.bend = position * zones_[member].memberRange;
  else if (manager >= 0)
    zones_[manager].managerBend = position * zones_[manager].managerRange;
}

}  // namespace vorna
