// The page layouts and the commands of the page controls, on real instances
// with the bundle's skin and waves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/controls/curve_editor.h"
#include "editor/controls/envelope_editor.h"
#include "editor/controls/fixed_pitch_fields.h"
#include "editor/controls/menu_kinds.h"
#include "editor/controls/page_button.h"
#include "editor/controls/partial_field.h"
#include "editor/controls/text_fields.h"
#include "editor/controls/text_label.h"
#include "editor/controls/wave_display.h"
#include "editor/editor_fixture.h"
#include "editor/editor_tags.h"
#include "gui/c_frame.h"
#include "gui/scripted_input.h"
#include "platform/settings_store.h"
#include "patch/additive_param.h"
#include "patch/envelope.h"
#include "patch/fixed_pitch_param.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "platform/file_dialog.h"

namespace vorna::test {
namespace {

CPoint centreOf(const CView* view) {
  const CRect r = view->getFrameRect();
  return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Every view under container, with its tag when it is a control.
void collect(const CViewContainer* container, std::multimap<long, const CView*>& out) {
  for (int i = 0; i < container->getNbViews(); ++i) {
    const CView* view = container->getView(i);
    if (view->isContainer()) {
      collect(static_cast<const CViewContainer*>(view), out);
    } else if (auto* control = dynamic_cast<const CControl*>(view)) {
      out.emplace(control->getTag(), view);
    }
  }
}

class PagesTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The factory waves beside the skin, for the wave menus and displays.
    std::filesystem::create_directory_symlink(std::filesystem::path(VORNA_BUNDLE_DIR) / "waves",
                                              skinFolder().parent_path() / "waves");
    plugin_ = &makePlugin();
    editor_ = editorOf(*plugin_);
    ASSERT_NE(editor_, nullptr);
    ASSERT_TRUE(editor_->open(nullptr));
  }
  void TearDown() override {
    if (editor_) editor_->close();
    setFileChooser(nullptr);
    EditorTest::TearDown();
  }
  CControl* at(long tag) const { return editor_->registry().at(tag); }
  void press(long tag, float value) {
    CControl* control = at(tag);
    ASSERT_NE(control, nullptr) << tag;
    control->setValue(value);
    editor_->valueChanged(nullptr, control);
  }
  // A momentary button: pressed, then let go.
  void kick(long tag) {
    press(tag, 1.0f);
    press(tag, 0.0f);
  }

  Instrument* plugin_ = nullptr;
  SynthEditor* editor_ = nullptr;
};

TEST_F(PagesTest, EveryTagHasExactlyOneControlAndEveryParameterOneHome) {
  std::multimap<long, const CView*> controls;
  collect(editor_->getFrame(), controls);
  for (int page = 0; page < SynthEditor::kNumPages; ++page)
    if (!editor_->getFrame()->isChild(editor_->page(page))) collect(editor_->page(page), controls);
  for (const auto& [tag, view] : controls) {
    if (tag >= 0) {
      EXPECT_EQ(controls.count(tag), 1u) << "tag " << tag;
    }
  }

  // Host parameters: a control of their own or a second one, but for the step
  // count (the step lights show it) and 184 to 193.
  for (int p = 0; p < kNumParams; ++p) {
    const bool none = p == 165 || (p >= 184 && p <= 193);
    const bool has = at(p) || at(p + tag::kSecondControl);
    EXPECT_EQ(has, !none) << "parameter " << p;
  }
  // Every command tag of the pages is registered (the one after the shaper switches and those after the
  // timbre menu are unused).
  for (long tag = tag::kFirstCommand; tag < tag::kCount; ++tag) {
    const bool unused = tag == tag::kShaperSwitch + kNumOperators || tag > tag::kTimbreMenu;
    EXPECT_EQ(at(tag) != nullptr, !unused) << "tag " << tag;
  }
  // Curve editors also answer for their objects; the shared curves belong to page 1.
  EXPECT_EQ(at(tag::kObject + obj::kOscLevel + 3), at(tag::kEnvelopeEditor + 3));
  EXPECT_EQ(at(tag::kObject + obj::kGlobalPitchEnv), at(tag::kEnvelopeEditor));
  EXPECT_EQ(at(tag::kObject + obj::kVibratoVelAmount), at(tag::kVelocityCurves));
  EXPECT_EQ(at(tag::kObject + obj::kFltAtRez + 1), at(tag::kFilterVelocityCurves + 1));
}

TEST_F(PagesTest, WaveMenuChoicePlaysTheWaveAndUserWavesOpenTheAdditivePage) {
  auto* menu = dynamic_cast<WaveMenu*>(at(tag::kWaveMenu + 2));
  ASSERT_NE(menu, nullptr);
  menu->selectPath("Organ\\Jazz", '\\');
  editor_->valueChanged(nullptr, menu);
  EXPECT_STREQ(plugin_->editedProgram().objectAs<ShapeParam>(obj::kShape + 2).getText(), "Organ\\Jazz");
  EXPECT_TRUE(editor_->pageButton(3)->isLightOn());
  // The page's display shows the wave the operator now plays.
  auto* display = dynamic_cast<WaveDisplay*>(at(tag::kWaveDisplay + 2));
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->pointCount(), display->getWidth());
  float low = 1, high = 0;
  for (int k = 0; k < display->pointCount(); ++k) {
    low = std::min(low, display->point(k));
    high = std::max(high, display->point(k));
  }
  EXPECT_LT(low, 0.4f);
  EXPECT_GT(high, 0.6f);
  EXPECT_EQ(display->getValue(), 1.0f);
  // Clicking the display mutes the operator.
  press(tag::kWaveDisplay + 2, 0.0f);
  EXPECT_TRUE(plugin_->editedProgram().objectAs<ShapeParam>(obj::kShape + 2).isMuted());
  EXPECT_FALSE(editor_->pageButton(3)->isLightOn());

  // A user-defined wave opens the additive page on its object, centred.
  auto& additive = plugin_->editedProgram().objectAs<AdditiveParam>(obj::kAdditive + 2);
  additive.setHarmonic(0, 1);
  additive.setAmplitude(0, 1.0f);
  menu->selectPath("User-Defined\\User3", '\\');
  editor_->valueChanged(nullptr, menu);
  CFrame* frame = editor_->getFrame();
  ASSERT_EQ(frame->getModalView(), editor_->page(SynthEditor::kAdditivePopup));
  const CRect popup = editor_->page(SynthEditor::kAdditivePopup)->getViewSize();
  const CRect window = editor_->getFrame()->getViewSize();
  EXPECT_EQ(popup.left, (window.width() - popup.width()) / 2);
  EXPECT_EQ(popup.top, (window.height() - popup.height()) / 2);
  for (long tag = tag::kPartialHarmonic; tag < tag::kPartialAmplitude + 16; ++tag)
    EXPECT_EQ(dynamic_cast<PartialField*>(at(tag))->object(), obj::kAdditive + 2) << tag;
  auto* partials = dynamic_cast<WaveDisplay*>(at(tag::kPartialDisplay));
  ASSERT_NE(partials, nullptr);
  // One sine cycle normalised to a peak of 1, drawn as (v + 1) / 2.
  high = 0;
  for (int k = 0; k < partials->pointCount(); ++k) high = std::max(high, partials->point(k));
  EXPECT_NEAR(high, 1.0f, 0.01f);

  // A changed partial reaches the object and the display: a third harmonic
  // at full level changes the drawn cycle.
  std::vector<float> before;
  for (int k = 0; k < partials->pointCount(); ++k) before.push_back(partials->point(k));
  auto* harmonic = dynamic_cast<PartialField*>(at(tag::kPartialHarmonic + 1));
  additive.setAmplitude(1, 1.0f);
  harmonic->setValue(0.03f);  // harmonic 3
  editor_->valueChanged(nullptr, harmonic);
  EXPECT_EQ(additive.harmonic(1), 3);
  float change = 0;
  for (int k = 0; k < partials->pointCount(); ++k)
    change = std::max(change, std::abs(partials->point(k) - before[size_t(k)]));
  EXPECT_GT(change, 0.1f);

  // Its close button, clicked: the pop-up goes away while its button is in the mouse's hands.
  frame->onMouseDown(centreOf(at(tag::kCloseAdditive)), kLButton);
  EXPECT_EQ(frame->getModalView(), nullptr);
}

TEST_F(PagesTest, FixedPitchPopupEditsAtOnceAndUndoRestores) {
  auto& fixed = plugin_->editedProgram().objectAs<FixedPitchParam>(obj::kFixedPitch);
  plugin_->setParameter(param::kCoarse + 4, 0.3f);
  const float coarse = plugin_->getParameter(param::kCoarse + 4),
              fine = plugin_->getParameter(param::kFine + 4);
  editor_->openPitchPopup(4, CPoint(400, 300));
  CViewContainer* popup = editor_->page(SynthEditor::kPitchPopup);
  ASSERT_EQ(editor_->getFrame()->getModalView(), popup);
  const CRect r = popup->getViewSize();
  EXPECT_EQ((r.left + r.right) / 2, 400);
  EXPECT_EQ((r.top + r.bottom) / 2, 300);
  EXPECT_EQ(at(tag::kRatioMode)->getValue(), 1.0f);  // ratio mode
  EXPECT_EQ(at(tag::kFixedMode)->getValue(), 0.0f);

  press(tag::kFixedMode, 1.0f);
  EXPECT_EQ(fixed.switchValue(4), 1);
  EXPECT_EQ(at(tag::kRatioMode)->getValue(), 0.0f);
  press(tag::kRatioMode, 1.0f);
  EXPECT_EQ(fixed.switchValue(4), 0);
  EXPECT_EQ(at(tag::kFixedMode)->getValue(), 0.0f);

  // Edits made while the pop-up is open are undone together.
  plugin_->setParameter(param::kCoarse + 4, 0.8f);
  plugin_->setParameter(param::kFine + 4, 0.1f);
  press(tag::kFixedMode, 1.0f);
  EXPECT_NE(plugin_->getParameter(param::kCoarse + 4), coarse);
  kick(tag::kUndoPitchPopup);
  EXPECT_EQ(editor_->getFrame()->getModalView(), nullptr);
  EXPECT_FLOAT_EQ(plugin_->getParameter(param::kCoarse + 4), coarse);
  EXPECT_FLOAT_EQ(plugin_->getParameter(param::kFine + 4), fine);
  EXPECT_EQ(fixed.switchValue(4), 0);

  // Closing with OK keeps the changes.
  editor_->openPitchPopup(4, CPoint(400, 300));
  press(tag::kFixedMode, 1.0f);
  kick(tag::kClosePitchPopup);
  EXPECT_EQ(editor_->getFrame()->getModalView(), nullptr);
  EXPECT_EQ(fixed.switchValue(4), 1);
}

TEST_F(PagesTest, MenusSetTheirObjectsAndSwapExchangesTheSlots) {
  // Filter 2 mode: "Bandpass -24dB/Oct" is code 6.
  auto* mode = dynamic_cast<FilterModeMenu*>(at(tag::kFilterModeMenu + 1));
  ASSERT_NE(mode, nullptr);
  mode->setCurrent(FilterModeMenu::entryOfCode(6));
  editor_->valueChanged(nullptr, mode);
  EXPECT_EQ(plugin_->editedProgram().objectAs<IntParam>(obj::kFilterMode + 1).value(), 6);
  EXPECT_TRUE(editor_->pageButton(8)->isLightOn());

  auto* first = dynamic_cast<EffectTypeMenu*>(at(tag::kEffectTypeMenu));
  auto* second = dynamic_cast<EffectTypeMenu*>(at(tag::kEffectTypeMenu + 1));
  ASSERT_TRUE(first && second);
  first->setCurrent(2);
  editor_->valueChanged(nullptr, first);
  second->setCurrent(5);
  editor_->valueChanged(nullptr, second);
  const int typeA = first->currentTypeId(), typeB = second->currentTypeId();
  ASSERT_NE(typeA, typeB);
  EXPECT_EQ(plugin_->editedProgram().objectAs<IntParam>(obj::kFxType).value(), typeA);
  EXPECT_TRUE(editor_->pageButton(10)->isLightOn());

  for (int j = 0; j < 6; ++j) {
    plugin_->setParameter(param::kEffectParam + j, 0.1f * float(j));
    plugin_->setParameter(param::kEffectParam + 6 + j, 0.9f - 0.1f * float(j));
  }
  plugin_->setParameter(param::kDryWet, 0.25f);
  plugin_->setParameter(param::kDryWet + 1, 0.75f);
  float one[6], two[6];
  for (int j = 0; j < 6; ++j) {
    one[j] = plugin_->getParameter(param::kEffectParam + j);
    two[j] = plugin_->getParameter(param::kEffectParam + 6 + j);
  }
  kick(tag::kSwapEffects);
  EXPECT_EQ(plugin_->editedProgram().objectAs<IntParam>(obj::kFxType).value(), typeB);
  EXPECT_EQ(plugin_->editedProgram().objectAs<IntParam>(obj::kFxType + 1).value(), typeA);
  for (int j = 0; j < 6; ++j) {
    EXPECT_FLOAT_EQ(plugin_->getParameter(param::kEffectParam + j), two[j]) << j;
    EXPECT_FLOAT_EQ(plugin_->getParameter(param::kEffectParam + 6 + j), one[j]) << j;
  }
  EXPECT_FLOAT_EQ(plugin_->getParameter(param::kDryWet), 0.75f);
  EXPECT_FLOAT_EQ(plugin_->getParameter(param::kDryWet + 1), 0.25f);
  // The menus follow the objects.
  EXPECT_EQ(first->currentTypeId(), typeB);
  EXPECT_EQ(second->currentTypeId(), typeA);
}

TEST_F(PagesTest, TheMidiAreaSwitchesMpeAndRoutesTheTimbre) {
  ASSERT_FALSE(plugin_->mpeEnabled());
  EXPECT_EQ(at(tag::kMpe)->getValue(), 0.0f);
  press(tag::kMpe, 1.0f);
  EXPECT_TRUE(plugin_->mpeEnabled());
  EXPECT_EQ(plugin_->settings().getInt("Mpe", 0), 1);

  auto* timbre = dynamic_cast<TimbreMenu*>(at(tag::kTimbreMenu));
  ASSERT_NE(timbre, nullptr);
  EXPECT_EQ(timbre->current(), 0);  // programs of before are unrouted
  timbre->setCurrent(timbre::kCutoff | timbre::kFm);
  editor_->valueChanged(nullptr, timbre);
  EXPECT_EQ(plugin_->editedProgram().objectAs<IntParam>(obj::kTimbreRouting).value(), timbre::kAll);
  // A program switch shows the new program's routing.
  plugin_->bank().program(1).objectAs<IntParam>(obj::kTimbreRouting).setValue(timbre::kFm);
  plugin_->setProgram(1);
  EXPECT_EQ(timbre->current(), timbre::kFm);

  press(tag::kMpe, 0.0f);
  EXPECT_FALSE(plugin_->mpeEnabled());
}

TEST_F(PagesTest, StepLightsSetTheStepCountAndShowIt) {
  press(tag::kStepLight + 3, 1.0f);
  EXPECT_FLOAT_EQ(plugin_->getParameter(param::kSteps), 4.0f / 16.0f);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(at(tag::kStepLight + k)->getValue(), k == 3 ? 1.0f : 0.0f) << k;
  EXPECT_TRUE(editor_->pageButton(9)->isLightOn());
  press(tag::kStepLight + 3, 0.0f);
  EXPECT_FLOAT_EQ(plugin_->getParameter(param::kSteps), 0.0f);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(at(tag::kStepLight + k)->getValue(), 0.0f) << k;
  EXPECT_FALSE(editor_->pageButton(9)->isLightOn());
}

TEST_F(PagesTest, ViewStateTravelsWithTheChunkAndOutlivesTheWindow) {
  auto* envelope = dynamic_cast<EnvelopeEditor*>(at(tag::kEnvelopeEditor + 2));
  auto* keys = dynamic_cast<CurveEditor*>(at(tag::kKeyCurves + 2));
  auto* velocity = dynamic_cast<CurveEditor*>(at(tag::kVelocityCurves + 5));
  ASSERT_TRUE(envelope && keys && velocity);
  ASSERT_TRUE(envelope->setZoom(2.0f));
  ASSERT_TRUE(keys->selectCurve(3));
  ASSERT_TRUE(velocity->selectCurve(11));
  editor_->switchPage(7);

  // Closed and opened again, the editor shows the same view.
  editor_->close();
  ASSERT_TRUE(editor_->open(nullptr));
  envelope = dynamic_cast<EnvelopeEditor*>(at(tag::kEnvelopeEditor + 2));
  EXPECT_FLOAT_EQ(envelope->zoom(), 2.0f);
  EXPECT_EQ(dynamic_cast<CurveEditor*>(at(tag::kKeyCurves + 2))->currentCurve(), 3);
  EXPECT_EQ(editor_->currentPage(), 7);

  // Another instance's open editor takes the view from the chunk.
  void* data = nullptr;
  const int size = plugin_->getChunk(&data, false);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  Instrument& other = makePlugin();
  SynthEditor* otherEditor = editorOf(other);
  ASSERT_TRUE(otherEditor->open(nullptr));
  ASSERT_EQ(other.setChunk(chunk.data(), size, false), 1);
  EXPECT_FLOAT_EQ(dynamic_cast<EnvelopeEditor*>(otherEditor->registry().at(tag::kEnvelopeEditor + 2))->zoom(),
                  2.0f);
  EXPECT_EQ(dynamic_cast<CurveEditor*>(otherEditor->registry().at(tag::kKeyCurves + 2))->currentCurve(), 3);
  EXPECT_EQ(dynamic_cast<CurveEditor*>(otherEditor->registry().at(tag::kVelocityCurves + 5))->currentCurve(),
            11);
  EXPECT_EQ(otherEditor->currentPage(), 7);
  otherEditor->close();
}

TEST_F(PagesTest, FileButtonsActOnReleaseAndNameTheBank) {
  ScriptedFileChooser chooser;
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vorna-pages-" + std::to_string(getpid()) + ".fxb"))
          .string();
  chooser.answer(file);
  press(tag::kSaveBank, 1.0f);
  EXPECT_TRUE(chooser.requests().empty());  // nothing on press
  press(tag::kSaveBank, 0.0f);
  ASSERT_EQ(chooser.requests().size(), 1u);
  EXPECT_EQ(chooser.requests()[0].title, "Save FX Bank");
  auto* name = dynamic_cast<TextDisplay*>(at(tag::kBankName));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name->text()), std::filesystem::path(file).filename().string());

  // A cancelled load and a load that fails keep the name.
  chooser.cancel();
  kick(tag::kLoadBank);
  EXPECT_EQ(std::string(name->text()), std::filesystem::path(file).filename().string());
  const std::string broken = file + ".broken.fxb";
  std::ofstream(broken, std::ios::binary) << "CcnK";
  chooser.answer(broken);
  kick(tag::kLoadBank);
  EXPECT_EQ(chooser.requests().size(), 3u);
  EXPECT_EQ(std::string(name->text()), std::filesystem::path(file).filename().string());
  // The name stays with the editor across close and open.
  editor_->close();
  ASSERT_TRUE(editor_->open(nullptr));
  EXPECT_EQ(std::string(dynamic_cast<TextDisplay*>(at(tag::kBankName))->text()),
            std::filesystem::path(file).filename().string());
  std::filesystem::remove(file);
  std::filesystem::remove(broken);
}

TEST_F(PagesTest, TheVersionStaysInsideTheBankPanelsBorder) {
  // The factory skin's panel on the right of the bank page ends in a border at
  // x = 755 (page coordinates); the version keeps a pixel of air to it.
  const CViewContainer* bank = editor_->page(0);
  const TextLabel* version = nullptr;
  for (int i = 0; i < bank->getNbViews(); ++i)
    if (auto* label = dynamic_cast<const TextLabel*>(bank->getView(i))) version = label;
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version->text(), "1.04");
  EXPECT_LE(version->getViewSize().right, 754);
}

// The frame's image as it stands, pixel by pixel.
std::vector<uint32_t> framePixels(const CFrame* frame) {
  std::vector<uint32_t> out;
  for (int y = 0; y < frame->pixelHeight(); ++y)
    for (int x = 0; x < frame->pixelWidth(); ++x) {
      const CColor c = frame->getPixel(x, y);
      out.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    }
  return out;
}

// The rectangle holding every pixel that differs between two images of the frame (empty: none).
CRect differences(const CFrame* frame, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  CRect box(frame->pixelWidth(), frame->pixelHeight(), 0, 0);
  for (int y = 0; y < frame->pixelHeight(); ++y)
    for (int x = 0; x < frame->pixelWidth(); ++x) {
      const size_t i = size_t(y) * size_t(frame->pixelWidth()) + size_t(x);
      if (a[i] == b[i]) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  return box.left < box.right ? box : CRect();
}

TEST_F(PagesTest, AClosedPopupLeavesTheFrameAsAFullRedrawShowsIt) {
  CFrame* frame = editor_->getFrame();
  ScriptedInput* input = frame->getScriptedInput();
  ASSERT_NE(input, nullptr);
  auto clickOn = [&](long tag, long buttons = kLButton) {
    const CPoint c = centreOf(at(tag));
    input->click(c.x, c.y, buttons);
    frame->idle();
  };
  auto expectClean = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(frame->getModalView(), nullptr);
    frame->idle();
    const std::vector<uint32_t> shown = framePixels(frame);
    frame->draw();
    const CRect left = differences(frame, shown, framePixels(frame));
    EXPECT_TRUE(left.isEmpty()) << "left painted: " << left.left << "," << left.top << " to " << left.right
                                << "," << left.bottom;
  };
  // The fixed-pitch pop-up from operator 1's coarse slider, fixed mode chosen, closed with OK or UNDO.
  for (long close : {tag::kClosePitchPopup, tag::kUndoPitchPopup}) {
    editor_->switchPage(1);
    frame->idle();
    clickOn(param::kCoarse, kRButton);
    ASSERT_EQ(frame->getModalView(), editor_->page(SynthEditor::kPitchPopup));
    clickOn(tag::kFixedMode);
    clickOn(close);
    expectClean(close == tag::kClosePitchPopup ? "pitch pop-up, OK" : "pitch pop-up, UNDO");
  }
  // The additive pop-up over the bank page, closed with its CLOSE box.
  editor_->switchPage(0);
  editor_->openAdditivePage(1);
  frame->idle();
  ASSERT_EQ(frame->getModalView(), editor_->page(SynthEditor::kAdditivePopup));
  clickOn(tag::kCloseAdditive);
  expectClean("additive pop-up");
}

}  // namespace
}  // namespace vorna::test
