#include "engine/tuning.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "patch/tuning_param.h"

namespace vorna {

const float kRatioTable[kKeyCount] = {
    0.25f,     0.264866f, 0.280616f, 0.297302f, 0.31498f,  0.33371f,  0.353553f, 0.374577f, 0.39685f,
    0.420448f, 0.445449f, 0.471937f, 0.5f,      0.529732f, 0.561231f, 0.594604f, 0.629961f, 0.66742f,
    0.707107f, 0.749154f, 0.793701f, 0.840896f, 0.890899f, 0.943874f, 1.0f,      1.05946f,  1.12246f,
    1.18921f,  1.25992f,  1.33484f,  1.41421f,  1.49831f,  1.5874f,   1.68179f,  1.7818f,   1.88775f,
    2.0f,      2.11893f,  2.24492f,  2.37841f,  2.51984f,  2.66968f,  2.82843f,  2.99661f,  3.1748f,
    3.36359f,  3.56359f,  3.7755f,   4.0f,      4.23785f,  4.48985f,  4.75683f,  5.03968f,  5.33936f,
    5.65685f,  5.99323f,  6.3496f,   6.72717f,  7.12719f,  7.55099f,  8.0f,      8.4757f,   8.9797f,
    9.51366f,  10.0794f,  10.6787f,  11.3137f,  11.9865f,  12.6992f,  13.4543f,  14.2544f,  15.102f,
    16.0f,     16.9514f,  17.9594f,  19.0273f,  20.1587f,  21.3574f,  22.6274f,  23.9729f,  25.3984f,
    26.9087f,  28.5088f,  30.204f,   32.0f,     33.9028f,  35.9188f,  38.0546f,  40.3175f,  42.7149f,
    45.2548f,  47.9458f,  50.7968f,  53.8174f,  57.0175f,  60.408f,   64.0f,     67.8056f,  71.8376f,
    76.1093f,  80.6349f,  85.4298f,  90.5097f,  95.8917f,  101.594f,  107.635f,  114.035f,  120.816f,
    128.0f,    135.611f,  143.675f,  152.219f,  161.27f,   170.86f,   181.019f,  191.783f,  203.187f,
    215.269f,  228.07f,   241.632f,  256.0f,    271.223f,  287.35f,   304.437f,  322.54f,   341.719f,
    362.039f,  383.567f,
};

void buildTuningTable(const TuningParam& scale, float table[kKeyCount]) {
  const float q = static_cast<float>(std::pow(2.0, 1.0 / 12.0));
  for (int i = 0; i < kKeyCount; ++i) table[i] = scale.baseFrequency() * std::pow(q, scale.cents(i) * 0.01f);
}

namespace {

// A small scanner over one line, matching the way the scale lines are written: "ote %d=%f" and
// "asefreq=%f" after the first character. Words match in any case ("note", "Note", "basefreq",
// "BaseFreq"); numbers are read independently of the process locale.
class LineScanner {
 public:
  LineScanner(const char* begin, const char* end) : p_(begin), end_(end) {}

  bool literal(const char* text) {
    const size_t n = std::strlen(text);
    if (static_cast<size_t>(end_ - p_) < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(p_[i])) != text[i]) return false;
    }
    p_ += n;
    return true;
  }
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\v' || *p_ == '\f' || *p_ == '\r')) ++p_;
  }
  bool integer(int& value) {
    skipSpace();
    if (p_ < end_ && *p_ == '+') ++p_;
    const auto r = std::from_chars(p_, end_, value);
    if (r.ec != std::errc()) return false;
    p_ = r.ptr;
    return true;
  }
  bool number(float& value) {
    skipSpace();
    if (p_ < end_ && *p_ == '+') ++p_;
    const auto r = std::from_chars(p_, end_, value);
    if (r.ec != std::errc()) return false;
    p_ = r.ptr;
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};

enum class Section { none, exact, integer };

struct ScaleReader {
  TuningParam& scale;
  Section section = Section::none;
  bool integerUsed = false;
  int notes = 0;

  // One line of a section (without its line end).
  void line(const char* begin, const char* end) {
    if (begin == end || *begin == ';') return;
    LineScanner s(begin + 1, end);
    int note = 0;
    if (section == Section::exact) {
      float cents = 0.0f;
      if (s.literal("ote") && s.integer(note) && s.literal("=") && s.number(cents)) {
        setNote(note, cents);
        return;
      }
      LineScanner b(begin + 1, end);
      float base = 0.0f;
      if (b.literal("asefreq=") && b.number(base) && std::isfinite(base)) scale.setBaseFrequency(base);
    } else {
      int cents = 0;
      if (s.literal("ote") && s.integer(note) && s.literal("=") && s.integer(cents)) {
        setNote(note, static_cast<float>(cents));
      }
    }
  }

  // Notes outside the keys, and values that are not finite or so large that repeating the steps over
  // the keys would overflow, are ignored and not counted.
  static constexpr float kLargestCents = 1e36f;  // x 128 keys stays below the largest float
  void setNote(int note, float cents) {
    if (note < 0 || note >= kKeyCount || !std::isfinite(cents) || std::fabs(cents) > kLargestCents) return;
    scale.setCents(note, cents);
    ++notes;
  }

  // Text in a section: lines split at carriage returns as well, so that files with carriage-return
  // line ends are read line by line.
  void text(const char* begin, const char* end) {
    const char* start = begin;
    for (const char* p = begin; p <= end; ++p) {
      if (p == end || *p == '\r') {
        line(start, p);
        start = p + 1;
      }
    }
  }

  // One line of the file, split at line feeds.
  void fileLine(const char* begin, const char* end) {
    if (section != Section::none) {
      text(begin, end);
      return;
    }
    static const char kHeader[] = "[Tuning]";
    const size_t headerLength = sizeof(kHeader) - 1;
    const std::string_view view(begin, static_cast<size_t>(end - begin));
    if (view.substr(0, headerLength) == kHeader) {
      section = Section::exact;
      text(begin + headerLength, end);
      return;
    }
    const size_t at = view.find("\r[Tuning]");
    if (at != std::string_view::npos) {
      section = Section::integer;
      integerUsed = true;
      text(begin + at + 1 + headerLength, end);
    }
  }
};

// The file name without folders and without its last extension.
std::string scaleName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  std::string text(name);
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos) text.erase(dot);
  return text;
}

}  // namespace

bool readTuningFile(const char* path, TuningParam& scale, const TuningErrorReport& report) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    if (report) report(kTuningOpenError, path);
    return false;
  }
  std::string content;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
  std::fclose(f);

  scale.reset(true);
  ScaleReader reader{scale};
  const char* p = content.data();
  const char* end = p + content.size();
  while (p < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!lineEnd) lineEnd = end;
    reader.fileLine(p, lineEnd);
    p = lineEnd + 1;
  }

  const int n = reader.notes;
  if (reader.integerUsed && n != kKeyCount) {
    if (report) report(kTuningFormatError, path);
    scale.reset();
    return false;
  }
  // Fewer notes than keys: repeat the steps given, each period raised by the cents of note n.
  if (n + 1 < kKeyCount) {
    for (int i = n + 1; i < kKeyCount; ++i) scale.setCents(i, scale.cents(i - n) + scale.cents(n));
  }
  scale.setText(scaleName(path).c_str());
  return true;
}

}  // namespace vorna
