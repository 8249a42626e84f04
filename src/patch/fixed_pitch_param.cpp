/*
 * Keeps six frequencies in range along with the note derived from each; setFrequency and load both
 * clamp before calling noteOf, so the logarithm there gets a positive number.
 */
#include "patch/fixed_pitch_param.h"

#include <algorithm>
#include <cmath>

#include "patch/byte_cursor.h"

namespace vorna {

namespace {

float clampFrequency(float f) {
  // Tested first because NaN would pass through the min and max below.
  if (std::isnan(f)) return 440.0f;
  return std::min(std::max(f, FixedPitchParam::kMinFrequency), FixedPitchParam::kMaxFrequency);
}

}  // namespace

FixedPitchParam::FixedPitchParam(const char* name, const char* shortName) : Param(name, shortName) {
  for (int k = 0; k < kEntries; ++k) {
    switch_[k] = 0;
    frequency_[k] = 440.0f;
    note_[k] = 69;
  }
}

int FixedPitchParam::noteOf(float f) {
  double x = 12.0 * std::log2(static_cast<double>(f) / 13.75) + 9.0;
  double whole = std::nearbyint(x);
  if (std::fabs(x - whole) < 1e-6) return static_cast<int>(whole);
  // The cast cuts towards zero, not down: 83.2 gives 83 and -3.5 gives -3.
  return static_cast<int>(x);
}

void FixedPitchParam::setFrequency(int k, float f) {
  if (k < 0 || k >= kEntries) return;
  frequency_[k] = clampFrequency(f);
  note_[k] = noteOf(frequency_[k]);
}

void FixedPitchParam::save(uint8_t*& p) const {
  putWords(p, switch_, kEntries);
  putWords(p, frequency_, kEntries);
}

void FixedPitchParam::load(const uint8_t*& p) {
  getWords(p, switch_, kEntries);
  getWords(p, frequency_, kEntries);
  for (int k = 0; k < kEntries; ++k) {
    frequency_[k] = clampFrequency(frequency_[k]);
    note_[k] = noteOf(frequency_[k]);
  }
}

}  // namespace vorna
