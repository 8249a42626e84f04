/*
 * Keeps text in fixed-size, zero-padded buffers and converts it to and from a byte form of
 * constant length and a one-line text form. The derived classes reuse the base transfer and add
 * their own state around it: a mute flag folded into the first character, or an index word written
 * ahead of the text.
 */
#include "patch/text_param.h"

#include <cstring>

#include "patch/byte_cursor.h"

namespace vorna {

// ---- TextParam ------------------------------------------------------------

TextParam::TextParam(int capacity, const char* name, const char* shortName)
    : Param(name, shortName), capacity_(capacity), text_(static_cast<size_t>(capacity) + 1, '\0') {}

void TextParam::setText(const char* text) {
  // Clears the old tail so that saved bytes depend only on the new text. The extra byte at index
  // capacity_ is left alone and stays the terminator. The source must not lie in this buffer, as
  // it is erased before copying.
  std::memset(text_.data(), 0, static_cast<size_t>(capacity_));
  if (text == nullptr) return;
  for (int i = 0; i < capacity_ && text[i] != '\0'; ++i) text_[static_cast<size_t>(i)] = text[i];
}

void TextParam::save(uint8_t*& p) const { putBytes(p, text_.data(), static_cast<size_t>(capacity_)); }

void TextParam::load(const uint8_t*& p) { getBytes(p, text_.data(), static_cast<size_t>(capacity_)); }

void TextParam::writeText(FILE* f) const { std::fprintf(f, "%s\n", text_.data()); }

bool TextParam::readText(FILE* f, int size) {
  char line[1024];
  if (!readLine(f, line)) return false;
  line[std::strcspn(line, "\r\n")] = '\0';
  setText(line);
  return true;
}

// ---- ShapeParam -----------------------------------------------------------

ShapeParam::ShapeParam(const char* name, const char* shortName) : TextParam(64, name, shortName) {
  setText("Off");
}

bool ShapeParam::hasWave() const {
  const char* t = getText();
  return t[0] != '\0' && std::strcmp(t, "Off") != 0;
}

void ShapeParam::save(uint8_t*& p) const {
  if (muted_) {
    // The mark takes one of the 64 bytes, so the record length stays the same and the 64th
    // character is dropped.
    putBytes(p, "*", 1);
    putBytes(p, buffer(), 63);
  } else {
    putBytes(p, buffer(), 64);
  }
}

void ShapeParam::stripMark() {
  char* t = buffer();
  if (t[0] == '*') {
    muted_ = true;
    // The regions overlap, which memmove allows; "*Saw" becomes "Saw".
    std::memmove(t, t + 1, 63);
    t[63] = '\0';
  } else {
    muted_ = false;
  }
}

void ShapeParam::load(const uint8_t*& p) {
  TextParam::load(p);
  stripMark();
}

void ShapeParam::writeText(FILE* f) const { std::fprintf(f, "%s%s\n", muted_ ? "*" : "", getText()); }

bool ShapeParam::readText(FILE* f, int size) {
  if (!TextParam::readText(f, size)) return false;
  stripMark();
  return true;
}

// ---- MaskParam ------------------------------------------------------------

MaskParam::MaskParam(const char* name, const char* shortName, int length, int firstIndex)
    : TextParam(length + 1, name, shortName), firstIndex_(firstIndex) {
  std::memset(buffer(), '1', static_cast<size_t>(length));
}

bool MaskParam::enabled(int hostIndex) const {
  int i = hostIndex - firstIndex_;
  // With length 4 and firstIndex_ 100, index 104 reaches the spare zero byte, which also counts as
  // enabled.
  if (i < 0 || i >= capacity()) return true;
  return buffer()[i] != '0';
}

void MaskParam::setEnabled(int hostIndex, bool on) {
  int i = hostIndex - firstIndex_;
  if (i < 0 || i >= length()) return;
  buffer()[i] = on ? '1' : '0';
}

void MaskParam::save(uint8_t*& p) const {
  putWord(p, static_cast<int32_t>(firstIndex_));
  TextParam::save(p);
}

void MaskParam::load(const uint8_t*& p) {
  // The stored index replaces the constructor's, so loading can move the run.
  firstIndex_ = getInt(p);
  TextParam::load(p);
}

}  // namespace vorna
