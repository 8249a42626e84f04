// Which controls the editor builds, where, and on which parameter or object.
// Positions are those of the factory skin: frame controls in window
// coordinates, page controls in page coordinates.
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "editor/bitmap_font.h"
#include "editor/controls/curve_editor.h"
#include "editor/controls/envelope_editor.h"
#include "editor/controls/fixed_pitch_fields.h"
#include "editor/controls/in_place_text_field.h"
#include "editor/controls/logo_menu.h"
#include "editor/controls/menu_field.h"
#include "editor/controls/menu_kinds.h"
#include "editor/controls/operator_cell.h"
#include "editor/controls/page_button.h"
#include "editor/controls/param_fields.h"
#include "editor/controls/partial_field.h"
#include "editor/controls/program_entry.h"
#include "editor/controls/skin_slider.h"
#include "editor/controls/text_fields.h"
#include "editor/controls/text_label.h"
#include "editor/controls/three_state_button.h"
#include "editor/controls/wave_display.h"
#include "editor/editor_tags.h"
#include "editor/skin.h"
#include "editor/synth_editor.h"
#include "gui/c_frame.h"
#include "patch/param_index.h"
#include "patch/program.h"
#include "platform/error_report.h"

namespace vorna {

// Places a run of controls of one kind: each call makes one control in rect,
// adds and registers it (a host parameter's control shows the current value at
// once), then moves rect by the step, so that calls lay out a row or column.
class ControlPlacer {
 public:
  using Make = std::function<CControl*(const CRect& rect, long tag)>;

  // container is null for controls that go straight into the window and a page's container
  // otherwise. The make functions handed in here capture locals of the building method by
  // reference, so a placer must not outlive the method that creates it. Without a step, rect stays
  // where it is.
  ControlPlacer(SynthEditor& editor, CViewContainer* container, Make make, CPoint step = CPoint())
      : editor_(editor), container_(container), make_(std::move(make)), step_(step) {}

  // A second control beside each one: tag::kSecondControl + tag, in the rect moved by (2, -13)
  // (the read-out above a slider), or in readoutRect when one is given.
  ControlPlacer& withReadout(Make readout, const CRect* readoutRect = nullptr) {
    // Call this before the first place, since place looks at readout_ each time. The fixed rect is
    // copied, so the caller's may go away, but it does not move with the step: a second control
    // placed with it would put its read-out on top of the first one's.
    readout_ = std::move(readout);
    if (readoutRect) {
      readoutRect_ = *readoutRect;
      fixedReadout_ = true;
    }
    return *this;
  }

  // Returns false as soon as one addControl fails. rect is then not moved, and if the read-out was
  // the one that failed, its main control has already been added.
  bool place(long tag, CRect& rect) {
    if (!editor_.addControl(make_(rect, tag), container_)) return false;
    if (readout_) {
      // The read-out keeps the main control's size. A slider at (17, 420) gets its read-out at
      // (19, 407). This is worked out before the step below moves rect.
      CRect second = rect;
      second.offset(2, -13);
      if (fixedReadout_) second = readoutRect_;
      if (!editor_.addControl(readout_(second, tag + tag::kSecondControl), container_)) return false;
    }
    rect.offset(step_.x, step_.y);
    return true;
  }
  // Overload for temporaries and constant rects, which it copies so that the step is lost. A
  // caller that wants a row or column must pass a non-const CRect variable, which picks the
  // overload above.
  bool place(long tag, const CRect& at) {
    CRect rect = at;
    return place(tag, rect);
  }

 private:
  SynthEditor& editor_;
  CViewContainer* container_;
  Make make_;
  CPoint step_;
  Make readout_;
  CRect readoutRect_;
  bool fixedReadout_ = false;
};

namespace {

// Rect at (x, y) of a bitmap's size; frames: the images stacked in it.
CRect bitmapRect(int x, int y, int bitmap, int frames = 1) {
  // The entry must be held in the skin table, as an empty one gives null here. The checked size is
  // enough, so layout works before the pixels are loaded. With two frames, a bitmap 24 high gives
  // a rect 12 high.
  const CBitmap* b = skin::bitmap(bitmap);
  return CRect(x, y, x + b->getWidth(), y + b->getHeight() / frames);
}
CRect sized(int x, int y, int width, int height) { return CRect(x, y, x + width, y + height); }
// A number field n glyphs wide, one glyph high.
CRect glyphRect(int x, int y, int n) {
  // Each glyph takes one pixel more than its width, as spacing: three glyphs 6 wide make a field
  // 21 wide.
  const BitmapFont& font = BitmapFont::slot(0);
  return sized(x, y, (font.glyphWidth() + 1) * n, font.glyphHeight());
}

constexpr int kSmallButton = kSkinSmallButton;
constexpr int kPageButtonsLeft = 10;

}  // namespace

// Builds what stays visible around the pages, in window coordinates, so addControl gets a null
// container throughout. The first failure ends the build with false and leaves the controls made
// so far in place. The skin entries must have been acquired before, because most sizes come from
// them.
bool SynthEditor::buildFrameControls() {
  SynthEditor& ed = *this;
  // Page buttons: a row along the top, all as large as the bank button, each
  // next one after the previous one's own bitmap.
  {
    CBitmap* bank = skin::bitmap(kSkinBankButton);
    // The button bitmaps hold two frames stacked, hence half the height. The top edge is chosen so
    // that the buttons end exactly at kPageOrigin.y, where the pages begin.
    const int width = bank->getWidth(), height = bank->getHeight() / 2;
    int x = kPageButtonsLeft;
    for (int k = 0; k < kNoPage; ++k) {
      // Relies on pages and skin entries having the same order: k = 0 takes the bank button (entry
      // 2), k = 1 the first oscillator's (entry 3), k = 7 the first filter's (entry 9).
      CBitmap* bitmap = skin::bitmap(kSkinBankButton + k);
      const CRect size(x, kPageOrigin.y - height, x + width, kPageOrigin.y);
      if (!addControl(new (std::nothrow) PageButton(size, this, tag::kPageButton + k, bitmap,
                                                    skin::bitmap(kSkinTinyLed), plugin_),
                      nullptr))
        return false;
      x += bitmap->getWidth();
    }
    // The product logo after the last page button: the zoom menu.
    auto* logo =
        new (std::nothrow) LogoMenu(CRect(x, 0, getFrame()->getWidth(), kPageOrigin.y), this, tag::kZoomMenu);
    // logo is dereferenced only after this check, because the nothrow new may have given null. The
    // same order is kept for the other controls that are set up after being added.
    if (!addControl(logo, nullptr)) return false;
    for (int zoom : kZooms) logo->addEntry((std::to_string(zoom) + " %").c_str());
    showZoom();
  }
  auto paramField = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) ParamField(r, this, tag, ed);
  };
  // Voices and bend range have a number field but no slider. The field is therefore placed as the
  // main control, under the tag that a read-out beside a slider would have had.
  ControlPlacer fields(ed, nullptr, paramField);
  if (!fields.place(tag::kSecondControl + param::kVoices, glyphRect(46, 510, 3)) ||
      !fields.place(tag::kSecondControl + param::kBendRange, glyphRect(102, 510, 3)))
    return false;

  auto onOff = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) COnOffButton(r, this, tag, skin::bitmap(kSmallButton));
  };
  ControlPlacer buttons(ed, nullptr, onOff);
  // The glide toggle is tagged with its parameter index, while the other four carry editor tags.
  if (!buttons.place(tag::kMidiLearn, bitmapRect(473, 528, kSmallButton, 2)) ||
      !buttons.place(tag::kUserAssign, bitmapRect(473, 542, kSmallButton, 2)) ||
      !buttons.place(tag::kMidiOut, bitmapRect(585, 528, kSmallButton, 2)) ||
      !buttons.place(param::kGlideToggle, bitmapRect(585, 542, kSmallButton, 2)) ||
      !buttons.place(tag::kMpe, bitmapRect(685, 528, kSmallButton, 2)))
    return false;
  // The MPE state comes from the plug-in object and not from a parameter value, so it is fetched
  // by hand. The lookup needs the button to be registered, which the placing above has done.
  if (CControl* mpe = ed.registry().at(tag::kMpe)) mpe->setValue(plugin_->mpeEnabled() ? 1.0f : 0.0f);
  if (!addControl(new (std::nothrow) TimbreMenu(sized(685, 541, 88, 13), this, tag::kTimbreMenu, ed), nullptr))
    return false;

  auto slider = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) SkinSlider(r, this, tag, ed);
  };
  auto paramReadout = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) ParamReadout(r, this, tag, ed);
  };
  // Neither slider placer has a step, because the sliders are placed at explicit positions. The
  // user sliders below need a placer of their own, as their read-outs are of another class.
  ControlPlacer sliders(ed, nullptr, slider);
  sliders.withReadout(paramReadout);
  if (!sliders.place(param::kLevel, bitmapRect(17, 420, kSkinSliderBack)) ||
      !sliders.place(param::kVibratoDepth, bitmapRect(17, 464, kSkinSliderBack)))
    return false;

  auto userReadout = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) UserReadout(r, this, tag, ed);
  };
  ControlPlacer users(ed, nullptr, slider);
  users.withReadout(userReadout);
  // Listed row by row as seen on screen, while the control numbers run down the columns: 0, 1, 2
  // at x = 476 and 3, 4, 5 at x = 630, with rows 39 apart.
  static const struct {
    int control, x, y;
  } kUsers[] = {{0, 476, 420}, {3, 630, 420}, {1, 476, 459}, {4, 630, 459}, {2, 476, 498}, {5, 630, 498}};
  for (const auto& u : kUsers)
    if (!users.place(param::kUser + u.control, bitmapRect(u.x, u.y, kSkinSliderBack))) return false;

  // The modulation matrix: one cell per operator column and row, with the
  // mask object that enables it.
  for (int k = 0; k < kNumOperators; ++k) {
    for (int r = 0; r < 11; ++r) {
      // Rows 0-7: the amounts from operators 1-6 and the AM units; rows 8-10: the three outputs.
      int p, mask;
      // Parameters lie in runs of six, one run per row and one entry per operator. Row 2, column 3
      // is kFm + 15, drawn at (304, 443). Rows 8 to 10 start counting again from kOut1, so row 9,
      // column 0 is kOut1 + 6.
      if (r < 8) {
        p = param::kFm + 6 * r + k;
        mask = obj::kDisabledFm;
      } else {
        p = param::kOut1 + 6 * (r - 8) + k;
        mask = obj::kDisabledOscOut;
      }
      if (!addControl(new (std::nothrow) MatrixField(sized(208 + 32 * k, 421 + 11 * r, 24, 8), this,
                                                     p + tag::kSecondControl, ed, mask),
                      nullptr))
        return false;
    }
  }
  // AM source selection, and the AM units' outputs under it.
  for (int unit = 0; unit < 2; ++unit) {
    // Continues the matrix grid: 400 is 208 + 32 * 6, the column after the sixth operator.
    const int x = 400 + 32 * unit;
    // Eight cells share one object per unit, each cell standing for its row r. Tags run on across
    // the units, so unit 1, row 3 is kAmCell + 11.
    for (int r = 0; r < 8; ++r)
      if (!addControl(new (std::nothrow) OperatorCell(sized(x, 421 + 11 * r, 24, 8), this,
                                                      tag::kAmCell + 8 * unit + r, ed, obj::kAm + unit, r),
                      nullptr))
        return false;
    // y = 509 is 421 + 11 * 8, level with matrix rows 8 to 10. These parameters alternate between
    // the units, unlike the runs of six above: unit 1, output 2 is kAmLevel + 5.
    for (int j = 0; j < 3; ++j)
      if (!addControl(new (std::nothrow) MatrixField(sized(x, 509 + 11 * j, 24, 8), this,
                                                     tag::kSecondControl + param::kAmLevel + unit + 2 * j, ed,
                                                     obj::kDisabledFltOut),
                      nullptr))
        return false;
  }
  return buildTextFields();
}

bool SynthEditor::buildTextFields() {
  // Not in the frame until used.
  for (int i = 0; i < 3; ++i) {
    // These fields are created at (0, 0) and registered, but not passed to addControl. The editor
    // therefore keeps them through textFields_ and has to give them up itself in
    // releaseTextFields. For the same reason the null check and the error report are done here.
    textFields_[i] =
        new (std::nothrow) InPlaceTextField(sized(0, 0, 141, 24), this, tag::kTextField + i, *this);
    if (!textFields_[i]) {
      reportError(ErrorCode::kOutOfMemory, kErrorCaption);
      return false;
    }
    registry_.add(textFields_[i], tag::kTextField + i);
  }
  return true;
}

// Counterpart of buildTextFields. Null entries are skipped, so it also works after a build that
// stopped half-way, and calling it twice does no harm.
void SynthEditor::releaseTextFields() {
  for (InPlaceTextField*& field : textFields_) {
    if (!field) continue;
    // A field still on screen must leave the frame before it is released, or the frame would keep
    // a dangling pointer. The false asks removeView not to drop a reference, which leaves that to
    // the forget below.
    if (frame && frame->isChild(field)) frame->removeView(field, false);
    field->forget();
    // field refers to the array element itself, so this clears the editor's own pointer.
    field = nullptr;
  }
}

namespace {

// Takes the list from EditorViewState, so position c in a curve editor is the same curve that a
// stored selection c stands for. A hand-written list here could drift from the saved view state.
std::vector<int> oscillatorCurves(int op, int selector) {
  std::vector<int> curves;
  for (int c = 0; c < EditorViewState::curveCount(selector); ++c)
    curves.push_back(EditorViewState::curveObject(op, selector, c));
  return curves;
}

}  // namespace

// Fills the page containers, which must already exist in pages_: oscillators at 1 to 6, filters at
// 7 and 8, the others by name. Positions are relative to the page. As with the frame controls, the
// first failure returns false and nothing is taken back.
bool SynthEditor::buildPageControls() {
  SynthEditor& ed = *this;
  auto slider = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) SkinSlider(r, this, tag, ed);
  };
  auto coarse = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) CoarseSlider(r, this, tag, ed);
  };
  auto paramReadout = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) ParamReadout(r, this, tag, ed);
  };
  auto paramField = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) ParamField(r, this, tag, ed);
  };
  auto onOff = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) COnOffButton(r, this, tag, skin::bitmap(kSmallButton));
  };
  // Kick buttons are used for commands such as closing a pop-up or swapping the effects, which
  // have no lasting state to show. They use the same two-frame bitmap as the on/off buttons.
  auto kick = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) CKickButton(r, this, tag, skin::bitmap(kSmallButton));
  };
  // Only the width and height matter here; the helper below puts that size at a position.
  const CRect sliderSize = bitmapRect(0, 0, kSkinSliderBack);
  auto at = [&](int x, int y, const CRect& size) { return sized(x, y, size.width(), size.height()); };
  // Registers a graph control under the object tags of the curves it shows.
  auto registerCurves = [&](CControl* control, const std::vector<int>& curves, bool shared) {
    for (int object : curves) {
      // These four objects belong to no single oscillator and can turn up in the curve lists of
      // several pages. Only the first oscillator page registers them, so that pages 2 to 6 do not
      // claim the same tag again.
      const bool common = object == obj::kGlobalPitchEnv || object == obj::kGlobalPitchAmount ||
                          object == obj::kVibratoAftAmount || object == obj::kVibratoVelAmount;
      if (!common || shared) registry_.add(control, tag::kObject + object);
    }
  };

  // ---- bank page
  if (!buildBankPage()) return false;

  // ---- oscillator pages
  for (int o = 0; o < kNumOperators; ++o) {
    CViewContainer* page = pages_[1 + o];
    const bool first = o == 0;
    // The second argument is the selector of EditorViewState: 0 for the envelope editor, 1 for key
    // tracking, 2 for velocity. The view state's selections are stored under the same numbers.
    const auto envelopes = oscillatorCurves(o, 0);
    auto* envelope = new (std::nothrow) EnvelopeEditor(sized(6, 28, 558, 173), this, tag::kEnvelopeEditor + o,
                                                       ed, envelopes, EnvelopeRules::kOscillator);
    if (!addControl(envelope, page)) return false;
    // The envelope editor is now found both under its own tag and under the tag of each curve
    // registered here, so a changed object can be traced to the control that shows it.
    registerCurves(envelope, envelopes, first);

    // Made before the shaper curve because setLinkedSwitch below needs the finished button.
    auto* shaperSwitch = new (std::nothrow) COnOffButton(bitmapRect(572, 15, kSmallButton, 2), this,
                                                         tag::kShaperSwitch + o, skin::bitmap(kSmallButton));
    if (!addControl(shaperSwitch, page)) return false;
    const std::vector<int> shaper{obj::kWsCurve + o};
    auto* shaperCurve =
        new (std::nothrow) CurveEditor(sized(572, 28, 172, 172), this, tag::kShaperCurve + o, ed, shaper);
    if (!addControl(shaperCurve, page)) return false;
    shaperCurve->setMargins(3, 3, 3);
    shaperCurve->setLinkedSwitch(shaperSwitch);
    registerCurves(shaperCurve, shaper, first);

    const auto keyCurves = oscillatorCurves(o, 1);
    auto* keyTracking =
        new (std::nothrow) CurveEditor(sized(6, 227, 310, 135), this, tag::kKeyCurves + o, ed, keyCurves);
    if (!addControl(keyTracking, page)) return false;
    // Keeps the lowest 20 of the editor's 135 pixels free of the curve, for the keyboard strip set
    // next.
    keyTracking->setBottomMargin(20);
    keyTracking->setStrip(skin::bitmap(kSkinKeyboard));
    registerCurves(keyTracking, keyCurves, first);

    const auto velocityCurves = oscillatorCurves(o, 2);
    auto* velocity = new (std::nothrow)
        CurveEditor(sized(320, 227, 135, 135), this, tag::kVelocityCurves + o, ed, velocityCurves);
    if (!addControl(velocity, page)) return false;
    registerCurves(velocity, velocityCurves, first);

    // The three-state button is tagged with a parameter, kLfo + o, and its bitmap holds three
    // frames, so its height is divided by 3 and not by 2.
    if (!addControl(new (std::nothrow) WaveMenu(sized(465, 229, 130, sliderSize.height() + 4), this,
                                                tag::kWaveMenu + o, ed, o),
                    page) ||
        !addControl(new (std::nothrow) WaveDisplay(sized(464, 242, 130, 41), this, tag::kWaveDisplay + o, ed),
                    page) ||
        !addControl(new (std::nothrow) ThreeStateButton(bitmapRect(556, 214, kSkinSmallButton3, 3), this,
                                                        param::kLfo + o, skin::bitmap(kSkinSmallButton3)),
                    page))
      return false;
    ControlPlacer pitch(ed, page, coarse, CPoint(0, 39));
    pitch.withReadout(paramReadout);
    // A variable and not a temporary, because place has to move it: coarse lands at y = 309 and
    // fine at 348.
    CRect rect = at(464, 309, sliderSize);
    if (!pitch.place(param::kCoarse + o, rect) || !pitch.place(param::kFine + o, rect)) return false;
    ControlPlacer column(ed, page, slider, CPoint(0, 39));
    column.withReadout(paramReadout);
    rect = at(616, 231, sliderSize);
    // Each constant is the first of a run with one parameter per oscillator, so p + o picks this
    // page's. The four sliders land at y = 231, 270, 309 and 348, the last two level with coarse
    // and fine.
    for (int p : {param::kPitchMod, param::kRandomPitch, param::kPhase, param::kGlideTime})
      if (!column.place(p + o, rect)) return false;
  }

  // ---- filter pages
  for (int f = 0; f < 2; ++f) {
    // Laid out like an oscillator page but without a shaper, so the envelope editor takes the
    // freed width: 740 instead of 558.
    CViewContainer* page = pages_[7 + f];
    const std::vector<int> envelopes{obj::kFltEnv + f};
    auto* envelope = new (std::nothrow) EnvelopeEditor(
        sized(6, 28, 740, 173), this, tag::kFilterEnvelopeEditor + f, ed, envelopes, EnvelopeRules::kFilter);
    if (!addControl(envelope, page)) return false;
    registerCurves(envelope, envelopes, true);
    // Filter objects come in pairs, one per filter, so adding f gives the two pages separate
    // objects. That is why registerCurves can be told to register everything on both pages.
    const std::vector<int> keyCurves{obj::kFltKsCutoff + f, obj::kFltKsTime + f, obj::kFltKsRez + f,
                                     obj::kFltKtPan + f};
    auto* keyTracking = new (std::nothrow)
        CurveEditor(sized(6, 227, 310, 135), this, tag::kFilterKeyCurves + f, ed, keyCurves);
    if (!addControl(keyTracking, page)) return false;
    keyTracking->setBottomMargin(20);
    keyTracking->setStrip(skin::bitmap(kSkinKeyboard));
    registerCurves(keyTracking, keyCurves, true);
    const std::vector<int> velocityCurves{obj::kFltVsCutoff + f, obj::kFltVsTime + f,   obj::kFltVsRez + f,
                                          obj::kFltVsPan + f,    obj::kFltAtCutoff + f, obj::kFltAtRez + f};
    auto* velocity = new (std::nothrow)
        CurveEditor(sized(320, 227, 135, 135), this, tag::kFilterVelocityCurves + f, ed, velocityCurves);
    if (!addControl(velocity, page)) return false;
    registerCurves(velocity, velocityCurves, true);
    if (!addControl(new (std::nothrow) FilterModeMenu(sized(465, 229, 190, sliderSize.height() + 4), this,
                                                      tag::kFilterModeMenu + f, ed, f),
                    page))
      return false;
    ControlPlacer column(ed, page, slider, CPoint(0, 39));
    column.withReadout(paramReadout);
    CRect rect = at(464, 270, sliderSize);
    // The sliders land at y = 270, 309 and 348, the same rows as on the oscillator pages.
    for (int p : {param::kFilterCutoff, param::kFilterRez, param::kFilterEnvMod})
      if (!column.place(p + f, rect)) return false;
  }

  // ---- sequencer page: sixteen rows of light, note, velocity and length
  {
    CViewContainer* page = pages_[kSequencerPage];
    for (int i = 0; i < 16; ++i) {
      // The last row, i = 15, is at y = 318, which leaves room for the random button at 338.
      // Lights sit one pixel and number fields two pixels below the row's top.
      const int y = 33 + 19 * i;
      ControlPlacer lights(ed, page, onOff);
      ControlPlacer sliders(ed, page, slider);
      // The numbers stand to the right of the sliders, where withReadout's usual offset would not
      // put them. They are placed as controls of their own, with the kSecondControl tag added by
      // hand.
      ControlPlacer values(ed, page, paramField);
      if (!lights.place(tag::kStepLight + i, bitmapRect(14, y + 1, kSmallButton, 2)) ||
          !sliders.place(param::kStepNote + i, at(33, y, sliderSize)) ||
          !values.place(tag::kSecondControl + param::kStepNote + i, glyphRect(168, y + 2, 3)) ||
          !sliders.place(param::kStepVelocity + i, at(220, y, sliderSize)) ||
          !values.place(tag::kSecondControl + param::kStepVelocity + i, glyphRect(355, y + 2, 3)) ||
          !sliders.place(param::kStepLength + i, at(407, y, sliderSize)) ||
          !values.place(tag::kSecondControl + param::kStepLength + i, glyphRect(542, y + 2, 3)))
        return false;
    }
    // The usual offset from the slider at (594, 52) would give (596, 39) and the slider's size.
    // This read-out starts at y = 35 and is 128 wide instead.
    const CRect speedReadout = sized(596, 35, 128, BitmapFont::slot(0).glyphHeight());
    ControlPlacer speed(ed, page, slider);
    speed.withReadout(paramReadout, &speedReadout);
    ControlPlacer random(ed, page, onOff);
    if (!speed.place(param::kSpeed, at(594, 52, sliderSize)) ||
        !random.place(param::kRandomSeq, bitmapRect(14, 338, kSmallButton, 2)))
      return false;
    // No control is placed for kSteps itself, so its current value is passed on by hand. This has
    // to follow the loop that creates the step lights.
    showStepCount(param::kSteps, plugin_->getParameter(param::kSteps));
  }

  // ---- effects page
  {
    CViewContainer* page = pages_[kEffectsPage];
    const CRect menuSize(0, 0, sliderSize.width() + 40, sliderSize.height() + 4);
    if (!addControl(new (std::nothrow)
                        EffectTypeMenu(at(26, 45, menuSize), this, tag::kEffectTypeMenu, ed, 0),
                    page) ||
        !addControl(new (std::nothrow)
                        EffectTypeMenu(at(217, 45, menuSize), this, tag::kEffectTypeMenu + 1, ed, 1),
                    page))
      return false;
    ControlPlacer buttons(ed, page, onOff);
    ControlPlacer kicks(ed, page, kick);
    if (!buttons.place(param::kBypass, bitmapRect(400, 30, kSmallButton, 2)) ||
        !buttons.place(param::kSerialMode, bitmapRect(400, 51, kSmallButton, 2)) ||
        !kicks.place(tag::kSwapEffects, bitmapRect(400, 72, kSmallButton, 2)))
      return false;
    auto effectReadout = [&](const CRect& r, long tag) -> CControl* {
      return new (std::nothrow) EffectParamField(r, this, tag, ed);
    };
    // Six parameters per effect slot: slot 1, j = 2 is kEffectParam + 8. They fill y = 86 to 281
    // in steps of 39, and the mix slider at 320 is simply the next row. It has its own placer
    // because its read-out is a ParamReadout.
    for (int slot = 0; slot < 2; ++slot) {
      ControlPlacer params(ed, page, slider, CPoint(0, 39));
      params.withReadout(effectReadout);
      CRect rect = at(slot ? 216 : 25, 86, sliderSize);
      for (int j = 0; j < 6; ++j)
        if (!params.place(param::kEffectParam + 6 * slot + j, rect)) return false;
      ControlPlacer mix(ed, page, slider);
      mix.withReadout(paramReadout);
      if (!mix.place(param::kDryWet + slot, at(slot ? 216 : 25, 320, sliderSize))) return false;
    }
  }

  // ---- fixed-pitch pop-up
  {
    CViewContainer* page = pages_[kPitchPopup];
    ControlPlacer kicks(ed, page, kick);
    ControlPlacer buttons(ed, page, onOff);
    const BitmapFont& font = BitmapFont::slot(0);
    // Seven glyphs, each with one pixel of spacing, the same reckoning as in glyphRect.
    const int fieldWidth = 7 * font.glyphWidth() + 7;
    if (!kicks.place(tag::kClosePitchPopup, bitmapRect(42, 76, kSmallButton, 2)) ||
        !kicks.place(tag::kUndoPitchPopup, bitmapRect(88, 76, kSmallButton, 2)) ||
        !buttons.place(tag::kRatioMode, bitmapRect(15, 35, kSmallButton, 2)) ||
        !buttons.place(tag::kFixedMode, bitmapRect(102, 35, kSmallButton, 2)) ||
        !addControl(new (std::nothrow) RatioField(sized(19, 50, fieldWidth, 8), this, ed), page) ||
        !addControl(new (std::nothrow) FrequencyField(sized(107, 50, fieldWidth, 8), this, ed), page))
      return false;
  }

  return buildAdditivePage();
}

bool SynthEditor::buildBankPage() {
  SynthEditor& ed = *this;
  CViewContainer* page = pages_[kBankPage];
  const BitmapFont& font = BitmapFont::slot(0);
  const int entryWidth = (font.glyphWidth() + 1) * 24 + 6, entryHeight = font.glyphHeight() + 2;
  for (int i = 0; i < kNumPrograms; ++i) {
    // Two columns of 32: program 40 goes to x = 224, y = 10 + 11 * 8 = 98. An index of 64 or more
    // would be drawn over the second column.
    const int x = i < 32 ? 12 : 224, y = 10 + 11 * (i % 32);
    if (!addControl(new (std::nothrow)
                        ProgramEntry(sized(x, y, entryWidth, entryHeight), this, tag::kProgramEntry + i, ed),
                    page))
      return false;
  }
  auto* bankName = new (std::nothrow) TextDisplay(sized(445, 30, 256, 11), this, tag::kBankName, ed, 32);
  if (!addControl(bankName, page)) return false;
  bankName->setText(bankFileName_);
  // Text fields are registered under the tag of the object they show, like the curve editors.
  auto text = [&](int x, int y, long tag, int object, bool tuning) {
    return addControl(
        new (std::nothrow) ObjectTextField(sized(x, y, 256, 11), this, tag, ed, object, 32, tuning), page);
  };
  if (!text(445, 95, tag::kObject + obj::kAuthor, obj::kAuthor, false)) return false;
  for (int k = 0; k < 4; ++k)
    if (!text(445, 160 + 11 * k, tag::kObject + obj::kComment + k, obj::kComment + k, false)) return false;
  if (!text(445, 253, tag::kObject + obj::kTuning, obj::kTuning, true)) return false;
  auto kick = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) CKickButton(r, this, tag, skin::bitmap(kSmallButton));
  };
  ControlPlacer files(ed, page, kick);
  if (!files.place(tag::kLoadBank, bitmapRect(441, 302, kSmallButton, 2)) ||
      !files.place(tag::kSaveBank, bitmapRect(441, 316, kSmallButton, 2)) ||
      !files.place(tag::kLoadPatch, bitmapRect(566, 302, kSmallButton, 2)) ||
      !files.place(tag::kSavePatch, bitmapRect(566, 316, kSmallButton, 2)))
    return false;
  auto* version = new (std::nothrow) TextLabel(sized(729, 352, 24, 16), "1.04", 16, kLeftText);
  // Checked here and not left to addControl, because setTag is called on the label first. The
  // constructor takes no tag, and the tag has to be set before the label is added.
  if (!version) {
    reportError(ErrorCode::kOutOfMemory, kErrorCaption);
    return false;
  }
  version->setTag(-1);
  if (!addControl(version, page)) return false;
  // Sends 1 to the entry of the program now in use. The entries must have been built and
  // registered by then.
  setParameter(tag::kProgramEntry + plugin_->getProgram(), 1.0f);
  return true;
}

bool SynthEditor::buildAdditivePage() {
  SynthEditor& ed = *this;
  CViewContainer* page = pages_[kAdditivePopup];
  // The table order is not the screen order: from left to right the columns are harmonic (27),
  // amplitude (59) and phase (91). Each needs 16 consecutive tags from firstTag on, one per
  // partial.
  static const struct {
    PartialColumn column;
    long firstTag;
    int x;
  } kColumns[] = {{PartialColumn::kHarmonic, tag::kPartialHarmonic, 27},
                  {PartialColumn::kPhase, tag::kPartialPhase, 91},
                  {PartialColumn::kAmplitude, tag::kPartialAmplitude, 59}};
  for (const auto& c : kColumns)
    for (int i = 0; i < 16; ++i)
      if (!addControl(new (std::nothrow) PartialField(sized(c.x, 50 + 11 * i, 26, 10), this, c.firstTag + i,
                                                      ed, c.column, i),
                      page))
        return false;
  auto* display = new (std::nothrow) WaveDisplay(sized(126, 52, 340, 170), this, tag::kPartialDisplay, ed);
  if (!addControl(display, page)) return false;
  // The same class is used on the oscillator pages, where the mouse stays enabled; here it is a
  // picture only.
  display->setMouseEnabled(false);
  display->setValue(1.0f);
  auto kick = [&](const CRect& r, long tag) -> CControl* {
    return new (std::nothrow) CKickButton(r, this, tag, skin::bitmap(kSmallButton));
  };
  ControlPlacer buttons(ed, page, kick);
  return buttons.place(tag::kLoadAdditive, bitmapRect(30, 258, kSmallButton, 2)) &&
         buttons.place(tag::kSaveAdditive, bitmapRect(100, 258, kSmallButton, 2)) &&
         buttons.place(tag::kCloseAdditive, bitmapRect(440, 258, kSmallButton, 2));
}

}  // namespace vorna
