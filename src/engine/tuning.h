// Pitch tables: the semitone ratio table, the per-key frequency table built from a program's tuning
// scale, and the reader of ".tun" scale files.
#pragma once

#include <functional>

namespace vorna {

class TuningParam;

constexpr int kKeyCount = 128;

// Ratio table: entry i = 2^((i - 24) / 12) to six significant digits (0.25 at 0, 1 at 24, 4 at 48,
// 383.567 at 127). Coarse transposition, pitch-modulation depth and additive partials read it.
extern const float kRatioTable[kKeyCount];

// Frequency in Hz of every key: base frequency * q^(cents * 0.01), q = 2^(1/12).
void buildTuningTable(const TuningParam& scale, float table[kKeyCount]);

// Receives the failures of readTuningFile: the error number ("Error opening file", "Invalid
// patch/bank format") and the file path as detail.
using TuningErrorReport = std::function<void(int code, const char* detail)>;
constexpr int kTuningFormatError = 4;
constexpr int kTuningOpenError = 7;

// Reads a ".tun" scale file into scale and names the scale after the file. Lines of the section
// that a "[Tuning]" line opens set note cents ("note 5=503.2") and the base frequency
// ("basefreq=16.35"); ";" starts a comment. A file with fewer than 128 notes is extended by
// repeating its steps. When the header is found after a carriage return (carriage-return line
// ends), the section takes integer cents and must give exactly 128 notes.
// Returns false after reporting: a file that cannot be opened leaves the scale unchanged (error 7);
// an integer section without exactly 128 notes resets it to equal temperament (error 4).
bool readTuningFile(const char* path, TuningParam& scale, const TuningErrorReport& report);

}  // namespace vorna
