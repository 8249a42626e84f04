// The skin's 22 colours, process-wide, read from the skin folder's "colors.txt".
#pragma once

#include <cstddef>
#include <string>

#include "gui/gui_types.h"

namespace vorna {

inline constexpr int kNumSkinColors = 22;

// Roles of the colours, by index.
enum SkinColor : int {
  kColorCurve = 0,
  kColorPointHandle = 1,
  kColorCurveHandle = 2,
  kColorEnvelopeBounds = 3,
  kColorWaveOn = 4,
  kColorWaveMuted = 5,
  kColorLoopFill = 6,
  kColorLoopMarkerFrame = 7,
  kColorLoopMarkerFill = 8,
  kColorWeightFrame = 9,
  kColorWeightFill = 10,
  kColorGrid = 11,
  kColorRulerText = 12,
  kColorTipText = 13,
  kColorTipBack = 14,
  kColorSyncOnText = 15,
  kColorSyncOnBack = 16,
  kColorSyncOffText = 17,
  kColorSyncOffBack = 18,
  kColorTextField = 19,
  kColorTextFieldBack = 20,
  kColorLabelText = 21,
};

// Colour i of the shared table (black outside it).
CColor skinColor(int index);
void setSkinColor(int index, const CColor& color);

// Reads colours from text into the table, in order. A ";" line is a comment;
// every other line holds red, green, blue and a fourth byte as integers (low
// eight bits kept). Reading stops with success after the 22nd colour; it fails
// on a line without four integers, or when the text ends first (a last line
// without a line break counts as not read). Colours read before a failure stay.
bool parseSkinColors(const char* text, size_t size);
// The same from a file; false when it cannot be opened.
bool loadSkinColors(const std::string& path);

}  // namespace vorna
