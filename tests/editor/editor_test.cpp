// The editor shell: windows, pages, page buttons, the plug-in's calls into the
// editor, the bitmap fonts and the view block of the chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "editor/bitmap_font.h"
#include "editor/controls/number_field.h"
#include "editor/controls/page_button.h"
#include "editor/editor_tags.h"
#include "editor_fixture.h"
#include "gui/bmp_reader.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"
#include "gui/scripted_input.h"
#include "patch/byte_cursor.h"
#include "patch/envelope.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/param_table.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "platform/settings_store.h"

namespace vorna::test {
namespace {

CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST_F(EditorTest, OpensAndClosesAgainAndAgainOnAHeadlessFrame) {
  Instrument& plugin = makePlugin();
  SynthEditor* editor = editorOf(plugin);
  ASSERT_NE(editor, nullptr);
  const CBitmap* bankButton = skin::bitmap(kSkinBankButton);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(vst2(plugin).dispatcher(vst::effEditOpen, 0, 0, nullptr, 0.0f), 1);
    CFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isHeadless());
    EXPECT_EQ(frame->getBackground(), skin::bitmap(kSkinWindowBack));
    EXPECT_EQ(editor->currentPage(), 0);
    // Pages 0 to 10 at (12, 22), the pop-ups at the origin, each its background's size.
    for (int k = 0; k < SynthEditor::kNumPages; ++k) {
      CViewContainer* page = editor->page(k);
      ASSERT_NE(page, nullptr) << k;
      const CBitmap* background = page->getBackground();
      const CPoint origin = k < 11 ? CPoint(12, 22) : CPoint(0, 0);
      EXPECT_EQ(page->getViewSize(), CRect(origin, background->getWidth(), background->getHeight())) << k;
      EXPECT_EQ(frame->isChild(page), k == 0) << k;
    }
    // Page buttons: a row from x = 10, each the bank button's size, bottom edge at 22.
    int x = 10;
    for (int k = 0; k < 11; ++k) {
      PageButton* button = editor->pageButton(k);
      ASSERT_NE(button, nullptr) << k;
      EXPECT_EQ(editor->registry().at(tag::kPageButton + k), button);
      EXPECT_EQ(button->getViewSize(),
                CRect(x, 22 - bankButton->getHeight() / 2, x + bankButton->getWidth(), 22));
      EXPECT_EQ(button->getValue(), k == 0 ? 1.0f : 0.0f) << k;
      x += skin::bitmap(kSkinBankButton + k)->getWidth();
    }
    // The whole window is painted from the skin: a corner shows the window background.
    editor->idle();
    EXPECT_EQ(frame->getPixel(frame->getWidth() - 1, frame->getHeight() - 1),
              skin::bitmap(kSkinWindowBack)->getPixel(frame->getWidth() - 1, frame->getHeight() - 1));
    vst2(plugin).dispatcher(vst::effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->registry().at(tag::kPageButton), nullptr);
    EXPECT_EQ(editor->currentPage(), SynthEditor::kNoPage);
    // Only the editors hold the skin once the window is gone.
    for (int i = 0; i < kNumSkinBitmaps; ++i) EXPECT_EQ(skin::bitmap(i)->getNbReference(), 1) << i;
  }
}

TEST_F(EditorTest, PageButtonsSwitchPagesAndLightForWhatSounds) {
  Instrument& plugin = makePlugin();
  SynthEditor* editor = editorOf(plugin);
  ASSERT_TRUE(editor->open(nullptr));
  CFrame* frame = editor->getFrame();
  for (int k : {3, 9, 0, 10}) {
    frame->onMouseDown(centre(editor->pageButton(k)->getViewSize()), kLButton);
    EXPECT_EQ(editor->currentPage(), k);
    for (int j = 0; j < 11; ++j) {
      EXPECT_EQ(editor->pageButton(j)->getValue(), j == k ? 1.0f : 0.0f) << k << " " << j;
      EXPECT_EQ(frame->isChild(editor->page(j)), j == k) << k << " " << j;
    }
  }
  // Clicking the page shown keeps it.
  frame->onMouseDown(centre(editor->pageButton(10)->getViewSize()), kLButton);
  EXPECT_EQ(editor->currentPage(), 10);
  EXPECT_EQ(editor->pageButton(10)->getValue(), 1.0f);

  Program& edited = plugin.editedProgram();
  auto& shape = edited.objectAs<ShapeParam>(obj::kShape + 2);
  shape.setText("Basic\\Saw");
  plugin.refreshParamObject(obj::kShape + 2);
  EXPECT_TRUE(editor->pageButton(3)->isLightOn());
  shape.setMuted(true);
  plugin.refreshParamObject(obj::kShape + 2);
  EXPECT_FALSE(editor->pageButton(3)->isLightOn());
  edited.objectAs<IntParam>(obj::kFilterMode + 1).setValue(3);
  plugin.refreshParamObject(obj::kFilterMode + 1);
  EXPECT_TRUE(editor->pageButton(8)->isLightOn());
  EXPECT_FALSE(editor->pageButton(7)->isLightOn());
  edited.objectAs<IntParam>(obj::kFxType + 1).setValue(2);
  plugin.refreshParamObject(obj::kFxType + 1);
  EXPECT_TRUE(editor->pageButton(10)->isLightOn());
  // The step count lights the sequencer button.
  plugin.setParameter(param::kSteps, 0.5f);
  EXPECT_TRUE(editor->pageButton(9)->isLightOn());
  plugin.setParameter(param::kSteps, 0.0f);
  EXPECT_FALSE(editor->pageButton(9)->isLightOn());
  editor->close();
}

TEST_F(EditorTest, PluginCallsReachTheEditor) {
  Instrument& plugin = makePlugin();
  SynthEditor* editor = editorOf(plugin);
  ASSERT_TRUE(editor->open(nullptr));
  // A control of host parameter 5 and its read-out (tag + 402) follow the plug-in.
  auto* main = new CControl(CRect(0, 0, 10, 10), editor, 5);
  auto* readout = new CControl(CRect(0, 20, 10, 30), editor, 5 + 402);
  ASSERT_TRUE(editor->addControl(main, editor->page(1)));
  ASSERT_TRUE(editor->addControl(readout, editor->page(1)));
  EXPECT_EQ(main->getValue(), plugin.getParameter(param::kCoarse + 3));
  EXPECT_EQ(main->getDefaultValue(), paramInfo(param::kCoarse + 3).defaultValue);
  plugin.setParameter(param::kCoarse + 3, 0.25f);
  EXPECT_EQ(main->getValue(), plugin.getParameter(param::kCoarse + 3));
  EXPECT_EQ(readout->getValue(), plugin.getParameter(param::kCoarse + 3));
  // The editor's change goes to the plug-in.
  main->setValue(0.75f);
  editor->valueChanged(nullptr, main);
  EXPECT_NEAR(plugin.getParameter(param::kCoarse + 3), 0.75f, 1e-6f);

  // The host tempo.
  plugin.applyHostTempo(90.0f);
  EXPECT_FLOAT_EQ(SynthEditor::sharedBeatsPerSecond(), 1.5f);

  // Wheel steps forwarded by the host: swallowed while a pop-up page is shown.
  const auto wheel = [&] {
    return vst2(plugin).dispatcher(vst::effVendorSpecific, vst::fourCC('s', 't', 'C', 'A'),
                             vst::fourCC('W', 'h', 'e', 'e'), nullptr, 1.0f);
  };
  EXPECT_EQ(wheel(), 0);
  ASSERT_NE(editor->showPopup(SynthEditor::kAdditivePopup, nullptr), nullptr);
  EXPECT_EQ(wheel(), 1);
  EXPECT_EQ(vst2(plugin).dispatcher(vst::effVendorSpecific, vst::fourCC('s', 't', 'C', 'A'), 0, nullptr, 1.0f), 0);
  editor->showPopup(SynthEditor::kClosePopup, nullptr);
  EXPECT_EQ(editor->getFrame()->getModalView(), nullptr);
  EXPECT_EQ(wheel(), 0);

  // Keys go to the focus view; with none the host keeps them.
  EXPECT_EQ(vst2(plugin).dispatcher(vst::effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
  EXPECT_EQ(vst2(plugin).dispatcher(vst::effSetEditKnob, 0, 2, nullptr, 0.0f), 1);
  EXPECT_EQ(AEffGUIEditor::getKnobMode(), 2);
  editor->close();
  // A closed editor ignores parameter changes.
  plugin.setParameter(param::kCoarse + 3, 0.5f);
}

// ---- bitmap fonts -------------------------------------------------------------------

TEST(BitmapFont, MetricsAndGlyphByGlyphDrawing) {
  // 100 glyphs of 3 × 2 pixels; glyph i is painted in the colour (i, 200, 0).
  BmpImage image;
  image.width = 300 + 2;  // two spare columns do not make a glyph
  image.height = 2;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels.push_back(uint32_t(std::min(x / 3, 99)) << 16 | 200u << 8);
  CBitmap bitmap;
  bitmap.setImage(image);
  BitmapFont& font = BitmapFont::slot(1);
  font.setBitmap(&bitmap);
  EXPECT_EQ(font.glyphWidth(), 3);
  EXPECT_EQ(font.glyphHeight(), 2);
  EXPECT_FLOAT_EQ(font.inverseAdvance(), 0.25f);
  EXPECT_EQ(&BitmapFont::slot(7), &BitmapFont::slot(0));

  COffscreenContext context(nullptr, 40, 4, CColor{9, 9, 9, 0});
  const char text[] = {'a', 'B', char(200), 0};
  font.drawText(&context, CRect(1, 1, 40, 4), text, 5, true);
  const auto glyphAt = [&](int k) { return context.getPoint(CPoint(1 + 4 * k + 1, 2)); };
  EXPECT_EQ(glyphAt(0), (CColor{'A' - 32, 200, 0, 0}));  // capitals on request
  EXPECT_EQ(glyphAt(1), (CColor{'B' - 32, 200, 0, 0}));
  EXPECT_EQ(glyphAt(2), (CColor{0, 200, 0, 0}));  // a code past 131 draws a space
  EXPECT_EQ(glyphAt(3), (CColor{0, 200, 0, 0}));  // the field is filled with spaces
  EXPECT_EQ(glyphAt(4), (CColor{0, 200, 0, 0}));
  EXPECT_EQ(context.getPoint(CPoint(1 + 4 * 5 + 1, 2)), (CColor{9, 9, 9, 0}));  // n glyphs, no more
  EXPECT_EQ(context.getPoint(CPoint(4, 2)), (CColor{9, 9, 9, 0}));              // the gap between glyphs
  EXPECT_EQ(context.getPoint(CPoint(2, 3)), (CColor{9, 9, 9, 0}));              // one glyph high
  font.drawText(&context, CRect(1, 1, 40, 4), "a", 1, false);
  EXPECT_EQ(glyphAt(0), (CColor{'a' - 32, 200, 0, 0}));
  font.setBitmap(nullptr);
}

// ---- the view block ----------------------------------------------------------------

float envelopeTotal(const Program& program, int object) {
  return dynamic_cast<const Envelope&>(program.object(object)).totalTime();
}

TEST(EditorViewState, TakesValuesInRangeAndKeepsTheOldOnesOtherwise) {
  Program program;
  const float total = envelopeTotal(program, obj::kOscPitch + 4);
  ASSERT_GT(total, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EditorViewState state;
  ASSERT_TRUE(state.setSelection(4, 0, 2));  // page 5 shows its pitch envelope
  const struct {
    float zoom, start;
    int32_t envelope, keyTracking, velocity, page;
    bool taken;
  } cases[] = {
      {0.01f, 0.0f, 0, 0, 0, 0, true},           {5.0f, 2.0f * total, 3, 8, 11, 10, true},
      {0.009f, -0.001f, -1, -1, -1, -1, false},  {5.001f, 2.0f * total * 1.001f, 4, 9, 12, 11, false},
      {nan, nan, 1000, 1000, 1000, 1000, false},
  };
  for (const auto& c : cases) {
    EditorViewState base;
    ASSERT_TRUE(base.setSelection(4, 0, 2));
    ASSERT_TRUE(base.setZoom(4, 2.5f));
    ASSERT_TRUE(base.setViewStart(4, 0.5f * total, program));
    ASSERT_TRUE(base.setPage(3));
    uint8_t block[EditorViewState::kBlockSize];
    uint8_t* w = block;
    base.write(w);
    ASSERT_EQ(w - block, 124);
    // Record 4 (zoom, start, three selections) and the page word, rewritten.
    uint8_t* r = block + 4 * 20;
    putWord(r, c.zoom);
    putWord(r, c.start);
    putWord(r, c.envelope);
    putWord(r, c.keyTracking);
    putWord(r, c.velocity);
    r = block + 120;
    putWord(r, c.page);
    const uint8_t* p = block;
    base.read(p, program);
    EXPECT_EQ(p - block, 124);
    if (c.taken) {
      EXPECT_EQ(base.zoom(4), c.zoom);
      EXPECT_EQ(base.viewStart(4), c.start);
      EXPECT_EQ(base.selection(4, 0), c.envelope);
      EXPECT_EQ(base.selection(4, 1), c.keyTracking);
      EXPECT_EQ(base.selection(4, 2), c.velocity);
      EXPECT_EQ(base.page(), c.page);
    } else {
      EXPECT_EQ(base.zoom(4), 2.5f);
      EXPECT_EQ(base.viewStart(4), 0.5f * total);
      EXPECT_EQ(base.selection(4, 0), 2);
      EXPECT_EQ(base.selection(4, 1), 0);
      EXPECT_EQ(base.selection(4, 2), 0);
      EXPECT_EQ(base.page(), 3);
    }
  }
  // The view start is held to twice the total time of the envelope shown.
  const float global = envelopeTotal(program, obj::kGlobalPitchEnv);
  EditorViewState other;
  ASSERT_TRUE(other.setSelection(0, 0, 3));
  EXPECT_TRUE(other.setViewStart(0, 2.0f * global, program));
  EXPECT_FALSE(other.setViewStart(0, 2.0f * global + 0.01f, program));
}

// Every number field of a host parameter drags from the value it shows, also
// the first drag after the editor opens on a loaded program: the read-outs
// above sliders (main level, vibrato depth, an operator's fine pitch) and the
// fields of their own (bend range).
TEST_F(EditorTest, TheFirstDragOfAFieldStartsFromTheValueItShows) {
  struct Case {
    long tag;
    int page;
    float shown;
    int pixels;  // up is negative
    float expected;
  };
  // Read-outs: the second character from the right steps by 0.01 a pixel; the
  // bend range field's first character by 0.05.
  const Case cases[] = {{tag::kSecondControl + param::kLevel, 0, 0.47f, -40, 0.87f},
                        {tag::kSecondControl + param::kVibratoDepth, 0, 1.0f, 2, 0.98f},
                        {tag::kSecondControl + param::kFine, 1, 0.31f, -2, 0.33f},
                        {tag::kSecondControl + param::kBendRange, 0, 0.06f, -1, 0.11f}};
  Instrument& plugin = makePlugin();
  SynthEditor* editor = editorOf(plugin);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const int parameter = int(c.tag - tag::kSecondControl);
    // The program is loaded while the editor is closed, as when a session opens.
    plugin.editedProgram().setValue(parameter, c.shown);
    plugin.storeProgram(plugin.getProgram());
    plugin.setProgram(plugin.getProgram());
    ASSERT_TRUE(editor->open(nullptr));
    editor->switchPage(c.page);
    auto* field = dynamic_cast<NumberField*>(editor->registry().at(c.tag));
    ASSERT_NE(field, nullptr);
    const CRect r = field->getFrameRect();
    const int advance = BitmapFont::slot(0).glyphWidth() + 1;
    const int index = c.tag == tag::kSecondControl + param::kBendRange ? 0 : field->charCount() - 2;
    const CPoint at(r.left + index * advance + 1, (r.top + r.bottom) / 2);
    editor->getFrame()->getScriptedInput()->drag(at, CPoint(at.x, at.y + c.pixels), 1);
    editor->idle();
    EXPECT_NEAR(plugin.getParameter(parameter), c.expected, 1e-4f);
    editor->close();
  }
}

TEST_F(EditorTest, TheZoomSettingSizesTheWindowAndUnknownValuesGiveOneHundredPercent) {
  Instrument& plugin = makePlugin();
  SynthEditor* editor = editorOf(plugin);
  const struct {
    const char* setting;
    int width, height;
  } cases[] = {{"100", 784, 566}, {"150", 1176, 849}, {"200", 1568, 1132}, {"175", 784, 566}, {"big", 784, 566}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    plugin.settings().setString("Zoom", c.setting);
    vst::ERect* rect = nullptr;
    ASSERT_EQ(vst2(plugin).dispatcher(vst::effEditGetRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->right - rect->left, c.width);
    EXPECT_EQ(rect->bottom - rect->top, c.height);
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(editor->getFrame()->pixelWidth(), c.width);
    EXPECT_EQ(editor->getFrame()->pixelHeight(), c.height);
    // The views keep the skin's coordinates: the additive pop-up is centred in them.
    EXPECT_EQ(editor->getFrame()->getViewSize(), CRect(0, 0, 784, 566));
    editor->openAdditivePage(1);
    const CBitmap* additive = skin::bitmap(kSkinAdditiveBack);
    EXPECT_EQ(editor->page(SynthEditor::kAdditivePopup)->getViewSize().topLeft(),
              CPoint((784 - additive->getWidth()) / 2, (566 - additive->getHeight()) / 2));
    editor->close();
  }
}

TEST_F(EditorTest, AtTwoHundredPercentTheTwiceSizeSkinIsDrawnAndABadOneFallsBackToScaling) {
  namespace fs = std::filesystem;
  const std::string log = (skinFolder().parent_path() / "log.txt").string();
  setenv("VORNA_LOG", log.c_str(), 1);
  auto logText = [&] {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    // A skin with 1x bitmaps only: nothing to say, every bitmap is scaled.
    Instrument& plugin = makePlugin();
    ASSERT_TRUE(plugin.isInitialised());
    EXPECT_FALSE(skin::bitmap(kSkinWindowBack)->hasHighDensity());
    EXPECT_EQ(logText().find("skin:"), std::string::npos);
    dropPlugin(plugin);
  }
  const fs::path twice = skinFolder().parent_path() / "skin@2x";
  fs::copy(fs::path(VORNA_BUNDLE_DIR) / "skin@2x", twice, fs::copy_options::recursive);
  std::ofstream(twice / "kbd.bmp", std::ios::binary) << "BM damaged";
  fs::remove(twice / "tinyled.bmp");
  Instrument& plugin = makePlugin();
  SynthEditor* editor = editorOf(plugin);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->open(nullptr));  // the skin's pixels are loaded at the first open
  editor->close();
  EXPECT_TRUE(skin::bitmap(kSkinWindowBack)->hasHighDensity());
  EXPECT_FALSE(skin::bitmap(kSkinKeyboard)->hasHighDensity());
  EXPECT_FALSE(skin::bitmap(kSkinTinyLed)->hasHighDensity());
  EXPECT_NE(logText().find("kbd.bmp not used"), std::string::npos) << logText();
  EXPECT_NE(logText().find("tinyled.bmp is missing"), std::string::npos) << logText();
  unsetenv("VORNA_LOG");

  plugin.settings().setString("Zoom", "200");
  ASSERT_TRUE(editor->open(nullptr));
  editor->idle();
  CFrame* frame = editor->getFrame();
  // The logo in the window background, pixel for pixel its 2x drawing (a
  // scaled 1x logo would blur the letters' edges).
  BmpImage background;
  ASSERT_TRUE(readBmpFile((twice / "bg.bmp").string(), background));
  int differing = 0;
  for (int y = 6; y < 40; ++y)
    for (int x = 1440; x < 1560; ++x) {
      const uint32_t rgb = background.pixels[size_t(y) * background.width + size_t(x)];
      differing += !(frame->getPixel(x, y) == CColor{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0});
    }
  EXPECT_EQ(differing, 0);
  editor->close();
}

TEST_F(EditorTest, TheViewBlockRoundTripsThroughTheChunkWhetherTheWindowIsOpenOrNot) {
  Instrument& source = makePlugin();
  SynthEditor* editor = editorOf(source);
  const Program& program = source.editedProgram();
  EditorViewState& state = editor->viewState();
  for (int o = 0; o < 6; ++o) {
    ASSERT_TRUE(state.setZoom(o, 0.5f + 0.75f * o));
    ASSERT_TRUE(state.setSelection(o, 0, o % 4));
    ASSERT_TRUE(state.setViewStart(
        o, 0.1f * envelopeTotal(program, EditorViewState::curveObject(o, 0, o % 4)), program));
    ASSERT_TRUE(state.setSelection(o, 1, 8 - o));
    ASSERT_TRUE(state.setSelection(o, 2, 11 - o));
  }
  ASSERT_TRUE(state.setPage(7));
  void* data = nullptr;
  const int size = source.getChunk(&data, false);
  ASSERT_GT(size, 124);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  std::vector<uint8_t> block(chunk.end() - 124, chunk.end());
  uint8_t expected[124];
  uint8_t* w = expected;
  state.write(w);
  EXPECT_EQ(block, std::vector<uint8_t>(expected, expected + 124));

  Instrument& target = makePlugin();
  SynthEditor* other = editorOf(target);
  ASSERT_TRUE(other->open(nullptr));
  ASSERT_EQ(target.setChunk(chunk.data(), size, false), 1);
  EXPECT_EQ(other->currentPage(), 7);  // an open editor shows the page at once
  other->close();
  void* again = nullptr;
  const int size2 = target.getChunk(&again, false);
  ASSERT_EQ(size2, size);
  const uint8_t* tail = static_cast<uint8_t*>(again) + size2 - 124;
  EXPECT_EQ(std::vector<uint8_t>(tail, tail + 124), block);
  // ... and reopens on it.
  ASSERT_TRUE(other->open(nullptr));
  EXPECT_EQ(other->currentPage(), 7);
  other->close();
}

}  // namespace
}  // namespace vorna::test
