// Word-valued objects: a single integer, the AM source selections and the user
// control assignments. Their text form is the hex dump of the byte form.
#pragma once

#include "patch/param.h"

namespace vorna {

// One signed 32-bit value (filter modes, effect types). Byte form: the value.
class IntParam : public Param {
 public:
  IntParam(const char* name, const char* shortName, int value = 0) : Param(name, shortName), value_(value) {}

  int value() const { return value_; }
  void setValue(int v) { value_ = v; }

  int dataSize() const override { return 4; }
  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;

 private:
  int32_t value_;
};

// Three source slots of an AM unit: 0 to 5 operators, 6 and 7 the outputs of
// AM units 1 and 2, -1 an empty slot. Constructed as (0, -1, -1).
// Byte form: the three slots.
class OperatorSetParam : public Param {
 public:
  static constexpr int kSlots = 3;

  OperatorSetParam(const char* name, const char* shortName);

  int slot(int k) const { return slots_[k]; }
  void setSlot(int k, int source) {
    if (k >= 0 && k < kSlots) slots_[k] = source;
  }
  // Fills the first empty slot; with none empty, op goes in front and the last
  // slot drops out. A source already present is added again.
  void add(int op);
  // Empties the first slot holding op.
  void remove(int op);

  int dataSize() const override { return 4 * kSlots; }
  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;

 private:
  int32_t slots_[kSlots];
};

// Six user controls, each driving one host parameter (target, -1 for none)
// over the range from..to. Byte form: six targets, six from values, six to values.
class UserAssignParam : public Param {
 public:
  static constexpr int kEntries = 6;

  UserAssignParam(const char* name, const char* shortName);

  int target(int k) const { return target_[k]; }
  float from(int k) const { return from_[k]; }
  float to(int k) const { return to_[k]; }
  void setTarget(int k, int hostIndex) {
    if (k >= 0 && k < kEntries) target_[k] = hostIndex;
  }
  void setFrom(int k, float v) {
    if (k >= 0 && k < kEntries) from_[k] = v;
  }
  void setTo(int k, float v) {
    if (k >= 0 && k < kEntries) to_[k] = v;
  }
  // The value the target takes when user control k stands at v: from + (to - from) v.
  float targetValue(int k, float v) const { return from_[k] + (to_[k] - from_[k]) * v; }

  int dataSize() const override { return 12 * kEntries; }
  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;

 private:
  int32_t target_[kEntries];
  float from_[kEntries];
  float to_[kEntries];
};

}  // namespace vorna
