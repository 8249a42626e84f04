// Text objects: plain text fields, an operator's wave name (ShapeParam) and the
// per-parameter enable masks (MaskParam).
#pragma once

#include <vector>

#include "patch/param.h"

namespace vorna {

// Text of capacity C characters. The buffer has C + 1 bytes, so the text is
// always terminated. Byte form: the C bytes of the buffer. Text form: one line.
class TextParam : public Param {
 public:
  TextParam(int capacity, const char* name, const char* shortName);

  int capacity() const { return capacity_; }
  // All C bytes cleared, then at most C characters of text copied.
  virtual void setText(const char* text);
  virtual const char* getText() const { return text_.data(); }

  int dataSize() const override { return capacity_; }
  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;
  void writeText(FILE* f) const override;
  // One line (at most 1023 characters), cut at its first line end; size is not
  // used. False at the end of the file, leaving the text unchanged.
  bool readText(FILE* f, int size) override;

 protected:
  char* buffer() { return text_.data(); }
  const char* buffer() const { return text_.data(); }

 private:
  int capacity_;
  std::vector<char> text_;
};

// Name of the wave an operator plays and its muted mark. The muted mark
// travels as a leading "*" in both the byte and the text form: a muted name
// keeps at most 63 characters through the byte form.
class ShapeParam : public TextParam {
 public:
  ShapeParam(const char* name, const char* shortName);

  void setMuted(bool muted) { muted_ = muted; }
  bool isMuted() const { return muted_; }
  // True when the text is neither empty nor "Off".
  bool hasWave() const;

  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;
  void writeText(FILE* f) const override;
  bool readText(FILE* f, int size) override;

 private:
  // A leading "*" becomes the muted mark; otherwise the mark is cleared.
  void stripMark();

  bool muted_ = false;
};

// One character per host parameter of a run starting at firstIndex: "0"
// disables that parameter's engine effect, anything else enables it.
// Byte form: firstIndex (word), then the text buffer. Text form: the text.
class MaskParam : public TextParam {
 public:
  MaskParam(const char* name, const char* shortName, int length, int firstIndex);

  int firstIndex() const { return firstIndex_; }
  int length() const { return capacity() - 1; }
  // Whether host parameter hostIndex is enabled; parameters outside the run are.
  bool enabled(int hostIndex) const;
  // Sets the character of hostIndex to "1" or "0"; outside the run nothing happens.
  void setEnabled(int hostIndex, bool on);

  int dataSize() const override { return 4 + capacity(); }
  void save(uint8_t*& p) const override;
  void load(const uint8_t*& p) override;

 private:
  int firstIndex_;
};

}  // namespace vorna
