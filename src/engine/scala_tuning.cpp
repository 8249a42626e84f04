/*
 * Turns Scala scale text, with an optional keyboard mapping, into the per-key cents of a
 * TuningParam. The parsers fill a ScalaScale and a KeyboardMapping; scalaToTuning combines them,
 * shifts the result to the reference frequency and checks the resulting table. The file readers
 * add opening, error reports and the search for a companion mapping. The caller's tuning is
 * written only after every check has passed, so a failed load leaves it as it was.
 */
#include "engine/scala_tuning.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "patch/tuning_param.h"

namespace vorna {

// Nine equal semitones below 440 Hz, about 261.63 Hz.
const double KeyboardMapping::kMiddleC = 440.0 * std::pow(2.0, -9.0 / 12.0);

namespace {

// Rounds towards minus infinity where plain division rounds towards zero: -1 by 12 gives -1, not
// 0. Keys and degrees below the origin thus fall in the period below, with a remainder from 0 to b
// - 1. b must not be zero.
long long floorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Calls line(text) for every line, split at "\n", "\r\n" or "\r"; false as soon as a line is longer
// than kScalaMaxLine or line answers false.
// A UTF-8 byte-order mark before the first line is skipped.
template <typename F>
bool forEachLine(std::string_view text, F&& line) {
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end - start > kScalaMaxLine) return false;
    if (!line(text.substr(start, end - start))) return false;
    start = end;
    // Taking the carriage return first makes "\r\n" one break. An extra empty line would matter,
    // because the scale's description line may be empty.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return true;
}

// A whole number at the start of s (after blanks), text after it ignored.
bool leadingInt(std::string_view s, int& value) {
  s = trim(s);
  const char* p = s.data();
  const char* end = p + s.size();
  // from_chars accepts a minus sign but not a plus, so the plus is skipped here.
  if (p < end && *p == '+') ++p;
  const auto r = std::from_chars(p, end, value);
  return r.ec == std::errc();
}

// A finite number at the start of s (after blanks), text after it ignored.
bool leadingDouble(std::string_view s, double& value) {
  s = trim(s);
  const char* p = s.data();
  const char* end = p + s.size();
  if (p < end && *p == '+') ++p;
  const auto r = std::from_chars(p, end, value);
  return r.ec == std::errc() && std::isfinite(value);
}

// Digits as a number (exact up to 2^53, rounded beyond, infinite when absurdly long).
bool digits(const char*& p, const char* end, double& value) {
  const char* start = p;
  value = 0.0;
  while (p < end && *p >= '0' && *p <= '9') value = value * 10.0 + (*p++ - '0');
  return p != start;
}

// One pitch line: cents when its first word holds a ".", otherwise a ratio n/d or a whole number n.
bool pitchCents(std::string_view line, double& cents) {
  line = trim(line);
  const char* p = line.data();
  const char* end = p + line.size();
  const char* q = p;
  while (q < end && !isSpace(*q)) ++q;
  // Looks for the dot in the first word only: "701.955 cents" is a cents value, while "3/2 (1.5)"
  // is still a ratio.
  if (std::memchr(p, '.', static_cast<size_t>(q - p))) return leadingDouble(line, cents);
  double num = 0.0, den = 1.0;
  if (!digits(p, end, num)) return false;  // no number, or a sign: ratios are positive
  if (p < end && *p == '/') {
    ++p;
    if (!digits(p, end, den)) return false;
  }
  if (!(num > 0.0) || !(den > 0.0) || !std::isfinite(num) || !std::isfinite(den)) return false;
  // 3/2 gives about 701.955 cents and 2 gives 1200.
  cents = 1200.0 * std::log2(num / den);
  return std::isfinite(cents);
}

bool readText(const char* path, std::string& text, const TuningErrorReport& report) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    if (report) report(kTuningOpenError, path);
    return false;
  }
  text.clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  // fread returns 0 both at the end of the file and on an error, so only this test tells a
  // complete text from a partial one.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed && report) report(kTuningReadError, path);
  return !failed;
}

bool fileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The file name without folders and without its last extension.
std::string baseName(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// At most capacity bytes, never ending inside a UTF-8 sequence.
std::string cutName(std::string_view text, size_t capacity) {
  // text[n] is the first byte dropped. If it continues a character, the cut moves back to that
  // character's lead byte: "abcé" has five bytes, and a capacity of 4 gives "abc".
  if (text.size() <= capacity) return std::string(text);
  size_t n = capacity;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

}  // namespace

// The list holds degrees 1 to n, the last being the period; degree 0 is implied at 0 cents. With
// twelve equal steps ending at 1200, degree 13 gives 1200 + 100, and degree -1 gives period -1,
// step 11, so -1200 + 1100 = -100. An empty scale answers 0 for every degree.
double ScalaScale::degreeCents(long long degree) const {
  const long long n = static_cast<long long>(pitches.size());
  if (n == 0) return 0.0;
  const long long period = floorDiv(degree, n);
  const long long step = degree - period * n;
  return static_cast<double>(period) * pitches.back() + (step == 0 ? 0.0 : pitches[static_cast<size_t>(step - 1)]);
}

// Clears the scale before reading, so after a false return it may hold only part of the text.
bool parseScala(std::string_view text, ScalaScale& scale) {
  enum { kDescription, kCount, kPitches, kDone } state = kDescription;
  long long count = 0;
  scale.description.clear();
  scale.pitches.clear();
  const bool lines = forEachLine(text, [&](std::string_view line) {
    // A comment needs its "!" in the first column. Once the announced number of pitches is in,
    // further lines are ignored.
    if (state == kDone || (!line.empty() && line.front() == '!')) return true;
    if (state == kDescription) {
      // The first line that is not a comment is the description even when blank, so this case must
      // come before the blank-line test.
      scale.description.assign(trim(line));
      state = kCount;
      return true;
    }
    if (trim(line).empty()) return true;
    if (state == kCount) {
      int n = 0;
      if (!leadingInt(line, n) || n < 0) return false;
      count = n;
      state = count == 0 ? kDone : kPitches;
      return true;
    }
    double cents = 0.0;
    if (!pitchCents(line, cents)) return false;
    scale.pitches.push_back(cents);
    if (static_cast<long long>(scale.pitches.size()) == count) state = kDone;
    return true;
  });
  // A text that ends before its count of pitches is reached fails here.
  return lines && state == kDone;
}

bool parseKeyboardMapping(std::string_view text, KeyboardMapping& mapping) {
  int header[7] = {};
  int fields = 0;
  double frequency = 0.0;
  mapping.degrees.clear();
  const bool lines = forEachLine(text, [&](std::string_view line) {
    if ((!line.empty() && line.front() == '!') || trim(line).empty()) return true;
    if (fields < 7) {
      // The header lines come in a fixed order, and the sixth (index 5) is the reference
      // frequency, the only one that may have a fraction. header[5] therefore stays unused.
      const bool ok = fields == 5 ? leadingDouble(line, frequency) : leadingInt(line, header[fields]);
      ++fields;
      return ok;
    }
    if (static_cast<long long>(mapping.degrees.size()) >= header[0]) return false;  // longer than its size
    const std::string_view entry = trim(line);
    int degree = 0;
    if (entry.front() == 'x' || entry.front() == 'X') {
      // The entry has at least one character, since blank lines were skipped above. A number equal
      // to the marker is refused below, so only "x" can mean an unmapped key.
      degree = KeyboardMapping::kUnmapped;
    } else if (!leadingInt(entry, degree) || degree == KeyboardMapping::kUnmapped) {
      return false;
    }
    mapping.degrees.push_back(degree);
    return true;
  });
  // Fewer entries than the size are accepted; scalaToTuning treats the absent ones as unmapped.
  if (!lines || fields < 7) return false;
  mapping.size = header[0];
  mapping.firstKey = header[1];
  mapping.lastKey = header[2];
  mapping.middleKey = header[3];
  mapping.referenceKey = header[4];
  mapping.referenceFrequency = frequency;
  mapping.octaveDegree = header[6];
  auto isKey = [](int k) { return k >= 0 && k < kKeyCount; };
  // A first key above the last key passes this check, but then no key is mapped and scalaToTuning
  // answers false.
  return mapping.size >= 0 && isKey(mapping.firstKey) && isKey(mapping.lastKey) && isKey(mapping.middleKey) &&
         isKey(mapping.referenceKey) && frequency > 0.0 && mapping.octaveDegree >= 0;
}

bool scalaToTuning(const ScalaScale& scale, const KeyboardMapping& mapping, const char* fallbackName,
                   TuningParam& tuning) {
  // Zero stands for the whole scale, so the pattern then repeats at the scale's own period.
  const long long octaveDegree =
      mapping.octaveDegree == 0 ? static_cast<long long>(scale.pitches.size()) : mapping.octaveDegree;
  const double octave = scale.degreeCents(octaveDegree);
  // Cents of a key above the middle key's degree 0, as the mapping pattern gives them.
  auto pattern = [&](int key, double& cents) {
    const long long i = key - mapping.middleKey;
    // Size 0 is the linear mapping: each key up or down is one scale degree.
    if (mapping.size == 0) {
      cents = scale.degreeCents(i);
      return true;
    }
    // With size 7 and middle key 60, key 59 has i = -1, so repeat is -1 and j is 6: the last entry
    // of the pattern, one octave lower.
    const long long repeat = floorDiv(i, mapping.size);
    const long long j = i - repeat * mapping.size;
    if (j >= static_cast<long long>(mapping.degrees.size())) return false;
    const int degree = mapping.degrees[static_cast<size_t>(j)];
    if (degree == KeyboardMapping::kUnmapped) return false;
    cents = scale.degreeCents(degree) + static_cast<double>(repeat) * octave;
    return true;
  };

  double cents[kKeyCount];
  bool mapped[kKeyCount];
  int firstMapped = -1;
  for (int k = 0; k < kKeyCount; ++k) {
    // cents[k] stays unset for an unmapped key, and the next loop must fill it before it is read.
    mapped[k] = k >= mapping.firstKey && k <= mapping.lastKey && pattern(k, cents[k]);
    if (mapped[k] && firstMapped < 0) firstMapped = k;
  }
  if (firstMapped < 0) return false;
  for (int k = 0; k < kKeyCount; ++k) {
    // Rising order matters: an unmapped key copies the one below, which may itself have just been
    // filled. Keys below the first mapped one take its pitch.
    if (!mapped[k]) cents[k] = k < firstMapped ? cents[firstMapped] : cents[k - 1];
  }
  double reference = 0.0;
  // The pattern ignores the first and last key limits, so a reference key outside them still gets
  // its proper pitch. If it has no entry, the filled-in value serves.
  if (!pattern(mapping.referenceKey, reference)) reference = cents[mapping.referenceKey];

  TuningParam result("Tuning Scale", "Tuning");
  result.setBaseFrequency(TuningParam::kEqualBase);
  // The reference key itself ends up at exactly this many cents, the distance from kEqualBase to
  // the wanted frequency. For a reference of twice the base that is 1200.
  const double shift = 1200.0 * std::log2(mapping.referenceFrequency / static_cast<double>(TuningParam::kEqualBase));
  for (int k = 0; k < kKeyCount; ++k) {
    const double c = cents[k] - reference + shift;
    if (!(std::fabs(c) < 1e30)) return false;  // also not a number
    result.setCents(k, static_cast<float>(c));
  }
  float table[kKeyCount];
  // Finite cents can still overflow to infinity or vanish to zero as frequencies, so the finished
  // table is tested as well.
  buildTuningTable(result, table);
  for (float f : table) {
    if (!std::isfinite(f) || !(f > 0.0f)) return false;
  }

  const std::string_view description = scale.description;
  tuning.setBaseFrequency(result.baseFrequency());
  for (int k = 0; k < kKeyCount; ++k) tuning.setCents(k, result.cents(k));
  // The fallback name is used only when the description is empty. The cut keeps the name within
  // the parameter's text capacity.
  const std::string name = cutName(description.empty() && fallbackName ? std::string_view(fallbackName) : description,
                                   static_cast<size_t>(tuning.capacity()));
  tuning.setText(name.c_str());
  return true;
}

std::string companionMappingPath(const std::string& sclPath) {
  const size_t sep = sclPath.find_last_of("/\\");
  const size_t dot = sclPath.rfind('.');
  // A dot in a folder name is no extension: "my.set/just" becomes "my.set/just.kbm".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return sclPath + ".kbm";
  // The new extension follows the old one's case, for file systems that tell them apart: "A.SCL"
  // gives "A.KBM", while "a.Scl" and "a." give "kbm".
  bool upper = dot + 1 < sclPath.size();
  for (size_t i = dot + 1; i < sclPath.size(); ++i) upper = upper && std::isupper(static_cast<unsigned char>(sclPath[i]));
  return sclPath.substr(0, dot + 1) + (upper ? "KBM" : "kbm");
}

bool readScalaFile(const char* path, TuningParam& tuning, const TuningErrorReport& report, ScalaScale* loaded) {
  std::string text;
  if (!readText(path, text, report)) return false;
  ScalaScale scale;
  if (!parseScala(text, scale)) {
    if (report) report(kTuningFormatError, path);
    return false;
  }
  // Used as constructed when there is no companion file. If one exists it must load: a bad mapping
  // fails the whole call.
  KeyboardMapping mapping;
  const std::string mappingPath = companionMappingPath(path);
  const bool withMapping = fileExists(mappingPath);
  if (withMapping) {
    if (!readText(mappingPath.c_str(), text, report)) return false;
    if (!parseKeyboardMapping(text, mapping)) {
      if (report) report(kTuningFormatError, mappingPath.c_str());
      return false;
    }
  }
  // When a mapping took part, a failed combination is reported against the mapping file, otherwise
  // against the scale file.
  if (!scalaToTuning(scale, mapping, baseName(path).c_str(), tuning)) {
    if (report) report(kTuningFormatError, withMapping ? mappingPath.c_str() : path);
    return false;
  }
  // Handed over only on success, so that the caller can keep the scale and apply another mapping
  // to it through readKeyboardMappingFile.
  if (loaded) *loaded = std::move(scale);
  return true;
}

bool readKeyboardMappingFile(const char* path, const ScalaScale& scale, const char* fallbackName,
                             TuningParam& tuning, const TuningErrorReport& report) {
  std::string text;
  if (!readText(path, text, report)) return false;
  KeyboardMapping mapping;
  // Parsing and combining share one format error, reported against the mapping file.
  if (!parseKeyboardMapping(text, mapping) || !scalaToTuning(scale, mapping, fallbackName, tuning)) {
    if (report) report(kTuningFormatError, path);
    return false;
  }
  return true;
}

}  // namespace vorna
