#include "editor/controls/menu_kinds.h"

#include <string>

#include "editor/controls/editor_context.h"
#include "effects/effect_factory.h"
#include "instrument/instrument.h"
#include "patch/int_param.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "resources/wave_catalogue.h"

namespace vorna {

// ---- WaveMenu

WaveMenu::WaveMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int op)
    : MenuField(size, listener, tag, editor), op_(op) {
  addEntry("Off");
  for (const std::string& name : sharedWaves::waveNames()) addPath(name.c_str(), kSeparator);
  for (int i = 1; i <= 6; ++i) addPath(("User-Defined\\User" + std::to_string(i)).c_str(), kSeparator);
  reread();
}

int WaveMenu::userWave() const {
  static const std::string prefix = "User-Defined\\User";
  const std::string path = currentPath(kSeparator);
  if (path.size() != prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0) return 0;
  const char n = path.back();
  return n >= '1' && n <= '6' ? n - '0' : 0;
}

void WaveMenu::setValue(float value) {
  value_ = value;
  reread();
}

void WaveMenu::reread() {
  if (op_ < 0 || op_ >= 6) return;
  const auto& shape = editor_.shownProgram().objectAs<ShapeParam>(obj::kShape + op_);
  // An empty name plays nothing, as "Off" does.
  const char* name = shape.getText();
  selectPath(*name ? name : "Off", kSeparator);
}

// ---- FilterModeMenu

const char* const FilterModeMenu::kModeNames[kModeCount] = {
    "Off",
    "Lowpass -12dB/Oct",
    "Lowpass -24dB/Oct",
    "Lowpass -36dB/Oct",
    "Hipass -12dB/Oct",
    "Hipass -24dB/Oct",
    "Hipass -36dB/Oct",
    "Bandpass -12dB/Oct",
    "Bandpass -24dB/Oct",
    "Bandpass -36dB/Oct",
    "Notch -12dB/Oct",
    "Notch -24dB/Oct",
    "Notch -36dB/Oct",
};

const int FilterModeMenu::kModeCodes[kModeCount] = {0, 1, 2, 9, 3, 4, 10, 5, 6, 11, 7, 8, 12};

FilterModeMenu::FilterModeMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor,
                               int filter)
    : MenuField(size, listener, tag, editor), filter_(filter) {
  for (const char* name : kModeNames) addEntry(name);
  reread();
}

int FilterModeMenu::entryOfCode(int code) {
  for (int i = 0; i < kModeCount; ++i)
    if (kModeCodes[i] == code) return i;
  return -1;
}

int FilterModeMenu::currentCode() const {
  const int i = current();
  return i >= 0 && i < kModeCount ? kModeCodes[i] : -1;
}

void FilterModeMenu::setValue(float value) {
  value_ = value;
  reread();
}

void FilterModeMenu::reread() {
  if (filter_ < 0 || filter_ >= 2) return;
  setCurrent(
      entryOfCode(editor_.shownProgram().objectAs<IntParam>(obj::kFilterMode + filter_).value()));
}

// ---- EffectTypeMenu

EffectTypeMenu::EffectTypeMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor,
                               int slot)
    : MenuField(size, listener, tag, editor), slot_(slot) {
  for (int i = 0; EffectTypeList[i].id >= 0; ++i) addEntry(EffectTypeList[i].name);
  reread();
}

int EffectTypeMenu::currentTypeId() const {
  const int i = current();
  return i >= 0 && i < kEffectTypeCount ? EffectTypeList[i].id : -1;
}

void EffectTypeMenu::setValue(float value) {
  value_ = value;
  reread();
}

void EffectTypeMenu::reread() {
  if (slot_ < 0 || slot_ >= 2) return;
  setCurrent(
      effectTypeIndex(editor_.shownProgram().objectAs<IntParam>(obj::kFxType + slot_).value()));
}

// ---- TimbreMenu

const char* const TimbreMenu::kEntryNames[kEntryCount] = {"Timbre: Off", "Timbre: Cutoff", "Timbre: FM",
                                                          "Timbre: Cutoff+FM"};

TimbreMenu::TimbreMenu(const CRect& size, CControlListener* listener, long tag, EditorContext& editor)
    : MenuField(size, listener, tag, editor) {
  for (const char* name : kEntryNames) addEntry(name);
  reread();
}

void TimbreMenu::setValue(float value) {
  value_ = value;
  reread();
}

void TimbreMenu::reread() { setCurrent(editor_.shownProgram().objectAs<IntParam>(obj::kTimbreRouting).value() & timbre::kAll); }

}  // namespace vorna
