// The in-memory wave image an operator plays: a 128-word note map followed by wave tables of 16-bit
// samples, addressed in 32-bit words from the start of the image.
//
//   word j (0..127)    word offset of the table for table index j
//   table word 0       sample count Z; the table has L = Z >> 1 phase units
//   table word 1       loop start in samples; the loop starts at phase unit (word 1 >> 1)
//   table word 2       cycle factor (float): phase units per cycle of the fundamental / 22050
//   table word 3       phase offset (float): start phase as a fraction of the table
//   table word 4 on    Z signed 16-bit little-endian samples
//
// Phase unit i spans samples 2i and 2i + 1; a read at phase q interpolates between them. Sample scale is
// 1/65536, so full scale reads as +-0.5.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "wave images are read in place and assume a little-endian machine"
#endif

namespace vorna {

// One table of a WaveSet, as an operator reads it. Only valid while its WaveSet lives.
struct WaveTable {
  uint32_t sampleCount = 0;
  uint32_t loopStart = 0;
  float cycleFactor = 0.0f;
  float phaseOffset = 0.0f;
  const int16_t* samples = nullptr;

  // L: length in phase units.
  float tableEnd() const { return float(sampleCount >> 1); }
  // Phase units to step back when the phase reaches L.
  float loopLength() const { return float((sampleCount >> 1) - (loopStart >> 1)); }

  // Brings a read position into [0, L): forward by L while negative, back by the loop length at the end.
  float wrapRead(float q) const {
    const float end = tableEnd(), loop = loopLength();
    while (q < 0.0f) q += end;
    while (q >= end) q -= loop;
    return q;
  }
  // Keeps a stored phase below L.
  float wrapPhase(float phase) const {
    const float end = tableEnd(), loop = loopLength();
    while (phase >= end) phase -= loop;
    return phase;
  }
  // Interpolated value at a wrapped position q, in -0.5..0.5. Rounds q - 0.5 half to even (the caller
  // keeps the default rounding mode), so q = 3.0 reads sample 5 and q = 4.0 sample 8.
  float read(float q) const {
    const float i = std::nearbyint(q - 0.5f);
    const float f = q - i;
    const size_t n = size_t(i) * 2;
    const float a = samples[n], b = samples[n + 1];
    return (a + f * (b - a)) * (1.0f / 65536.0f);
  }
};

class WaveSet {
 public:
  static constexpr int kNoteMapWords = 128;
  static constexpr int kHeaderWords = 4;
  // Largest sample count a table may have: keeps every phase exactly representable as a float.
  static constexpr uint32_t kMaxSamples = 1u << 24;

  // Parses and validates an image; answers nothing (and says why in `error`) when a note map offset or
  // table size points outside the image, tables overlap each other or the note map, a table has fewer
  // than two samples, its loop would be empty, or its cycle factor or phase offset is not usable.
  static std::unique_ptr<WaveSet> fromImage(const uint8_t* data, size_t size, std::string* error = nullptr);
  // Same for an image already held in words (byteSize may end inside the last word).
  static std::unique_ptr<WaveSet> fromWords(std::vector<uint32_t> words, size_t byteSize,
                                            std::string* error = nullptr);

  // Table for table index j (held to 0..127).
  const WaveTable& table(int index) const { return tables_[tableOfIndex_[clampIndex(index)]]; }
  uint32_t noteMap(int index) const { return words_[clampIndex(index)]; }
  int tableNumber(int index) const { return tableOfIndex_[clampIndex(index)]; }
  // Distinct tables, in order of their offsets.
  int tableCount() const { return int(tables_.size()); }
  const WaveTable& tableAt(int number) const { return tables_[size_t(number)]; }

  size_t byteSize() const { return byteSize_; }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words_.data()); }

 private:
  WaveSet() = default;
  static int clampIndex(int j) { return j < 0 ? 0 : (j > 127 ? 127 : j); }

  std::vector<uint32_t> words_;
  size_t byteSize_ = 0;
  std::vector<WaveTable> tables_;
  uint8_t tableOfIndex_[kNoteMapWords] = {};
};

}  // namespace vorna
