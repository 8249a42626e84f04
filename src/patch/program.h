// Program: one complete sound (208 host values, a name, 194 typed objects), and
// Bank: the 64 programs the host switches among.
//
// Program byte form: the 25-byte name field, the 208 values (float words), then
// per object a word k and object k's byte form, ended by the word -1. Records
// may come in any order and need not be complete: loading leaves an object
// without a record as it was.
//
// Outside data (chunks, files) is checked with validate before it is loaded:
// validate walks the same layout as load without changing anything and fails on
// truncation, an object index outside 0 to 193 and an object form this program
// cannot hold (an envelope segment count above its capacity). loadChecked does
// both.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "patch/additive_param.h"
#include "patch/envelope.h"
#include "patch/fixed_pitch_param.h"
#include "patch/int_param.h"
#include "patch/object_index.h"
#include "patch/param.h"
#include "patch/param_table.h"
#include "patch/text_param.h"
#include "patch/tuning_param.h"

namespace vorna {

enum class ObjectKind {
  kLoopEnvelope,
  kEnvelope,
  kShape,
  kInt,
  kOperatorSet,
  kUserAssign,
  kTuning,
  kText,
  kAdditive,
  kFixedPitch,
  kMask,
};

// The class of object k (0 to 193) in every program.
ObjectKind objectKind(int k);

class Program {
 public:
  static constexpr int kNameSize = 25;     // at most 24 characters and a zero
  static constexpr int kFixedSize = 1637;  // name, values, 194 index words, terminator
  // Room for the byte form of any one object (assign copies through it).
  // Above the largest object: a loop envelope of 128 segments takes 4120 bytes.
  static constexpr int kMaxObjectBytes = 8192;

  // "Default" and 17 blanks, every value at its defaultValue, fresh objects.
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  float value(int i) const { return values_[i]; }
  const float* values() const { return values_; }
  // Stores a value without running its apply; indices outside 0 to 207 are ignored.
  void setValue(int i, float v) {
    if (i >= 0 && i < kNumParams) values_[i] = v;
  }

  const char* name() const { return name_; }
  // At most 24 characters and a zero; the bytes after the zero stay as they were.
  void setName(const char* text);
  // The raw 25-byte name field (the byte form carries it as it is).
  char* nameField() { return name_; }
  const char* nameField() const { return name_; }

  Param& object(int k) { return *objects_[static_cast<size_t>(k)]; }
  const Param& object(int k) const { return *objects_[static_cast<size_t>(k)]; }
  // Object k as its class (see objectKind and obj); T must be its class or a base.
  template <class T>
  T& objectAs(int k) {
    assert(dynamic_cast<T*>(&object(k)) != nullptr);
    return static_cast<T&>(object(k));
  }
  template <class T>
  const T& objectAs(int k) const {
    assert(dynamic_cast<const T*>(&object(k)) != nullptr);
    return static_cast<const T&>(object(k));
  }

  int dataSize() const;
  int storedSize() const;
  void save(uint8_t*& p) const;
  // Trusts its input (see validate). Stops at the terminator, after 194 records
  // (then reads the terminator word), or at an index outside 0 to 193.
  void load(const uint8_t*& p);
  // Whether data holds a complete program byte form this program can load;
  // consumed is then the byte count load would read. Changes nothing.
  bool validate(const uint8_t* data, size_t size, size_t& consumed) const;
  // validate, then load; false leaves the program unchanged.
  bool loadChecked(const uint8_t* data, size_t size, size_t& consumed);

  // Copies other through its byte form, one object at a time, without allocating; copying a program
  // into itself does nothing.
  Program& assign(const Program& other);
  // Copies object k (0 to 193) of other the same way.
  void assignObject(const Program& other, int k);
  // Exchanges the whole content (name, values, objects) with other in constant time; both keep
  // their identity, so references to the programs stay valid.
  void swapContents(Program& other);

 private:
  float values_[kNumParams];
  char name_[kNameSize];
  std::vector<std::unique_ptr<Param>> objects_;
};

// Fix-up of a program written by an older data version (values set without
// apply): 1 and 2 clear the random pitch depths (196-201) and set the bend range
// (194) to 0.02; 3 sets the bend range; 4 to 6 set "FM Scaling" (193) to 1.
// Other versions leave the program as it is.
void upgradeProgram(Program& program, int version);

class Bank {
 public:
  static constexpr int kPrograms = kNumPrograms;

  // 64 default programs named "program 00" to "program 63"; only the first 11
  // bytes of each name field are rewritten, the rest keep the default blanks.
  Bank();
  ~Bank();

  Program& program(int i) { return *programs_[static_cast<size_t>(i)]; }
  const Program& program(int i) const { return *programs_[static_cast<size_t>(i)]; }
  // Indices outside 0 to 63 are ignored by these two.
  void renameProgram(int i, const char* text);
  // Program i becomes a new default program, named "Default" and 17 blanks.
  void resetProgram(int i);

  int dataSize() const;
  int storedSize() const;
  void save(uint8_t*& p) const;
  void load(const uint8_t*& p);
  // The 64 program byte forms one after another; see Program::validate.
  bool validate(const uint8_t* data, size_t size, size_t& consumed) const;
  bool loadChecked(const uint8_t* data, size_t size, size_t& consumed);
  // Program by program, see Program::swapContents: a bank prepared elsewhere comes in with a few
  // pointer swaps.
  void swapContents(Bank& other);

 private:
  std::vector<std::unique_ptr<Program>> programs_;
};

}  // namespace vorna
