// Param: base of the typed objects of a program (envelopes, wave names,
// tuning, masks, selections...). Each object has a big-endian byte form, used
// by chunks and for copying, and a text form, used by the patch text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vorna {

class Param {
 public:
  // name and shortName point to constant texts that are not owned.
  Param(const char* name, const char* shortName) : name_(name), shortName_(shortName) {}
  virtual ~Param() = default;

  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  const char* name() const { return name_; }
  const char* shortName() const { return shortName_; }
  // Position 0 to 193 in the program; set once by the program after construction.
  int objectIndex() const { return objectIndex_; }
  void setObjectIndex(int k) { objectIndex_ = k; }

  // Exact byte count of the byte form of the current content.
  virtual int dataSize() const { return 0; }
  // A byte count large enough for the byte form of any content this object can hold.
  virtual int storedSize() const { return dataSize(); }
  // Write / read the byte form. load trusts its input: a caller with outside
  // data checks it with validate first.
  virtual void save(uint8_t*& p) const {}
  virtual void load(const uint8_t*& p) {}

  // How many bytes load would read from data, or -1 when the size bytes there
  // do not hold a byte form this object accepts (too short, a segment count
  // above the capacity...). Looks at the data only; the object is not changed.
  // Base: the fixed dataSize of the kind.
  virtual int validate(const uint8_t* data, size_t size) const;

  // Text form. Base: a hex dump of the byte form, " %02X" per byte, a line end
  // after every 32nd byte and one after the last.
  virtual void writeText(FILE* f) const;
  // Reads the text form; size is the byte count of the byte form as the file
  // states it. Base: reads a hex dump of size bytes (the same lines the writer
  // produces) and loads it. Returns false, leaving the object unchanged, when
  // the input ends early, an item is not a hex byte, or the bytes do not
  // validate; a dump with a missing item still consumes its expected lines so
  // the reader stays in step with the file. Sizes below 0 or above
  // kMaxTextSize are refused without reading.
  virtual bool readText(FILE* f, int size);

  // Copies the content of an object of the same kind through its byte form.
  // Content that this object cannot hold (an envelope with more segments than
  // this one's capacity) leaves it unchanged.
  Param& assign(const Param& other);
  void copyFrom(const Param& other);

  static constexpr int kMaxTextSize = 1 << 20;

 protected:
  // One line of at most 1023 characters, as the text forms read them; false at
  // the end of the file.
  static bool readLine(FILE* f, char (&line)[1024]);

 private:
  const char* name_;
  const char* shortName_;
  int objectIndex_ = 0;
};

// Writes a hex dump of n bytes (the base text form).
void writeHexDump(FILE* f, const uint8_t* data, int n);
// Reads a hex dump of n bytes into out; false when the input ends early or an
// item does not parse (the expected lines are consumed regardless).
bool readHexDump(FILE* f, uint8_t* out, int n);

}  // namespace vorna
