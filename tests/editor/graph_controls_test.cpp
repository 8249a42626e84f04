// Curve editors and wave displays: mappings, point and curve drags, adding and
// removing points, the curve selector, the linked switch and the wave display's
// click, driven through a headless frame's scripted mouse.
#include <gtest/gtest.h>

#include <vector>

#include "editor/controls/curve_editor.h"
#include "editor/controls/wave_display.h"
#include "graph_controls_fixture.h"
#include "gui/bmp_reader.h"
#include "gui/c_bitmap.h"

namespace vorna::test {
namespace {

// Centre of row `row` of a pop-up menu opened at where (rows of 16, a one-pixel border).
CPoint menuRow(const CPoint& where, int row) { return CPoint(where.x + 10, where.y + 1 + 16 * row + 8); }

class CurveEditorTest : public GraphControlTest {
 protected:
  // 200 × 100 at (10, 20): with the default margins the plot is 190 × 80 from (5, 15).
  CurveEditor* makeEditor(std::vector<int> curves = {obj::kKtLevel}) {
    return add(new CurveEditor(CRect(10, 20, 210, 120), &listener_, 642, *context_, std::move(curves)));
  }
  // Gives curve k the segments of a curve built by shape.
  template <class Shape>
  void shapeCurve(int k, Shape shape) {
    Envelope fresh("test", "test", 8, 1, 1.0f);
    shape(fresh);
    curveObject(k).copyFrom(fresh);
  }
};

TEST_F(CurveEditorTest, MapsTimesAndLevelsOntoThePlot) {
  CurveEditor* editor = makeEditor();
  EXPECT_EQ(editor->plotWidth(), 190);
  EXPECT_EQ(editor->plotHeight(), 80);
  struct Case {
    float value;
    int x;
    int y;
  };
  for (const Case& c : {Case{0.0f, 5, 95}, Case{0.5f, 100, 55}, Case{1.0f, 195, 15}, Case{0.25f, 52, 75}}) {
    EXPECT_EQ(editor->timeToX(c.value), c.x) << c.value;
    EXPECT_EQ(editor->levelToY(c.value), c.y) << c.value;
  }
  EXPECT_FLOAT_EQ(editor->xToTime(100), 0.5f);
  EXPECT_FLOAT_EQ(editor->yToLevel(75), 0.25f);
  EXPECT_FLOAT_EQ(editor->yToLevel(5), 1.125f);  // above the plot
  // New margins lay the plot out again.
  editor->setMargins(3, 3, 3);
  EXPECT_EQ(editor->plotWidth(), 194);
  EXPECT_EQ(editor->plotHeight(), 94);
  EXPECT_EQ(editor->timeToX(1.0f), 197);
  editor->setBottomMargin(20);
  EXPECT_EQ(editor->plotHeight(), 77);
  EXPECT_EQ(editor->levelToY(0.0f), 80);
}

TEST_F(CurveEditorTest, DraggingAPointMovesItAndShiftMakesItTenTimesSlower) {
  CurveEditor* editor = makeEditor();
  struct Case {
    long buttons;
    float time;
    float level;
  };
  for (const Case& c : {Case{kLButton, 0.6f, 0.6f}, Case{kLButton | kShift, 0.51f, 0.51f}}) {
    SCOPED_TRACE(c.buttons);
    shapeCurve(obj::kKtLevel, [](Envelope& e) { e.insertPoint(0.5f, 0.5f); });
    listener_.reports.clear();
    editor->updateHandles();
    const CPoint from = centre(editor, editor->pointHandle(1));
    ASSERT_EQ(from, at(editor, 100, 55));
    // 19 pixels right (a tenth of the plot's width), 8 up (a tenth of its height).
    script().drag(from, CPoint(from.x + 19, from.y - 8), 4, c.buttons);
    play();
    const Envelope& curve = curveObject(obj::kKtLevel);
    ASSERT_EQ(curve.count(), 2);
    EXPECT_NEAR(curve.segment(1).startTime, c.time, 1e-5f);
    EXPECT_NEAR(curve.segment(1).startLevel, c.level, 1e-5f);
    EXPECT_NEAR(curve.segment(0).endLevel, c.level, 1e-5f);
    EXPECT_NEAR(curve.totalTime(), 1.0f, 1e-6f);  // a curve's ends stay where they are
    EXPECT_EQ(listener_.reports.size(), 1u);      // once, at the release
    EXPECT_TRUE(editor->valueTipShown());
    EXPECT_NEAR(editor->valueTipValue(), c.level, 1e-5f);
  }
  // The tip hangs at the handle: left of it (the mouse is far from the left
  // edge) and above it (the level is not above 0.8).
  const CRect& anchor = editor->pointHandle(1);
  EXPECT_EQ(editor->tipAnchor(), &anchor);
  EXPECT_EQ(editor->lastTipBox().right, anchor.left - 2);
  EXPECT_EQ(editor->lastTipBox().bottom, anchor.top - 2);
  // A click on empty space takes the tip away.
  script().click(at(editor, 60, 80).x, at(editor, 60, 80).y);
  play();
  EXPECT_FALSE(editor->valueTipShown());
}

TEST_F(CurveEditorTest, ValueTipTurnsRoundAtThePlotsTopAndLeft) {
  CurveEditor* editor = makeEditor();
  editor->setMargins(5, 15, 5);
  const CRect anchor(20, 12, 25, 17);
  editor->setTipAnchor(&anchor);
  editor->setTipOffset(-2, -2);
  editor->showValueTip(0.5f);
  editor->draw(frame_->createDrawContext().get());
  // Left of and above the anchor; its top lies above mt - 4, so it goes below next time.
  EXPECT_EQ(editor->lastTipBox().right, 18);
  EXPECT_EQ(editor->lastTipBox().bottom, 10);
  EXPECT_EQ(editor->tipOffsetY(), 2);
  EXPECT_EQ(editor->tipOffsetX(), -2);
  editor->draw(frame_->createDrawContext().get());
  EXPECT_EQ(editor->lastTipBox().top, 14);
  // Now its left lies left of the margin: it goes right of the anchor next time.
  EXPECT_EQ(editor->tipOffsetX(), 2);
  editor->draw(frame_->createDrawContext().get());
  EXPECT_EQ(editor->lastTipBox().left, 22);
}

TEST_F(CurveEditorTest, RightClicksRemoveInnerPointsOnly) {
  CurveEditor* editor = makeEditor();
  struct Case {
    const char* name;
    bool curveHandle;
    int index;
    int count;
    size_t reports;
  };
  const Case cases[] = {{"first point", false, 0, 3, 0},
                        {"last point", false, 3, 3, 0},
                        {"inner point", false, 1, 2, 1},
                        {"curve handle", true, 2, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shapeCurve(obj::kKtLevel, [](Envelope& e) {
      e.insertPoint(0.25f, 0.2f);
      e.insertPoint(0.5f, 0.8f);
    });
    listener_.reports.clear();
    editor->updateHandles();
    const CPoint p =
        centre(editor, c.curveHandle ? editor->curveHandle(c.index) : editor->pointHandle(c.index));
    script().click(p.x, p.y, kRButton);
    play();
    const Envelope& curve = curveObject(obj::kKtLevel);
    EXPECT_EQ(curve.count(), c.count);
    EXPECT_EQ(listener_.reports.size(), c.reports);
    if (c.count == 2) {
      EXPECT_FLOAT_EQ(curve.segment(1).startTime, 0.5f);  // point 1 went
    }
  }
}

TEST_F(CurveEditorTest, RightClickOnEmptySpaceAddsAPointWithinThePlotOnly) {
  CurveEditor* editor = makeEditor();
  struct Case {
    int y;
    bool added;
  };
  // The plot runs from y = 15 (level 1) to 95 (level 0).
  for (const Case& c : {Case{55, true}, Case{15, true}, Case{95, true}, Case{5, false}, Case{98, false}}) {
    SCOPED_TRACE(c.y);
    shapeCurve(obj::kKtLevel, [](Envelope&) {});
    listener_.reports.clear();
    const CPoint p = at(editor, 62, c.y);
    script().click(p.x, p.y, kRButton);
    play();
    const Envelope& curve = curveObject(obj::kKtLevel);
    ASSERT_EQ(curve.count(), c.added ? 2 : 1);
    EXPECT_EQ(listener_.reports.size(), c.added ? 1u : 0u);
    if (c.added) {
      EXPECT_FLOAT_EQ(curve.segment(1).startTime, editor->xToTime(62));
      EXPECT_FLOAT_EQ(curve.segment(1).startLevel, editor->yToLevel(c.y));
    }
  }
  // A full curve refuses the point and nothing is reported.
  shapeCurve(obj::kKtLevel, [](Envelope& e) {
    for (int i = 1; i < 8; ++i) e.insertPoint(i * 0.1f, 0.0f);
  });
  ASSERT_EQ(curveObject(obj::kKtLevel).count(), 8);
  listener_.reports.clear();
  const CPoint p = at(editor, 190, 40);
  script().click(p.x, p.y, kRButton);
  play();
  EXPECT_EQ(curveObject(obj::kKtLevel).count(), 8);
  EXPECT_TRUE(listener_.reports.empty());
}

TEST_F(CurveEditorTest, DraggingACurveHandleSetsTheCurveFromTheMouse) {
  CurveEditor* editor = makeEditor();
  struct Case {
    long buttons;
    float curve;
  };
  // Up from the handle at (100, 55) to y = 35: level 0.75, or four small Shift steps.
  for (const Case& c : {Case{kLButton, 0.75f}, Case{kLButton | kShift, 0.5004f}}) {
    SCOPED_TRACE(c.buttons);
    shapeCurve(obj::kKtLevel, [](Envelope& e) { e.setPointLevel(0, 0.0f); });
    listener_.reports.clear();
    editor->updateHandles();
    const CPoint from = centre(editor, editor->curveHandle(0));
    ASSERT_EQ(from, at(editor, 100, 55));
    script().drag(from, CPoint(from.x, from.y - 20), 4, c.buttons);
    play();
    EXPECT_NEAR(curveObject(obj::kKtLevel).segment(0).curve, c.curve, 1e-5f);
    EXPECT_EQ(listener_.reports.size(), 1u);
    EXPECT_NEAR(editor->valueTipValue(), c.curve, 1e-5f);
  }
}

TEST_F(CurveEditorTest, SelectorMenuChoosesTheCurveAndIsAbsentWithOneCurve) {
  CurveEditor* single = makeEditor();
  EXPECT_TRUE(single->selectorBox().isEmpty());
  EXPECT_EQ(single->curveCount(), 1);
  frame_->removeView(single);

  CurveEditor* editor = makeEditor({obj::kKtLevel, obj::kKtTime, obj::kKtPitch});
  EXPECT_EQ(editor->selectorBox(), CRect(4, 3, 114, 11));
  editor->showValueTip(0.3f);
  const CPoint box = at(editor, 4, 3);
  // Click the box, then the third entry of the menu that opens at it.
  script().click(box.x + 5, box.y + 3);
  const CPoint row = menuRow(box, 2);
  script().click(row.x, row.y);
  play();
  EXPECT_EQ(editor->currentCurve(), 2);
  EXPECT_EQ(&editor->curve(), &curveObject(obj::kKtPitch));
  EXPECT_FALSE(editor->valueTipShown());
  EXPECT_TRUE(listener_.reports.empty());
  EXPECT_FALSE(editor->selectCurve(3));
  EXPECT_EQ(editor->currentCurve(), 2);

  // One curve: the same clicks change nothing.
  single = makeEditor();
  script().click(box.x + 5, box.y + 3).click(row.x, row.y);
  play();
  EXPECT_EQ(single->currentCurve(), 0);
  EXPECT_TRUE(listener_.reports.empty());
}

TEST_F(CurveEditorTest, DrawsTheCurveAndItsHandlesInTheirColours) {
  CurveEditor* editor = makeEditor();
  shapeCurve(obj::kKtLevel, [](Envelope& e) { e.insertPoint(0.5f, 0.5f); });
  play();
  const CRect view = editor->getViewSize();
  auto pixel = [&](int x, int y) { return frame_->getPixel(view.left + x, view.top + y); };
  editor->updateHandles();
  auto anyIn = [&](const CRect& r, const CColor& colour) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (pixel(x, y) == colour) return true;
    return false;
  };
  // Point 1's square at (100, 55): its outline's corner; curve handle of segment 0 at (52, 35).
  EXPECT_EQ(pixel(98, 53), roleColor(kColorPointHandle));
  const CRect& handle = editor->curveHandle(0);
  EXPECT_EQ(handle, CRect(50, 33, 55, 38));
  EXPECT_TRUE(anyIn(handle, roleColor(kColorCurveHandle)));
  // The straight line between the handles (y = 44.9 at x = 76), and the grid's corner.
  EXPECT_TRUE(anyIn(CRect(76, 43, 77, 47), roleColor(kColorCurve)));
  EXPECT_FALSE(anyIn(CRect(76, 60, 77, 90), roleColor(kColorCurve)));
  EXPECT_EQ(pixel(5, 95), roleColor(kColorGrid));

  // A strip bitmap sits at the margin with its bottom 4 pixels above the control's.
  BmpImage image;
  image.width = 20;
  image.height = 6;
  image.pixels.assign(120, 0xFF8000u);
  auto* strip = new CBitmap();
  strip->setImage(image);
  editor->setStrip(strip);
  strip->forget();
  play();
  const CColor orange{255, 128, 0, 0};
  EXPECT_EQ(pixel(5, 95), orange);
  EXPECT_EQ(pixel(24, 90), orange);
  EXPECT_NE(pixel(25, 90), orange);
  EXPECT_NE(pixel(5, 96), orange);
  EXPECT_NE(pixel(5, 89), orange);
}

TEST_F(CurveEditorTest, LinkedSwitchFollowsTheCurvesSwitch) {
  CurveEditor* editor = makeEditor({obj::kWsCurve});
  auto* button = add(new CControl(CRect(300, 20, 310, 30)));
  editor->setLinkedSwitch(button);
  for (int on : {1, 0, 1}) {
    curveObject(obj::kWsCurve).setSwitch(on);
    button->setDirty(false);
    editor->setDirty(true);
    EXPECT_EQ(button->getValue(), float(on));
    EXPECT_TRUE(button->isDirty());
  }
}

class WaveDisplayTest : public GraphControlTest {};

TEST_F(WaveDisplayTest, ClickFlipsTheValueAndTheLinesColour) {
  auto* display = add(new WaveDisplay(CRect(20, 20, 120, 60), &listener_, 630, *context_));
  EXPECT_EQ(display->pointCount(), 100);
  EXPECT_EQ(display->marginX(), 0);
  const std::vector<float> half(60, 0.5f);
  display->setPoints(half.data(), 60);
  EXPECT_FLOAT_EQ(display->point(59), 0.5f);
  EXPECT_FLOAT_EQ(display->point(60), 0.0f);   // past the values given
  EXPECT_FLOAT_EQ(display->point(100), 0.0f);  // past the columns
  struct Case {
    long buttons;
    float value;
    size_t reports;
  };
  // Exactly the left button flips; Shift + left or the right button do nothing.
  const Case cases[] = {{kLButton, 1, 1}, {kLButton | kShift, 1, 1}, {kRButton, 1, 1}, {kLButton, 0, 2}};
  for (const Case& c : cases) {
    script().click(50, 40, c.buttons);
    play();
    EXPECT_EQ(display->getValue(), c.value);
    EXPECT_EQ(listener_.reports.size(), c.reports);
    // The line at level 0.5 (y = 20 + 20) in the colour of the state.
    EXPECT_EQ(frame_->getPixel(40, 40), roleColor(c.value == 1 ? kColorWaveOn : kColorWaveMuted));
  }
  EXPECT_EQ(frame_->getPixel(119, 50), roleColor(kColorGrid));  // the frame one pixel inside the edge
  display->clear();
  EXPECT_FLOAT_EQ(display->point(10), 0.0f);
  display->setMouseEnabled(false);
  script().click(50, 40);
  play();
  EXPECT_EQ(display->getValue(), 0);
}

}  // namespace
}  // namespace vorna::test
