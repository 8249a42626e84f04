// Value display formatters shared by the parameter table and the editor.
#pragma once

namespace vorna {

constexpr int kDisplaySize = 24;  // size of every display text buffer

void displayPercent(float v, char* text);       // "000" .. "100"
void displayLevel(float v, char* text);         // two blanks at 0, else percent
void displayOffOrPercent(float v, char* text);  // "OFF" at 0, else percent
void displayOnOff(float v, char* text);         // "OFF" below 0.5, else "ON"
void displayPhase(float v, char* text);         // -50 .. +50
void displayNoteName(float v, char* text);      // "C0" .. "C8", 0.5 = "C4"

}  // namespace vorna
