// The kit's controls driven through a headless frame and its scripted mouse.
#include <gtest/gtest.h>

#include "gui/bmp_reader.h"
#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui/c_option_menu.h"
#include "gui/c_text_edit.h"
#include "gui/scripted_input.h"
#include "gui_test_util.h"

namespace vorna {
namespace {

using test::RecordingListener;

constexpr CColor kRed{255, 0, 0, 0};
constexpr CColor kBlue{0, 0, 255, 0};
constexpr CColor kGrey{50, 50, 50, 0};

// w × 2h: upper half red, lower half blue (a two-frame button bitmap).
CBitmap* twoFrameBitmap(int w, int h) {
  BmpImage image;
  image.width = w;
  image.height = 2 * h;
  for (int i = 0; i < 2 * w * h; ++i) image.pixels.push_back(i < w * h ? 0xFF0000u : 0x0000FFu);
  CBitmap* b = new CBitmap();
  b->setImage(image);
  return b;
}

class Controls : public testing::Test {
 protected:
  Controls() : frame(new CFrame(CRect(0, 0, 200, 150), nullptr, nullptr)) {
    frame->setBackgroundColor(kGrey);
    script = frame->getScriptedInput();
  }
  ~Controls() override { frame->forget(); }

  // Plays the script through the frame's idle.
  void play() { frame->idle(); }

  CFrame* frame;
  ScriptedInput* script;
  RecordingListener listener;
};

TEST_F(Controls, HeadlessFrameIsValidAndScripted) {
  ASSERT_TRUE(frame->isValid());
  EXPECT_TRUE(frame->isHeadless());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(frame->getOuterWindow(), nullptr);
}

TEST_F(Controls, KickButtonReportsPressAndRelease) {
  CBitmap* bitmap = twoFrameBitmap(20, 10);
  auto* button = new CKickButton(CRect(10, 10, 30, 20), &listener, 776, bitmap);
  frame->addView(button);
  struct Case {
    const char* name;
    std::vector<CPoint> path;  // pressed at the first point, held along the rest, let go at the last
    std::vector<float> reports;
  };
  const Case cases[] = {
      {"plain click", {CPoint(15, 15)}, {1, 0}},
      {"moving on the button", {CPoint(15, 15), CPoint(25, 12), CPoint(28, 18)}, {1, 0}},
      {"leaving while pressed", {CPoint(15, 15), CPoint(50, 15), CPoint(60, 40)}, {1, 0}},
      {"leaving and coming back", {CPoint(15, 15), CPoint(50, 15), CPoint(20, 15)}, {1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    listener.reports.clear();
    for (const CPoint& p : c.path) script->move(p.x, p.y, kLButton);
    script->move(c.path.back().x, c.path.back().y, 0);
    play();
    EXPECT_EQ(listener.values(), c.reports) << c.name;
    EXPECT_EQ(button->getValue(), 0) << c.name;
    EXPECT_EQ(script->pending(), 0u) << c.name;
  }
  // While held the lower frame shows; after release the upper one again.
  script->move(15, 15, kLButton).move(15, 15, kLButton);
  frame->idle();
  EXPECT_EQ(frame->getPixel(15, 15), kRed);
  listener.reports.clear();
  script->click(15, 15, kRButton);  // other buttons do nothing
  play();
  EXPECT_TRUE(listener.reports.empty());
  bitmap->forget();
}

TEST_F(Controls, KickButtonShowsPressedFrameWhileHeld) {
  CBitmap* bitmap = twoFrameBitmap(20, 10);
  // A listener that looks at the window when the press is reported.
  struct Peek : CControlListener {
    CFrame* frame;
    std::vector<CColor> seen;
    void valueChanged(CDrawContext*, CControl*) override { seen.push_back(frame->getPixel(15, 15)); }
  } peek;
  peek.frame = frame;
  frame->addView(new CKickButton(CRect(10, 10, 30, 20), &peek, 1, bitmap));
  script->click(15, 15);
  play();
  EXPECT_EQ(peek.seen, (std::vector<CColor>{kBlue, kRed}));
  bitmap->forget();
}

TEST_F(Controls, OnOffButtonFlipsOnLeftClickOnly) {
  CBitmap* bitmap = twoFrameBitmap(20, 10);
  auto* button = new COnOffButton(CRect(10, 10, 30, 20), &listener, 676, bitmap);
  frame->addView(button);
  frame->draw();
  EXPECT_EQ(frame->getPixel(12, 12), kRed);
  script->click(12, 12);
  play();
  EXPECT_EQ(button->getValue(), 1);
  EXPECT_EQ(frame->getPixel(12, 12), kBlue);
  script->click(12, 12, kRButton).click(100, 100).click(12, 12, kLButton | kShift);
  play();
  EXPECT_EQ(listener.values(), (std::vector<float>{1, 0}));
  EXPECT_EQ(frame->getPixel(12, 12), kRed);
  button->setMouseEnabled(false);
  script->click(12, 12);
  play();
  EXPECT_EQ(listener.reports.size(), 2u);
  bitmap->forget();
}

class Slider : public Controls {
 protected:
  Slider() {
    handle = new CBitmap(10, 10);
    // Handle's left edge from x = 10 to x = 100: 90 pixels of travel.
    slider = new CHorizontalSlider(CRect(10, 10, 110, 20), &listener, 1, 10, 100, handle, nullptr);
    frame->addView(slider);
  }
  ~Slider() override { handle->forget(); }

  CBitmap* handle;
  CHorizontalSlider* slider;
};

TEST_F(Slider, DragMovesTheHandleWithTheMouse) {
  EXPECT_EQ(slider->getHandleRect(), CRect(10, 10, 20, 20));
  script->drag(CPoint(15, 15), CPoint(60, 15), 3);  // grabbed 5 pixels into the handle
  play();
  EXPECT_FLOAT_EQ(slider->getValue(), 45.0f / 90.0f);
  ASSERT_EQ(listener.reports.size(), 3u);
  EXPECT_FLOAT_EQ(listener.reports[0].value, 15.0f / 90.0f);
  EXPECT_EQ(slider->getHandleRect().left, 55);
  // Far past either end the value stays in range.
  script->drag(CPoint(60, 15), CPoint(400, 15), 2);
  play();
  EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
  script->drag(CPoint(105, 15), CPoint(-300, 15), 2);
  play();
  EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);
}

TEST_F(Slider, PressBesideTheHandleJumpsThereFirst) {
  script->click(60, 15);
  play();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_FLOAT_EQ(slider->getValue(), 45.0f / 90.0f);  // the handle's middle under the mouse
}

TEST_F(Slider, ShiftDragIsTenTimesFiner) {
  script->move(15, 15, kLButton).move(15 + 90, 15, kLButton | kShift).move(105, 15, 0);
  play();
  EXPECT_NEAR(slider->getValue(), 0.1f, 1e-6);
}

TEST_F(Slider, ControlClickSetsTheDefaultAndWheelSteps) {
  slider->setValue(0.9f);
  script->click(15, 15, kLButton | kControl);
  play();
  EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
  EXPECT_EQ(listener.reports.size(), 1u);
  struct Step {
    float distance;
    long modifiers;
    float expected;
  };
  const Step steps[] = {{1, 0, 0.6f}, {-2, 0, 0.4f}, {1, kShift, 0.41f}, {10, 0, 1.0f}, {-30, 0, 0.0f}};
  for (const Step& s : steps) {
    script->wheel(50, 15, s.distance, s.modifiers);
    play();
    EXPECT_NEAR(slider->getValue(), s.expected, 1e-6) << s.distance << " " << s.modifiers;
  }
  EXPECT_EQ(listener.reports.size(), 1u + 5u);
}

class Menu : public Controls {
 protected:
  Menu() {
    menu = new COptionMenu(CRect(10, 10, 110, 26), &listener, 624);
    menu->addEntry("One");
    menu->addEntry("-");
    menu->addEntry("Two");
    sub = new COptionMenu(CRect(), nullptr, -1);
    sub->addEntry("A");
    sub->addEntry("B");
    menu->addEntry(sub, "More");
    sub->forget();  // the menu keeps its own reference
    frame->addView(menu);
  }

  // The middle of row i of the root panel, which opens at the control's corner.
  static int rowY(int i) {
    const int tops[] = {11, 11 + 16, 11 + 16 + 7, 11 + 16 + 7 + 16};
    const int heights[] = {16, 7, 16, 16};
    return tops[i] + heights[i] / 2;
  }

  COptionMenu* menu;
  COptionMenu* sub;
};

TEST_F(Menu, EntriesAndSeparators) {
  EXPECT_EQ(menu->getNbEntries(), 4);
  EXPECT_TRUE(menu->isSeparator(1));
  EXPECT_FALSE(menu->isSeparator(0));
  EXPECT_STREQ(menu->getEntry(3), "More");
  EXPECT_EQ(menu->getSubMenu(3), sub);
  EXPECT_EQ(menu->getEntry(4), nullptr);
  EXPECT_EQ(menu->getCurrent(), -1);
  EXPECT_FALSE(menu->setCurrent(4));
}

TEST_F(Menu, ClickThenClickChoosesAnEntry) {
  script->click(20, 18).click(30, rowY(2));
  play();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].tag, 624);
  EXPECT_EQ(menu->getValue(), 2);
  EXPECT_EQ(menu->getCurrent(), 2);
  EXPECT_EQ(menu->getLastResult(), 2);
  EXPECT_EQ(script->pending(), 0u);
}

TEST_F(Menu, DragFromTheOpeningPressChooses) {
  script->move(20, 18, kLButton).move(30, 40, kLButton).move(30, rowY(0), kLButton).move(30, rowY(0), 0);
  play();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(menu->getCurrent(), 0);
}

TEST_F(Menu, SubmenuChoiceGivesThePath) {
  const int moreY = rowY(3);
  script->click(20, 18).move(30, moreY).move(10 + 100 + 20, moreY + 16);  // into "B" of the submenu
  script->click(10 + 100 + 20, moreY + 16);
  play();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(menu->getLastPath(), (std::vector<long>{3, 1}));
  long index = -1;
  EXPECT_EQ(menu->getLastItemMenu(index), sub);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(menu->getCurrent(), 3);
  EXPECT_EQ(sub->getCurrent(), 1);
  EXPECT_EQ(menu->getValue(), 3);
}

TEST_F(Menu, NothingIsChosenOutsideOnASeparatorOrOnASubmenuEntry) {
  menu->setCurrent(0);
  const std::vector<std::vector<CPoint>> clicks = {
      {CPoint(20, 18), CPoint(190, 140)},     // outside the panel
      {CPoint(20, 18), CPoint(30, rowY(1))},  // the separator; then the script ends
      {CPoint(20, 18), CPoint(30, rowY(3))},  // "More" opens its submenu but is no choice
      {CPoint(20, 18)},                       // opened, then the script ends
  };
  for (const auto& c : clicks) {
    for (const CPoint& p : c) script->click(p.x, p.y);
    play();
  }
  EXPECT_TRUE(listener.reports.empty());
  EXPECT_EQ(menu->getCurrent(), 0);
  // The pop-up left no trace in the window.
  frame->draw();
  const CColor behind = frame->getPixel(150, 60);
  EXPECT_EQ(behind, kGrey);
}

TEST_F(Menu, RightButtonTriggerOnlyWhenAsked) {
  script->click(20, 18, kRButton).click(30, rowY(0), kRButton);
  play();
  EXPECT_TRUE(listener.reports.empty());
  menu->setTriggerButtons(kLButton | kRButton);
  script->click(20, 18, kRButton).click(30, rowY(0), kRButton);
  play();
  EXPECT_EQ(listener.reports.size(), 1u);
}

TEST(MenuColumns, AMenuTallerThanTheFrameBreaksIntoColumns) {
  CFrame* frame = new CFrame(CRect(0, 0, 300, 150), nullptr, nullptr);
  RecordingListener listener;
  auto* menu = new COptionMenu(CRect(10, 10, 60, 26), &listener, 1);
  for (int i = 0; i < 20; ++i) menu->addEntry(("e" + std::to_string(i)).c_str());
  frame->addView(menu);
  // Nine rows of 16 fit in 148 pixels: columns of 9, 9 and 2 entries, each
  // 60 wide (the narrowest panel), the panel moved up to fit: top at 4.
  const int columnLeft = 10 + 1 + 60, rowTop = 4 + 1 + 2 * COptionMenu::kRowHeight;
  frame->getScriptedInput()->click(20, 18).click(columnLeft + 30, rowTop + 8);
  frame->idle();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(menu->getCurrent(), 11);
  frame->forget();
}

class TextEdit : public Controls {
 protected:
  TextEdit() {
    edit = new CTextEdit(CRect(10, 40, 110, 56), &listener, 611, "abc");
    frame->addView(edit);
  }
  CTextEdit* edit;
};

TEST_F(TextEdit, TypingAndReturnCommits) {
  script->click(20, 48);
  play();
  EXPECT_TRUE(edit->isEditing());
  EXPECT_EQ(frame->getFocusView(), edit);
  EXPECT_TRUE(listener.reports.empty());
  script->type("de").virtualKey(VKEY_BACK).virtualKey(VKEY_LEFT).type("X").virtualKey(VKEY_RETURN);
  play();
  EXPECT_FALSE(edit->isEditing());
  EXPECT_EQ(edit->getText(), "abcXd");
  EXPECT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(frame->getFocusView(), nullptr);
  char small[3];
  edit->getText(small, sizeof(small));
  EXPECT_STREQ(small, "ab");  // cut to fit, terminated
}

TEST_F(TextEdit, EscapeRestoresAndAPressElsewhereCommits) {
  edit->takeFocus();
  script->type("zz").virtualKey(VKEY_ESCAPE);
  play();
  EXPECT_EQ(edit->getText(), "abc");
  EXPECT_EQ(listener.reports.size(), 1u);
  edit->takeFocus();
  script->virtualKey(VKEY_HOME).virtualKey(VKEY_DELETE).click(150, 120);
  play();
  EXPECT_FALSE(edit->isEditing());
  EXPECT_EQ(edit->getText(), "bc");
  EXPECT_EQ(listener.reports.size(), 2u);
  script->type("ignored");  // keys without an edit go nowhere
  play();
  EXPECT_EQ(edit->getText(), "bc");
}

TEST_F(TextEdit, LengthIsLimited) {
  edit->setMaxLength(5);
  edit->takeFocus();
  script->type("defgh");
  play();
  edit->looseFocus();
  EXPECT_EQ(edit->getText(), "abcde");
}

TEST_F(Controls, ALoopThatNeverReadsTheLocationStillEnds) {
  struct Waiter : CView {
    using CView::CView;
    int polls = 0;
    void mouse(CDrawContext* context, CPoint&, long) override {
      while (context->getMouseButtons() & kLButton) ++polls;
    }
  };
  auto* waiter = new Waiter(CRect(0, 0, 50, 50));
  frame->addView(waiter);
  script->move(10, 10, kLButton).move(20, 20, kLButton).move(20, 20, 0);
  play();
  EXPECT_GT(waiter->polls, 0);
  EXPECT_EQ(script->pending(), 0u);
}

TEST_F(Controls, ModalViewAloneTakesTheMouse) {
  CBitmap* bitmap = twoFrameBitmap(20, 10);
  auto* below = new COnOffButton(CRect(10, 10, 30, 20), &listener, 1, bitmap);
  frame->addView(below);
  auto* popup = new CViewContainer(CRect(50, 50, 150, 100), frame);
  popup->setBackgroundColor(kWhiteCColor);
  auto* inside = new COnOffButton(CRect(10, 10, 30, 20), &listener, 2, bitmap);  // at (60, 60) in the window
  popup->addView(inside);
  ASSERT_TRUE(frame->setModalView(popup));
  auto* other = new CViewContainer(CRect(0, 0, 10, 10), frame);
  EXPECT_FALSE(frame->setModalView(other));
  script->click(15, 15).click(65, 65);
  play();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].tag, 2);
  EXPECT_EQ(frame->getPixel(65, 65), kBlue);
  EXPECT_EQ(frame->getPixel(100, 90), kWhiteCColor);
  // Cleared, the pop-up leaves the frame but lives on for its owner.
  ASSERT_TRUE(frame->setModalView(nullptr));
  EXPECT_FALSE(frame->isChild(popup));
  EXPECT_EQ(popup->getNbReference(), 1);
  frame->idle();
  EXPECT_EQ(frame->getPixel(100, 90), kGrey);
  script->click(15, 15);
  play();
  EXPECT_EQ(listener.reports.size(), 2u);
  popup->forget();
  other->forget();
  bitmap->forget();
}

TEST_F(Controls, DirtyViewsRedrawAtIdleOnly) {
  CBitmap* bitmap = twoFrameBitmap(20, 10);
  auto* page = new CViewContainer(CRect(12, 22, 100, 80), frame);
  auto* button = new COnOffButton(CRect(5, 5, 25, 15), &listener, 3, bitmap);  // at (17, 27) in the window
  page->addView(button);
  frame->addView(page);
  frame->idle();
  EXPECT_EQ(frame->getPixel(20, 30), kRed);
  button->setValue(1);
  button->setDirty();
  EXPECT_EQ(frame->getPixel(20, 30), kRed);
  frame->idle();
  EXPECT_EQ(frame->getPixel(20, 30), kBlue);
  EXPECT_FALSE(button->isDirty());
  // A page out of the frame does not draw, even when its controls are dirty or redrawn.
  frame->removeView(page, false);
  frame->idle();
  button->setValue(0);
  button->redraw();
  frame->idle();
  EXPECT_EQ(frame->getPixel(20, 30), kGrey);
  page->forget();
  bitmap->forget();
}

TEST_F(Controls, RemovingWithForgetReleasesAndWithoutKeeps) {
  auto* kept = new CView(CRect(0, 0, 5, 5));
  frame->addView(kept);
  kept->remember();
  EXPECT_TRUE(frame->removeView(kept, true));
  EXPECT_EQ(kept->getNbReference(), 1);
  frame->addView(kept);
  EXPECT_TRUE(frame->removeView(kept, false));
  EXPECT_EQ(kept->getNbReference(), 1);
  EXPECT_FALSE(frame->removeView(kept));
  kept->forget();
}

}  // namespace
}  // namespace vorna
