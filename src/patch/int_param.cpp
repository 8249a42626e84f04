/*
 * Moves plain 32-bit words to and from the byte form, taking loaded values as they are, and
 * maintains the three-slot source list.
 */
#include "patch/int_param.h"

#include "patch/byte_cursor.h"

namespace vorna {

void IntParam::save(uint8_t*& p) const { putWord(p, value_); }
void IntParam::load(const uint8_t*& p) { getWord(p, value_); }

OperatorSetParam::OperatorSetParam(const char* name, const char* shortName)
    : Param(name, shortName), slots_{0, -1, -1} {}

// Adding 3 to (0, -1, -1) gives (0, 3, -1); adding 2 to the full (0, 3, 5) gives (2, 0, 3).
void OperatorSetParam::add(int op) {
  for (int32_t& s : slots_) {
    if (s == -1) {
      s = op;
      return;
    }
  }
  slots_[2] = slots_[1];
  slots_[1] = slots_[0];
  slots_[0] = op;
}

void OperatorSetParam::remove(int op) {
  for (int32_t& s : slots_) {
    if (s == op) {
      // The other slots stay put, so the gap is what the next add may fill, and a duplicate needs
      // a second call.
      s = -1;
      return;
    }
  }
}

void OperatorSetParam::save(uint8_t*& p) const { putWords(p, slots_, kSlots); }
void OperatorSetParam::load(const uint8_t*& p) { getWords(p, slots_, kSlots); }

UserAssignParam::UserAssignParam(const char* name, const char* shortName) : Param(name, shortName) {
  for (int k = 0; k < kEntries; ++k) {
    target_[k] = -1;
    from_[k] = 0.0f;
    to_[k] = 1.0f;
  }
}

void UserAssignParam::save(uint8_t*& p) const {
  putWords(p, target_, kEntries);
  putWords(p, from_, kEntries);
  putWords(p, to_, kEntries);
}

void UserAssignParam::load(const uint8_t*& p) {
  getWords(p, target_, kEntries);
  getWords(p, from_, kEntries);
  getWords(p, to_, kEntries);
}

}  // namespace vorna
