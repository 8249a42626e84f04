// The editor's menus, sliders and three-state button, on a headless frame
// over a real instance and its skin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../gui/gui_test_util.h"
#include "editor/bitmap_font.h"
#include "editor/controls/editor_context.h"
#include "editor/controls/menu_field.h"
#include "editor_fixture.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"
#include "gui/scripted_input.h"

namespace vorna::test {
namespace {

// The editor as a control sees it, over a real instance; records the pitch pop-ups asked for.
class FakeEditor : public EditorContext {
 public:
  explicit FakeEditor(SynthPlugin& plugin) : plugin_(plugin) {}
  SynthPlugin& plugin() override { return plugin_; }
  bool midiLearnMode() const override { return false; }
  bool userAssignMode() const override { return false; }
  CControl* control(long) const override { return nullptr; }
  InPlaceTextField* textField(long) override { return nullptr; }
  void openPitchPopup(int op, const CPoint& where) override { pitchPopups.push_back({op, where}); }
  CViewContainer* showPopup(int, const CRect*) override { return nullptr; }
  void* dialogOwner() const override { return nullptr; }
  void postUpdate() override {}
  float beatsPerSecond() const override { return 2.0f; }

  std::vector<std::pair<int, CPoint>> pitchPopups;

 private:
  SynthPlugin& plugin_;
};

constexpr CColor kGrey{90, 90, 90, 0};

class MenusSliders : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    prepareFolder();
    plugin = &makePlugin();
    editor = std::make_unique<FakeEditor>(*plugin);
    frame = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr);
    frame->setBackgroundColor(kGrey);
    script = frame->getScriptedInput();
    font = BitmapFont::slot(0).bitmap();
    BitmapFont::slot(0).setBitmap(skin::bitmap(kSkinFont));
  }
  void TearDown() override {
    BitmapFont::slot(0).setBitmap(font);
    frame->forget();
    editor.reset();
    EditorTest::TearDown();
  }
  // Runs before the instance exists (the wave tests add archives here).
  virtual void prepareFolder() {}

  // Plays the script through the frame's idle.
  void play() { frame->idle(); }

  SynthPlugin* plugin = nullptr;
  std::unique_ptr<FakeEditor> editor;
  CFrame* frame = nullptr;
  ScriptedInput* script = nullptr;
  RecordingListener listener;

 private:
  CBitmap* font = nullptr;
};

// ---- MenuField ----------------------------------------------------------------------

// "Off", then "Group\Sub\c", "Group\Sub\d", "Group\e": a submenu inside a submenu.
MenuField* treeMenu(const CRect& size, CControlListener* listener, EditorContext& editor) {
  auto* menu = new MenuField(size, listener, 624, editor);
  menu->addEntry("Off");
  menu->addPath("Group\\Sub\\c", '\\');
  menu->addPath("Group\\Sub\\d", '\\');
  menu->addPath("Group\\e", "\\");
  return menu;
}

TEST_F(MenusSliders, AddPathMakesSubmenusAndReusesThem) {
  MenuField* menu = treeMenu(CRect(10, 10, 110, 26), &listener, *editor);
  ASSERT_EQ(menu->entryCount(), 2);
  EXPECT_EQ(menu->find("Off"), 0);
  EXPECT_EQ(menu->find("Group"), 1);
  EXPECT_EQ(menu->find("Sub"), -1);  // only at its own level
  EXPECT_EQ(menu->child(0), nullptr);
  MenuField* group = menu->child(1);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->entryCount(), 2);  // the second path with "Group\Sub" went into the same submenus
  EXPECT_STREQ(group->entry(0), "Sub");
  EXPECT_STREQ(group->entry(1), "e");
  MenuField* sub = group->child(0);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->entryCount(), 2);
  EXPECT_STREQ(sub->entry(0), "c");
  EXPECT_STREQ(sub->entry(1), "d");
  EXPECT_EQ(sub->child(1), nullptr);
  EXPECT_EQ(menu->entry(2), nullptr);
  menu->forget();
}

TEST_F(MenusSliders, SelectPathAndCurrentPathRoundTrip) {
  MenuField* menu = treeMenu(CRect(10, 10, 110, 26), &listener, *editor);
  struct Case {
    const char* path;
    const char* written;  // what currentPath gives back
    const char* shown;
    bool leaf;
  };
  const Case cases[] = {
      {"Group\\Sub\\d", "Group\\Sub\\d", "d", true},
      {"Off", "Off", "Off", true},
      {"Group\\e", "Group\\e", "e", true},
      {"Group\\Sub\\zz", "Group\\Sub", MenuField::kNotFound, false},  // unknown wave in a known group
      {"Group\\Sub", "Group\\Sub", MenuField::kNotFound, false},      // a submenu is no entry
      {"Nothing", "", MenuField::kNotFound, false},
      {"", "", MenuField::kNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    menu->selectPath(c.path, '\\');
    char buffer[64];
    EXPECT_EQ(menu->currentPath(buffer, sizeof buffer, '\\'), c.leaf);
    EXPECT_STREQ(buffer, c.written);
    EXPECT_EQ(menu->currentPath('\\'), c.written);
    EXPECT_STREQ(menu->displayText(), c.shown);
  }
  menu->selectPath("Group\\Sub\\c", '\\');
  EXPECT_EQ(menu->current(), 1);
  EXPECT_EQ(menu->child(1)->current(), 0);
  EXPECT_EQ(menu->currentPath('/'), "Group/Sub/c");
  // A buffer too small is cut and still terminated.
  char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_FALSE(menu->currentPath(small, sizeof small, '\\'));
  EXPECT_STREQ(small, "Group");
  menu->forget();
}

// The field's pixels as drawn on the frame, and the same text drawn straight
// with the font over the black of a fresh offscreen (the frame has no bitmap
// behind the field).
std::vector<CColor> fieldPixels(CFrame* frame, const CRect& r) {
  std::vector<CColor> p;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) p.push_back(frame->getPixel(x, y));
  return p;
}
std::vector<CColor> textPixels(const char* text, int count, const CRect& r) {
  COffscreenContext offscreen(nullptr, r.width(), r.height(), kBlackCColor);
  const BitmapFont& font = BitmapFont::slot(0);
  font.drawText(&offscreen, CRect(2, (r.height() - font.glyphHeight()) / 2, r.width(), r.height()), text,
                count, true);
  std::vector<CColor> p;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) p.push_back(offscreen.getPoint(CPoint(x, y)));
  return p;
}

TEST_F(MenusSliders, DrawsTheLeafInCapitalsOrNotFoundAndLogsIt) {
  const std::string log = (skinFolder().parent_path() / "debug.log").string();
  setenv("VORNA_LOG", log.c_str(), 1);
  const CRect r(10, 10, 10 + 16 * (BitmapFont::slot(0).glyphWidth() + 1) + 4, 10 + 20);
  MenuField* menu = treeMenu(r, &listener, *editor);
  frame->addView(menu);
  menu->selectPath("Group\\Sub\\d", '\\');
  frame->draw();
  EXPECT_EQ(fieldPixels(frame, r), textPixels("D", 16, r));
  EXPECT_NE(fieldPixels(frame, r), textPixels("", 16, r));
  // An index past the entries, at the top or in a submenu.
  menu->setCurrent(7);
  frame->draw();
  EXPECT_EQ(fieldPixels(frame, r), textPixels(MenuField::kNotFound, 16, r));
  menu->setCurrent(1);
  menu->child(1)->setCurrent(-1);
  frame->draw();
  EXPECT_EQ(fieldPixels(frame, r), textPixels(MenuField::kNotFound, 16, r));
  // Fewer glyphs on request; a pop-up-only field draws no text.
  menu->setCurrent(0);
  menu->setCharCount(2);
  frame->draw();
  EXPECT_EQ(fieldPixels(frame, r), textPixels("OF", 2, r));
  menu->setShowsText(false);
  frame->draw();
  EXPECT_EQ(fieldPixels(frame, r), textPixels("", 0, r));
  unsetenv("VORNA_LOG");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "not found: 7 1\nnot found: -1 1\n");
}

// Root panel rows of a pop-up opened at a field whose top is 10: 16 pixels from y = 11.
int rowY(int top, int i) { return top + 1 + 16 * i + 8; }

TEST_F(MenusSliders, ChoosingThroughThePopupReportsThePath) {
  MenuField* menu = treeMenu(CRect(10, 10, 110, 26), &listener, *editor);
  frame->addView(menu);
  const int views = frame->getNbViews();
  // Open, hover "Group" (the submenu opens at the panel's right edge - 2, level
  // with the row), hover "Sub" (its submenu opens beside, 62 wide panels for
  // these short names), click "d".
  const int groupY = rowY(10, 1);
  script->click(20, 18).move(30, groupY).move(118, groupY);
  script->click(108 + 62 - 2 + 10, groupY + 16);
  play();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(listener.reports[0].tag, 624);
  EXPECT_EQ(listener.reports[0].value, 1.0f);  // the top-level index
  EXPECT_EQ(menu->currentPath('\\'), "Group\\Sub\\d");
  EXPECT_STREQ(menu->displayText(), "d");
  EXPECT_EQ(frame->getNbViews(), views);  // the pop-up left the frame
  EXPECT_EQ(script->pending(), 0u);

  // Cancelled by a click outside: nothing changes, nothing is reported.
  script->click(20, 18).click(390, 290);
  play();
  EXPECT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(menu->currentPath('\\'), "Group\\Sub\\d");

  // The right button opens it only when asked; the wheel never steps it.
  script->click(20, 18, kRButton).click(30, rowY(10, 0), kRButton);
  play();
  EXPECT_EQ(listener.reports.size(), 1u);
  menu->setTriggerButtons(kLButton | kRButton);
  script->click(20, 18, kRButton).click(30, rowY(10, 0), kRButton);
  play();
  ASSERT_EQ(listener.reports.size(), 2u);
  EXPECT_EQ(menu->currentPath('\\'), "Off");
  EXPECT_FALSE(frame->onWheel(CPoint(20, 18), 1.0f, 0));
  EXPECT_EQ(listener.reports.size(), 2u);
}

TEST_F(MenusSliders, PopupAtAnswersTheTopLevelIndexWithoutReporting) {
  // A menu that lives in no view, used by another control as its context menu.
  MenuField* menu = treeMenu(CRect(), &listener, *editor);
  menu->addEntry("Last");
  script->click(60, 50 + 1 + 16 * 2 + 8);
  EXPECT_EQ(menu->popupAt(CPoint(50, 50), frame), 2);
  EXPECT_EQ(menu->current(), 2);
  script->click(390, 290);
  EXPECT_EQ(menu->popupAt(CPoint(50, 50), frame), -1);
  EXPECT_EQ(menu->current(), 2);
  EXPECT_EQ(menu->popupAt(CPoint(50, 50)), -1);  // no frame of its own
  EXPECT_TRUE(listener.reports.empty());
  menu->forget();
}

}  // namespace
}  // namespace vorna::test
