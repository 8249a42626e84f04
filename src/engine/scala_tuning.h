// Scala scales (".scl") and keyboard mappings (".kbm"), turned into the same tuning scale a ".tun"
// file gives: a name, the frequency of note 0 and 128 cent values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/tuning.h"

namespace vorna {

class TuningParam;

// A ".scl" scale: its description and the cents of degrees 1 to n; the last is the period.
struct ScalaScale {
  std::string description;
  std::vector<double> pitches;

  // Cents of any degree above degree 0 (negative degrees lie below it), repeating by the period.
  double degreeCents(long long degree) const;
};

// A ".kbm" keyboard mapping. degrees holds the entries given (kUnmapped for "x"); entries beyond
// them up to size are unmapped. Size 0 maps every key in order.
struct KeyboardMapping {
  static constexpr int kUnmapped = -2147483647 - 1;
  // Middle C of equal temperament (440 Hz * 2^(-9/12)), about 261.6256 Hz.
  static const double kMiddleC;

  int size = 0;
  int firstKey = 0;
  int lastKey = 127;
  int middleKey = 60;
  int referenceKey = 60;
  double referenceFrequency = kMiddleC;
  int octaveDegree = 0;  // 0: the scale's period
  std::vector<int> degrees;
};

// "Error reading file": a file that opened but could not be read.
constexpr int kTuningReadError = 8;

// Longest line either reader takes, without its line end.
constexpr size_t kScalaMaxLine = 511;

// Parse the text of a file; false when it is malformed (the output is then unspecified).
bool parseScala(std::string_view text, ScalaScale& scale);
bool parseKeyboardMapping(std::string_view text, KeyboardMapping& mapping);

// The tuning of every key. Unmapped keys (an "x", beyond the mapping, or outside the first and last
// key) sound like the nearest mapped key below, or above when none is below. False, with the
// tuning unchanged, when no key is mapped or a frequency is not a finite positive number.
// The name is the scale's description, or fallbackName when that is empty.
bool scalaToTuning(const ScalaScale& scale, const KeyboardMapping& mapping, const char* fallbackName,
                   TuningParam& tuning);

// Reads a ".scl" file into the tuning, with the ".kbm" file of the same base name in the same folder
// when there is one (otherwise the default mapping). The scale read is kept in loaded when given.
// Failures are reported with the path of the failing file ("Error opening file", "Invalid
// patch/bank format") and leave the tuning unchanged.
bool readScalaFile(const char* path, TuningParam& tuning, const TuningErrorReport& report,
                   ScalaScale* loaded = nullptr);
// Reads a ".kbm" file and applies it to the scale. Failures as readScalaFile.
bool readKeyboardMappingFile(const char* path, const ScalaScale& scale, const char* fallbackName,
                             TuningParam& tuning, const TuningErrorReport& report);

// The ".kbm" path beside a ".scl" path: the same base name with the extension "kbm" (or "KBM" when
// the scale's extension is upper case).
std::string companionMappingPath(const std::string& sclPath);

}  // namespace vorna
