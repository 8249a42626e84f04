// The editor's three menu kinds: an operator's wave, a filter's mode and an
// effect slot's type. Each fills its entries once and re-reads its object of
// the edited program whenever its value is set.
#pragma once

#include "editor/controls/menu_field.h"

namespace vorna {

// "Off", every wave of the mounted archives (grouped by "\"), then the six
// user-defined additive waves. Shows operator op's wave name (object 128 + op).
class WaveMenu : public MenuField {
 public:
  static constexpr char kSeparator = '\\';

  WaveMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int op);

  int op() const { return op_; }
  // 1 to 6 when the current entry is "User-Defined\UserN" (the additive
  // editor opens on that wave), else 0.
  int userWave() const;
  // Stores the value and shows the operator's wave name again.
  void setValue(float value) override;

 private:
  void reread();

  int op_;
};

// The thirteen filter modes in menu order. Shows filter filter's mode code
// (object 134 + filter).
class FilterModeMenu : public MenuField {
 public:
  static constexpr int kModeCount = 13;
  static const char* const kModeNames[kModeCount];
  // The filter's mode code of each entry.
  static const int kModeCodes[kModeCount];

  FilterModeMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int filter);

  int filter() const { return filter_; }
  // The mode code of the current entry, -1 without one.
  int currentCode() const;
  // The entry of a mode code, -1 for a code no entry has.
  static int entryOfCode(int code);
  void setValue(float value) override;

 private:
  void reread();

  int filter_;
};

// The effect types in the order of EffectTypeList. Shows slot slot's type id
// (object 140 + slot).
class EffectTypeMenu : public MenuField {
 public:
  EffectTypeMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int slot);

  int slot() const { return slot_; }
  // The type id of the current entry, -1 without one.
  int currentTypeId() const;
  void setValue(float value) override;

 private:
  void reread();

  int slot_;
};

// Where a note's timbre (MPE's CC 74, a plug-in format's brightness) acts, one entry per routing code.
// Shows the program's routing (object 168).
class TimbreMenu : public MenuField {
 public:
  static constexpr int kEntryCount = 4;
  static const char* const kEntryNames[kEntryCount];

  TimbreMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);
  void setValue(float value) override;

 private:
  void reread();
};

}  // namespace vorna
