#include "patch/param_display.h"

#include <cstdio>

namespace vorna {

void displayPercent(float v, char* text) { std::snprintf(text, kDisplaySize, "%03d", (int)(100.0f * v)); }

void displayLevel(float v, char* text) {
  int p = (int)(100.0f * v);
  if (p == 0)
    std::snprintf(text, kDisplaySize, "  ");
  else
    std::snprintf(text, kDisplaySize, "%03d", p);
}

void displayOffOrPercent(float v, char* text) {
  int p = (int)(100.0f * v);
  if (p == 0)
    std::snprintf(text, kDisplaySize, "OFF");
  else
    std::snprintf(text, kDisplaySize, "%03d", p);
}

void displayOnOff(float v, char* text) { std::snprintf(text, kDisplaySize, "%s", v < 0.5f ? "OFF" : "ON"); }

void displayPhase(float v, char* text) {
  std::snprintf(text, kDisplaySize, "%+02d", (int)(100.0f * 1.010101f * v) - 50);
}

void displayNoteName(float v, char* text) {
  static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  int n = (int)(48.0f * (2.0f * v - 1.0f));
  int octave = n / 12 + 4;
  int r = n % 12;
  if (r < 0) {
    r += 12;
    octave -= 1;
  }
  std::snprintf(text, kDisplaySize, "%s%d", names[r], octave);
}

}  // namespace vorna
