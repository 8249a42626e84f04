// The commands of the page controls, the pop-up pages and the displays the
// editor fills from the plug-in.
#include <cstring>
#include <mutex>
#include <vector>

#include "editor/controls/curve_editor.h"
#include "editor/controls/envelope_editor.h"
#include "editor/controls/fixed_pitch_fields.h"
#include "editor/controls/in_place_text_field.h"
#include "editor/controls/menu_kinds.h"
#include "editor/controls/operator_cell.h"
#include "editor/controls/param_fields.h"
#include "editor/controls/partial_field.h"
#include "editor/controls/program_entry.h"
#include "editor/controls/text_fields.h"
#include "editor/controls/text_label.h"
#include "editor/controls/wave_display.h"
#include "editor/editor_tags.h"
#include "editor/skin.h"
#include "editor/synth_editor.h"
#include "effects/effect.h"
#include "engine/additive.h"
#include "gui/c_frame.h"
#include "instrument/object_files.h"
#include "patch/additive_param.h"
#include "patch/envelope.h"
#include "patch/fixed_pitch_param.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/program.h"
#include "patch/text_param.h"

namespace vorna {

namespace {

// The doubled backslash is one character, so the prefix is 17 characters long and the digit that
// follows it in a wave path is at index 17.
constexpr char kUserWavePrefix[] = "User-Defined\\User";

// Accepts null, so callers can pass a registry lookup straight in. It makes no valueChanged call
// of its own, which lets a command update a partner control without reporting it as a new command.
void setControl(CControl* control, float value) {
  if (!control) return;
  control->setValue(value);
  control->setDirty(true);
}

}  // namespace

void SynthEditor::notifyObject(int object) { plugin_->refreshParamObject(object); }

// Returns false only for a tag that no branch claims. A claimed tag gives true even when nothing
// was done, for example when the control has another type or its menu has no valid choice.
// Branches that write a program object do so under the plug-in's lock and call notifyObject after
// the guard's block has closed.
bool SynthEditor::pageCommand(CControl* control, long tag, float value) {
  // The push-button commands below act only on a report of value 0; any other value is claimed but
  // does nothing.
  const bool released = value == 0.0f;
  Program& program = plugin_->editedProgram();
  std::recursive_mutex& lock = plugin_->lock();

  if (tag >= tag::kTextField && tag < tag::kTextField + 3) {
    if (InPlaceTextField* field = textField(tag)) field->commit();
  } else if (tag >= tag::kWaveMenu && tag < tag::kWaveMenu + kNumOperators) {
    auto* menu = dynamic_cast<WaveMenu*>(control);
    if (!menu) return true;
    char path[256] = {};
    // Without a current path the shape keeps its old text and no notice goes out.
    if (!menu->currentPath(path, sizeof path, '\\')) return true;
    const int op = int(tag - tag::kWaveMenu);
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      program.objectAs<ShapeParam>(obj::kShape + op).setText(path);
    }
    notifyObject(obj::kShape + op);
    // The length leaves out the terminating zero, so this tests for a leading prefix and not for
    // an equal string.
    if (std::strncmp(path, kUserWavePrefix, sizeof kUserWavePrefix - 1) == 0) {
      // Only the character right after the prefix counts: '3' gives 3 and opens additive page 3.
      // If the path ends there, the terminator gives -48, which the range test rejects.
      const int number = path[sizeof kUserWavePrefix - 1] - '0';
      if (number >= 1 && number <= kNumOperators) openAdditivePage(number);
    }
  } else if (tag >= tag::kWaveDisplay && tag < tag::kWaveDisplay + kNumOperators) {
    const int object = obj::kShape + int(tag - tag::kWaveDisplay);
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      // The display's value is 1 for sounding and 0 for muted, the reverse of the object's flag;
      // refillWaveDisplay makes the opposite conversion.
      program.objectAs<ShapeParam>(object).setMuted(value == 0.0f);
    }
    notifyObject(object);
  } else if ((tag >= tag::kEnvelopeEditor && tag < tag::kKeyCurves) || tag == tag::kFilterEnvelopeEditor ||
             tag == tag::kFilterEnvelopeEditor + 1) {
    // The envelope editors change their envelopes in place; nothing to tell.
  } else if ((tag >= tag::kKeyCurves && tag < tag::kShaperCurve) ||
             (tag >= tag::kFilterKeyCurves && tag < tag::kFilterModeMenu)) {
    // The key and velocity runs lie next to each other, so one range covers both. The editor
    // itself tells which object its current curve stands for.
    if (auto* editor = dynamic_cast<CurveEditor*>(control))
      notifyObject(editor->curveObject(editor->currentCurve()));
  } else if (tag >= tag::kShaperCurve && tag < tag::kShaperCurve + kNumOperators) {
    notifyObject(obj::kWsCurve + int(tag - tag::kShaperCurve));
  } else if (tag == tag::kFilterModeMenu || tag == tag::kFilterModeMenu + 1) {
    auto* menu = dynamic_cast<FilterModeMenu*>(control);
    const int object = obj::kFilterMode + int(tag - tag::kFilterModeMenu);
    // A negative code means there is nothing to store, so the object keeps its mode.
    if (!menu || menu->currentCode() < 0) return true;
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      program.objectAs<IntParam>(object).setValue(menu->currentCode());
    }
    notifyObject(object);
  } else if (tag >= tag::kShaperSwitch && tag < tag::kShaperSwitch + kNumOperators) {
    const int object = obj::kWsCurve + int(tag - tag::kShaperSwitch);
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      // The switch is part of the same Envelope object that holds the shaper curve, so both tags
      // notify the same object.
      program.objectAs<Envelope>(object).setSwitch(value != 0.0f ? 1 : 0);
    }
    notifyObject(object);
  } else if (tag == tag::kTimbreMenu) {
    auto* menu = dynamic_cast<TimbreMenu*>(control);
    if (!menu || menu->current() < 0) return true;
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      program.objectAs<IntParam>(obj::kTimbreRouting).setValue(menu->current());
    }
    notifyObject(obj::kTimbreRouting);
  } else if (tag == tag::kEffectTypeMenu || tag == tag::kEffectTypeMenu + 1) {
    auto* menu = dynamic_cast<EffectTypeMenu*>(control);
    const int object = obj::kFxType + int(tag - tag::kEffectTypeMenu);
    if (!menu || menu->currentTypeId() < 0) return true;
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      program.objectAs<IntParam>(object).setValue(menu->currentTypeId());
    }
    notifyObject(object);
    // Comes after the new type has been stored and announced, so the controls are refreshed
    // against it.
    refresh();
  } else if (tag >= tag::kAmCell && tag < tag::kAmCell + 16) {
    // Eight cells belong to each AM unit: cell offset 11 gives 11 / 8 = 1 and notifies kAm + 1.
    notifyObject(obj::kAm + int(tag - tag::kAmCell) / 8);
    // The cells draw their text from the objects.
    for (long t = tag::kAmCell; t < tag::kAmCell + 16; ++t) setControl(registry_.at(t), 0.0f);
  } else if (tag == tag::kSwapEffects) {
    if (released) swapEffects();
  } else if (tag == tag::kClosePitchPopup) {
    if (released) showPopup(kClosePopup, nullptr);
  } else if (tag == tag::kUndoPitchPopup) {
    // Puts both pitch values back first and closes the pop-up last. A field missing from the
    // registry casts to null and is skipped.
    if (released) {
      if (auto* ratio = dynamic_cast<RatioField*>(registry_.at(tag::kRatioField))) ratio->restore();
      if (auto* frequency = dynamic_cast<FrequencyField*>(registry_.at(tag::kFrequencyField)))
        frequency->restore();
      showPopup(kClosePopup, nullptr);
    }
  } else if (tag == tag::kRatioMode || tag == tag::kFixedMode) {
    // The two mode switches are opposites, so either one yields the same answer: ratio mode at 1
    // gives 1 - 1 = 0, not fixed, while fixed mode at 1 gives fixed.
    const bool fixed = tag == tag::kRatioMode ? 1.0f - value != 0.0f : value != 0.0f;
    // Sets the partner to the complement so that the pair shows exactly one mode; switching ratio
    // mode to 0 puts fixed mode at 1.
    setControl(registry_.at(tag == tag::kRatioMode ? tag::kFixedMode : tag::kRatioMode), 1.0f - value);
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      // The tag carries no operator, so this relies on the one openPitchPopup stored.
      program.objectAs<FixedPitchParam>(obj::kFixedPitch).setSwitch(pitchPopupOperator_, fixed ? 1 : 0);
    }
    notifyObject(obj::kFixedPitch);
  } else if (tag == tag::kLoadAdditive) {
    // additiveObject_ is negative until a page has chosen an object, and the load must not index
    // the program with that.
    if (released && additiveObject_ >= 0) {
      loadAdditiveDialog(*plugin_, dialogOwner(), program.object(additiveObject_));
      // The dialog's result is not looked at, so the picture and controls are refreshed after a
      // cancelled load too.
      refillPartialDisplay();
      refresh();
    }
  } else if (tag == tag::kSaveAdditive) {
    if (released && additiveObject_ >= 0)
      saveAdditiveDialog(*plugin_, dialogOwner(), shown_->object(additiveObject_));
  } else if (tag == tag::kCloseAdditive) {
    if (released) showPopup(kClosePopup, nullptr);
  } else if (tag >= tag::kPartialHarmonic && tag <= tag::kPartialAmplitude + 15) {
    // The harmonic, phase and amplitude runs are contiguous, 3 x 16 tags, so a change in any
    // partial field ends here and redraws the summed wave.
    if (additiveObject_ >= 0) notifyObject(additiveObject_);
    refillPartialDisplay();
  } else {
    return false;
  }
  return true;
}

// Exchanges the two effect slots in two stages: first the types, as program objects under the
// lock, then the parameters, through the plug-in's parameter calls. Both new types are announced
// before the first parameter is written, so the values arrive when their slot already has the type
// they belong to.
void SynthEditor::swapEffects() {
  Program& program = plugin_->editedProgram();
  {
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    auto& first = program.objectAs<IntParam>(obj::kFxType);
    auto& second = program.objectAs<IntParam>(obj::kFxType + 1);
    const int type = first.value();
    first.setValue(second.value());
    second.setValue(type);
  }
  notifyObject(obj::kFxType);
  notifyObject(obj::kFxType + 1);
  auto exchange = [&](int a, int b) {
    // Both values are read before either is written; otherwise the first write would overwrite the
    // value the second needs.
    const float va = plugin_->getParameter(a), vb = plugin_->getParameter(b);
    plugin_->setParameter(a, vb);
    plugin_->setParameter(b, va);
  };
  // The second slot's parameters directly follow the first's, so parameter j pairs with
  // Effect::kParameterCount + j.
  for (int j = 0; j < Effect::kParameterCount; ++j)
    exchange(param::kEffectParam + j, param::kEffectParam + Effect::kParameterCount + j);
  exchange(param::kDryWet, param::kDryWet + 1);
  refresh();
}

// ---- pop-up pages --------------------------------------------------------------

void SynthEditor::openPitchPopup(int op, const CPoint& where) {
  // Without a frame there is nothing to open on, and op later indexes per-operator data.
  if (!frame || op < 0 || op >= kNumOperators) return;
  const CBitmap* background = skin::bitmap(kSkinPitchPopupBack);
  const int width = background->getWidth(), height = background->getHeight();
  CRect rect(0, 0, width, height);
  // Centres the page on the given point: a 200 x 100 background at (300, 200) gets its top left
  // corner at (200, 150).
  rect.offset(where.x - width / 2, where.y - height / 2);
  if (!showPopup(kPitchPopup, &rect)) return;
  // Stored only once the pop-up is shown, so a refused one leaves the previous operator in place.
  // The mode switches write to this operator.
  pitchPopupOperator_ = op;
  if (auto* ratio = dynamic_cast<RatioField*>(registry_.at(tag::kRatioField))) ratio->loadOperator(op);
  if (auto* frequency = dynamic_cast<FrequencyField*>(registry_.at(tag::kFrequencyField)))
    frequency->loadOperator(op);
  const bool fixed =
      shown_->objectAs<FixedPitchParam>(obj::kFixedPitch).switchValue(op) != 0;
  // The two switches start as complements, the state the mode command keeps up afterwards.
  setControl(registry_.at(tag::kRatioMode), fixed ? 0.0f : 1.0f);
  setControl(registry_.at(tag::kFixedMode), fixed ? 1.0f : 0.0f);
  postUpdate();
}

void SynthEditor::openAdditivePage(int number) {
  const CBitmap* background = skin::bitmap(kSkinAdditiveBack);
  const int width = background->getWidth(), height = background->getHeight();
  CRect rect(0, 0, width, height);
  rect.offset((skinWidth_ - width) / 2, (skinHeight_ - height) / 2);  // the window at 100 %
  // If the page is refused, additiveObject_ still names the earlier object.
  if (!showPopup(kAdditivePopup, &rect)) return;
  // number counts from 1, so page 3 shows kAdditive + 2. It is not checked here; pageCommand
  // passes 1 to kNumOperators. It must be set before refillPartialDisplay, which returns early on
  // a negative object.
  additiveObject_ = obj::kAdditive + number - 1;
  {
    // The page shows the object as it is now.
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    takeShownObject(additiveObject_);
  }
  // One loop reaches all 48 partial fields because their three runs are contiguous.
  for (long tag = tag::kPartialHarmonic; tag <= tag::kPartialAmplitude + 15; ++tag)
    if (auto* field = dynamic_cast<PartialField*>(registry_.at(tag))) field->setObject(additiveObject_);
  refillPartialDisplay();
}

// ---- displays -----------------------------------------------------------------

void SynthEditor::refillPartialDisplay() {
  auto* display = dynamic_cast<WaveDisplay*>(registry_.at(tag::kPartialDisplay));
  if (!display || additiveObject_ < 0) return;
  const int n = display->getWidth();
  // A negative width becomes an empty vector instead of a huge size_t.
  std::vector<float> points(size_t(n > 0 ? n : 0));
  // Highest harmonic 1000: every partial is drawn.
  AdditiveBuilder::render(shown_->objectAs<AdditiveParam>(additiveObject_), points.data(), n, 1000);
  // Moves the rendered range -1 to 1 onto the display's 0 to 1, so silence lies at 0.5.
  for (float& v : points) v = (v + 1.0f) * 0.5f;
  display->setPoints(points.data(), n);
  postUpdate();
}

// Reads the mute state and the wave under the lock into local values, then hands them to the
// display after the lock is released. Without a wave or samples the display is cleared.
void SynthEditor::refillWaveDisplay(int op) {
  auto* display = dynamic_cast<WaveDisplay*>(registry_.at(tag::kWaveDisplay + op));
  if (!display) return;
  const int n = display->getWidth();
  std::vector<float> points(size_t(n > 0 ? n : 0));
  bool filled = false, muted = false;
  {
    // Held for the whole loop, because the samples are read in place from the engine's cache.
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    muted = shown_->objectAs<ShapeParam>(obj::kShape + op).isMuted();
    if (const WaveSet* wave = plugin_->engineCaches().wave(op)) {
      // The table that note 0 plays, sampled linearly between its samples.
      const WaveTable& table = wave->table(0);
      const int count = int(table.sampleCount);
      if (count > 0 && table.samples) {
        for (int k = 0; k < n; ++k) {
          // Spreads the table over the columns: with 100 samples on 40 columns, column 3 gives q =
          // 7.5, so j = 7 and the result is halfway between samples 7 and 8.
          const float q = float(k) * float(count) / float(n);
          const int j = int(q);
          const float a = table.samples[j];
          // The last sample has no successor, so it is held flat rather than read past the end.
          const float b = j + 1 < count ? table.samples[j + 1] : a;
          const float s = a + (b - a) * (q - float(j));
          // Scales samples to the display's range: -32768 becomes 0 and 0 becomes 0.5.
          points[size_t(k)] = (s / 32768.0f + 1.0f) / 2.0f;
        }
        filled = true;
      }
    }
  }
  if (filled)
    display->setPoints(points.data(), n);
  else
    display->clear();
  display->setValue(muted ? 0.0f : 1.0f);
  display->setDirty(true);
}

// ---- view state ------------------------------------------------------------------

void SynthEditor::applyViewState() {
  // The view state is shared with the chunk, which may be read or written on another thread.
  std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
  // Selector 0 is the envelope editor's curve, 1 the key curves' and 2 the velocity curves'.
  // Editors absent from the registry are skipped.
  for (int o = 0; o < EditorViewState::kPages; ++o) {
    if (auto* envelope = dynamic_cast<EnvelopeEditor*>(registry_.at(tag::kEnvelopeEditor + o))) {
      envelope->selectCurve(viewState_.selection(o, 0));
      envelope->setZoom(viewState_.zoom(o));
      envelope->setScrollOffset(viewState_.viewStart(o));
    }
    if (auto* keys = dynamic_cast<CurveEditor*>(registry_.at(tag::kKeyCurves + o)))
      keys->selectCurve(viewState_.selection(o, 1));
    // kKeyCurves + 6 is kVelocityCurves, the run right after the six key curve tags.
    if (auto* velocity = dynamic_cast<CurveEditor*>(registry_.at(tag::kKeyCurves + 6 + o)))
      velocity->selectCurve(viewState_.selection(o, 2));
  }
}

void SynthEditor::collectViewState() {
  // Without a frame there are no controls to read, so the stored state stays as it was.
  if (!frame) return;
  std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
  const Program& program = plugin_->editedProgram();
  for (int o = 0; o < EditorViewState::kPages; ++o) {
    if (auto* envelope = dynamic_cast<EnvelopeEditor*>(registry_.at(tag::kEnvelopeEditor + o))) {
      // The selection must be stored before the view start, because setViewStart takes its upper
      // limit from the envelope selected in the stored state.
      viewState_.setSelection(o, 0, envelope->currentCurve());
      viewState_.setZoom(o, envelope->zoom());
      viewState_.setViewStart(o, envelope->scrollOffset(), program);
    }
    if (auto* keys = dynamic_cast<CurveEditor*>(registry_.at(tag::kKeyCurves + o)))
      viewState_.setSelection(o, 1, keys->currentCurve());
    if (auto* velocity = dynamic_cast<CurveEditor*>(registry_.at(tag::kKeyCurves + 6 + o)))
      viewState_.setSelection(o, 2, velocity->currentCurve());
  }
}

}  // namespace vorna
