#include "engine/wave_set.h"

#include <algorithm>
#include <cstring>

namespace vorna {

namespace {

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

float wordAsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

}  // namespace

std::unique_ptr<WaveSet> WaveSet::fromImage(const uint8_t* data, size_t size, std::string* error) {
  std::vector<uint32_t> words((size + 3) / 4, 0u);
  if (size) std::memcpy(words.data(), data, size);
  return fromWords(std::move(words), size, error);
}

std::unique_ptr<WaveSet> WaveSet::fromWords(std::vector<uint32_t> words, size_t byteSize,
                                            std::string* error) {
  if (byteSize > words.size() * 4 || byteSize < size_t(kNoteMapWords + kHeaderWords) * 4) {
    fail(error, "image too small for a note map and a table");
    return nullptr;
  }
  std::unique_ptr<WaveSet> set(new WaveSet());
  set->byteSize_ = byteSize;
  set->words_ = std::move(words);
  const std::vector<uint32_t>& w = set->words_;

  std::vector<uint32_t> offsets(w.begin(), w.begin() + kNoteMapWords);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

  uint64_t previousEnd = uint64_t(kNoteMapWords) * 4;  // bytes
  for (uint32_t offset : offsets) {
    const uint64_t start = uint64_t(offset) * 4;
    if (start < previousEnd) {
      fail(error, "table at word " + std::to_string(offset) + " overlaps the note map or another table");
      return nullptr;
    }
    if (start + kHeaderWords * 4 > byteSize) {
      fail(error, "table header at word " + std::to_string(offset) + " lies outside the image");
      return nullptr;
    }
    WaveTable t;
    t.sampleCount = w[offset];
    t.loopStart = w[offset + 1];
    t.cycleFactor = wordAsFloat(w[offset + 2]);
    t.phaseOffset = wordAsFloat(w[offset + 3]);
    const uint64_t end = start + kHeaderWords * 4 + uint64_t(t.sampleCount) * 2;
    if (t.sampleCount < 2 || t.sampleCount > kMaxSamples) {
      fail(error, "table at word " + std::to_string(offset) + " has an unusable sample count");
      return nullptr;
    }
    if (end > byteSize) {
      fail(error, "samples of the table at word " + std::to_string(offset) + " run past the image");
      return nullptr;
    }
    if ((t.loopStart >> 1) >= (t.sampleCount >> 1)) {
      fail(error, "loop of the table at word " + std::to_string(offset) + " is empty");
      return nullptr;
    }
    // An operator derives its phase step and FM scale from the cycle factor and its start phase from
    // the offset; neither may be infinite, NaN or absurd, or the phase wrap would never end.
    if (!std::isfinite(t.cycleFactor) || t.cycleFactor <= 0.0f ||
        t.cycleFactor * 22050.0f > float(kMaxSamples)) {
      fail(error, "table at word " + std::to_string(offset) + " has an unusable cycle factor");
      return nullptr;
    }
    if (!std::isfinite(t.phaseOffset) || std::fabs(t.phaseOffset) > 1.0f) {
      fail(error, "table at word " + std::to_string(offset) + " has an unusable phase offset");
      return nullptr;
    }
    t.samples = reinterpret_cast<const int16_t*>(w.data() + offset + kHeaderWords);
    set->tables_.push_back(t);
    previousEnd = end;
  }
  for (int j = 0; j < kNoteMapWords; ++j) {
    const size_t number =
        size_t(std::lower_bound(offsets.begin(), offsets.end(), w[size_t(j)]) - offsets.begin());
    set->tableOfIndex_[j] = uint8_t(number);
  }
  return set;
}

}  // namespace vorna
