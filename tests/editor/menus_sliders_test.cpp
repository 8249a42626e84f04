// The editor's menus, sliders and three-state button, on a headless frame
// over a real instance and its skin.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "editor/controls/menu_kinds.h"
#include "editor/controls/page_button.h"
#include "editor/controls/skin_slider.h"
#include "editor/controls/three_state_button.h"
#include "editor/editor_tags.h"
#include "editor_fixture.h"
#include "effects/effect_factory.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"
#include "gui/scripted_input.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/param_table.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "resources/vfs_writer.h"
#include "resources/wave_catalogue.h"

namespace vorna::test {
namespace {

// The editor as a control sees it, over a real instance; records the pitch pop-ups asked for.
class FakeEditor : public EditorContext {
 public:
  explicit FakeEditor(Instrument& plugin) : plugin_(plugin) {}
  Instrument& plugin() override { return plugin_; }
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
  Instrument& plugin_;
};

constexpr CColor kGrey{90, 90, 90, 0};

class MenusSliders : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    prepareFolder();
    plugin = &makePlugin();
    ASSERT_TRUE(skin::decodeAll());  // the skin's pixels, as the first editor to open loads them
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

  Instrument* plugin = nullptr;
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
  auto* menu = new MenuField(size, listener, tag::kWaveMenu, editor);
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
  EXPECT_EQ(listener.reports[0].tag, tag::kWaveMenu);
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

TEST_F(MenusSliders, OnAPageThePopupOpensOverTheField) {
  auto* page = new CViewContainer(CRect(12, 22, 392, 292), frame);
  frame->addView(page);
  MenuField* menu = treeMenu(CRect(10, 10, 110, 26), &listener, *editor);
  page->addView(menu);
  menu->selectPath("Group\\e", '\\');
  // The field is at (22, 32) in the window; so is the panel's first row, "Off".
  script->click(30, 40).click(40, rowY(32, 0));
  play();
  ASSERT_EQ(listener.reports.size(), 1u);
  EXPECT_EQ(menu->currentPath('\\'), "Off");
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
  // "-" is a separator line, 7 high; "-5dB" is a choice like any other.
  menu->addEntry("-");
  menu->addEntry("-5dB");
  const int separatorY = 50 + 1 + 16 * 3 + 3, dashY = 50 + 1 + 16 * 3 + 7 + 8;
  script->click(60, separatorY);
  EXPECT_EQ(menu->popupAt(CPoint(50, 50), frame), -1);
  script->click(60, dashY);
  EXPECT_EQ(menu->popupAt(CPoint(50, 50), frame), 4);
  EXPECT_STREQ(menu->displayText(), "-5dB");
  EXPECT_TRUE(listener.reports.empty());
  menu->forget();
}

// ---- the menu kinds ------------------------------------------------------------------

// Tells what the menu shows at the moment it reports.
class PathListener : public CControlListener {
 public:
  void valueChanged(CDrawContext*, CControl* control) override {
    paths.push_back(dynamic_cast<MenuField&>(*control).currentPath('\\'));
  }
  std::vector<std::string> paths;
};

// Two archives in the instance's "waves" folder; "Basic\Saw" is in both.
class WaveMenus : public MenusSliders {
 protected:
  void prepareFolder() override {
    const auto waves = skinFolder().parent_path() / "waves";
    std::filesystem::create_directories(waves);
    const std::vector<uint8_t> data = {1, 2, 3, 4};
    VfsWriter a, b;
    for (const char* name : {"Solo", "Basic\\Square", "Pad\\Warm\\Glass", "Basic\\Saw", "Pad\\Warm\\Air"})
      ASSERT_TRUE(a.add(name, data, VfsWriter::Coding::kStored));
    for (const char* name : {"Basic\\Saw", "Zeta"})
      ASSERT_TRUE(b.add(name, data, VfsWriter::Coding::kStored));
    ASSERT_TRUE(a.writeFile((waves / "a.vfs").string()));
    ASSERT_TRUE(b.writeFile((waves / "b.vfs").string()));
  }
};

// The entries of a menu as "text" or "text{children}".
std::string tree(const MenuField& menu) {
  std::string s;
  for (int i = 0; i < menu.entryCount(); ++i) {
    if (i) s += ",";
    s += menu.entry(i);
    if (const MenuField* c = menu.child(i)) s += "{" + tree(*c) + "}";
  }
  return s;
}

TEST_F(WaveMenus, ListsTheArchivesWavesAndTheUserWavesAndReadsTheShape) {
  auto& shape = plugin->editedProgram().objectAs<ShapeParam>(obj::kShape + 2);
  shape.setText("Pad\\Warm\\Glass");
  PathListener paths;
  auto* menu = new WaveMenu(CRect(10, 10, 140, 26), &paths, 626, *editor, 2);
  frame->addView(menu);
  EXPECT_EQ(tree(*menu),
            "Off,Basic{Saw,Square},Pad{Warm{Air,Glass}},Solo,Zeta,"
            "User-Defined{User1,User2,User3,User4,User5,User6}");
  EXPECT_EQ(menu->currentPath('\\'), "Pad\\Warm\\Glass");  // read when made

  // Every setValue reads the operator's shape again.
  const std::pair<const char*, const char*> shapes[] = {
      {"User-Defined\\User4", "User-Defined\\User4"},
      {"Basic\\Saw", "Basic\\Saw"},
      {"Off", "Off"},
      {"", "Off"},               // no name plays nothing, as "Off"
      {"Basic\\Gone", "Basic"},  // a wave no archive has
  };
  for (const auto& [text, path] : shapes) {
    SCOPED_TRACE(text);
    shape.setText(text);
    menu->setValue(menu->getValue());
    EXPECT_EQ(menu->currentPath('\\'), path);
    EXPECT_EQ(menu->userWave(), std::string(text) == "User-Defined\\User4" ? 4 : 0);
  }
  EXPECT_STREQ(menu->displayText(), MenuField::kNotFound);
  // Another operator's shape is not this menu's.
  plugin->editedProgram().objectAs<ShapeParam>(obj::kShape + 3).setText("Solo");
  menu->setValue(0);
  EXPECT_EQ(menu->currentPath('\\'), "Basic");

  // A choice is what the menu shows when it reports: "Solo", row 3.
  script->click(20, 18).click(30, rowY(10, 3));
  play();
  EXPECT_EQ(paths.paths, std::vector<std::string>{"Solo"});
}

// The factory archives of the bundle, when they are built.
class BundleWaveMenus : public MenusSliders {
 protected:
  void prepareFolder() override {
    const auto waves = std::filesystem::path(VORNA_BUNDLE_DIR) / "waves";
    if (std::filesystem::is_directory(waves))
      std::filesystem::create_directory_symlink(waves, skinFolder().parent_path() / "waves");
  }
};

void leafPaths(const MenuField& menu, const std::string& prefix, std::vector<std::string>& out) {
  for (int i = 0; i < menu.entryCount(); ++i) {
    if (const MenuField* c = menu.child(i))
      leafPaths(*c, prefix + menu.entry(i) + "\\", out);
    else
      out.push_back(prefix + menu.entry(i));
  }
}

TEST_F(BundleWaveMenus, OffersEveryFactoryWaveOnce) {
  const std::vector<std::string> names = sharedWaves::waveNames();
  if (names.empty()) GTEST_SKIP() << "the bundle's waves are not built (target vorna-waves)";
  WaveMenu menu(CRect(10, 10, 140, 26), nullptr, 624, *editor, 0);
  std::vector<std::string> leaves, expected = names;
  leafPaths(menu, "", leaves);
  expected.push_back("Off");
  for (int i = 1; i <= 6; ++i) expected.push_back("User-Defined\\User" + std::to_string(i));
  std::sort(leaves.begin(), leaves.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leaves, expected);
  auto& shape = plugin->editedProgram().objectAs<ShapeParam>(obj::kShape);
  for (const std::string& name : names) {
    shape.setText(name.c_str());
    menu.setValue(0);
    EXPECT_EQ(menu.currentPath('\\'), name);
  }
}

TEST_F(MenusSliders, FilterModeMenuMapsEntriesToModeCodes) {
  auto* menu = new FilterModeMenu(CRect(10, 10, 200, 26), &listener, 667, *editor, 1);
  auto& mode = plugin->editedProgram().objectAs<IntParam>(obj::kFilterMode + 1);
  const int codes[] = {0, 1, 2, 9, 3, 4, 10, 5, 6, 11, 7, 8, 12};
  ASSERT_EQ(menu->entryCount(), 13);
  EXPECT_STREQ(menu->entry(0), "Off");
  EXPECT_STREQ(menu->entry(3), "Lowpass -36dB/Oct");
  EXPECT_STREQ(menu->entry(4), "Hipass -12dB/Oct");
  EXPECT_STREQ(menu->entry(9), "Bandpass -36dB/Oct");
  EXPECT_STREQ(menu->entry(12), "Notch -36dB/Oct");
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    menu->setCurrent(i);
    EXPECT_EQ(menu->currentCode(), codes[i]);  // what a choice writes
    mode.setValue(codes[i]);
    menu->setCurrent(-1);
    menu->setValue(0);
    EXPECT_EQ(menu->current(), i);  // what a code shows
  }
  // Filter 1's object is another one; an unknown code shows no entry.
  plugin->editedProgram().objectAs<IntParam>(obj::kFilterMode).setValue(5);
  mode.setValue(13);
  menu->setValue(0);
  EXPECT_EQ(menu->current(), -1);
  EXPECT_EQ(menu->currentCode(), -1);
  EXPECT_STREQ(menu->displayText(), MenuField::kNotFound);
  menu->forget();
}

TEST_F(MenusSliders, EffectTypeMenuListsTheTypesAndShowsTheSlotsId) {
  auto* menu = new EffectTypeMenu(CRect(10, 10, 200, 26), &listener, 694, *editor, 0);
  ASSERT_EQ(menu->entryCount(), kEffectTypeCount);
  auto& type = plugin->editedProgram().objectAs<IntParam>(obj::kFxType);
  for (int i = 0; i < kEffectTypeCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(menu->entry(i), EffectTypeList[i].name);
    menu->setCurrent(i);
    EXPECT_EQ(menu->currentTypeId(), EffectTypeList[i].id);
  }
  type.setValue(81);
  menu->setValue(0);
  EXPECT_STREQ(menu->displayText(), "Rotary Speaker");
  EXPECT_EQ(menu->currentTypeId(), 81);
  type.setValue(3);  // no such type
  menu->setValue(0);
  EXPECT_EQ(menu->currentTypeId(), -1);
  // Slot 2 reads object 141.
  auto* second = new EffectTypeMenu(CRect(10, 40, 200, 56), &listener, 695, *editor, 1);
  plugin->editedProgram().objectAs<IntParam>(obj::kFxType + 1).setValue(95);
  second->setValue(0);
  EXPECT_STREQ(second->displayText(), "Ring Modulator");
  second->forget();
  menu->forget();
}

// ---- sliders -------------------------------------------------------------------------

class Sliders : public MenusSliders {
 protected:
  void SetUp() override {
    MenusSliders::SetUp();
    back = skin::bitmap(kSkinSliderBack);
    handle = skin::bitmap(kSkinSliderHandle);
    fill = skin::bitmap(kSkinSliderFull);
    at = CRect(CPoint(20, 40), back->getWidth(), back->getHeight());
    travel = at.width() - handle->getWidth() - 4;
  }
  CBitmap* back = nullptr;
  CBitmap* handle = nullptr;
  CBitmap* fill = nullptr;
  CRect at;
  int travel = 0;
};

TEST_F(Sliders, FillReachesTheHandlesCentre) {
  auto* slider = new SkinSlider(at, &listener, 30, *editor);
  frame->addView(slider);
  EXPECT_EQ(slider->getMinPos(), at.left + 2);
  EXPECT_EQ(slider->getMaxPos(), at.right - handle->getWidth() - 2);
  bool compared = false;
  for (float value : {0.0f, 0.3f, 0.5f, 1.0f}) {
    SCOPED_TRACE(value);
    slider->setValue(value);
    const int fillEnd = 2 + int(float(travel) * value) + handle->getWidth() / 2;
    EXPECT_EQ(slider->fillWidth(), fillEnd);
    frame->draw();
    // Left of the handle the fill shows, right of it the background.
    const CRect h = slider->getHandleRect();
    EXPECT_EQ(h.left, at.left + 2 + int(float(travel) * value));
    for (int y = 0; y < at.height(); ++y)
      for (int x = 0; x < at.width(); ++x) {
        if (x >= h.left - at.left && x < h.right - at.left) continue;
        const CBitmap* expected = x < fillEnd ? fill : back;
        ASSERT_EQ(frame->getPixel(at.left + x, at.top + y), expected->getPixel(x, y)) << x << "," << y;
        compared |= fill->getPixel(x, y) != back->getPixel(x, y);
      }
  }
  EXPECT_TRUE(compared);  // the skin's fill and background differ somewhere
}

TEST_F(Sliders, DragAndWheel) {
  auto* slider = new SkinSlider(at, &listener, 30, *editor);
  frame->addView(slider);
  slider->setValue(0);
  // Grab the handle in its middle and move it 40 pixels right.
  const CRect h = slider->getHandleRect();
  const CPoint grab((h.left + h.right) / 2, (h.top + h.bottom) / 2);
  script->drag(grab, CPoint(grab.x + 40, grab.y));
  play();
  EXPECT_NEAR(slider->getValue(), 40.0f / float(travel), 1e-6f);
  ASSERT_FALSE(listener.reports.empty());
  EXPECT_NEAR(listener.reports.back().value, 40.0f / float(travel), 1e-6f);
  EXPECT_EQ(slider->fillWidth(), 2 + 40 + handle->getWidth() / 2);

  // The wheel on a parameter's slider: a notch is one step of what its read-out
  // shows (coarse tune: a semitone), a tenth of the table step with Shift.
  slider->setTag(param::kCoarse);
  auto semitones = [](float v) {
    char text[64] = {};
    paramInfo(param::kCoarse).display(v, text);
    return std::atoi(text);
  };
  struct Step {
    float from, distance;
    long modifiers;
    bool bySemitones;  // expected: the semitones shown, else the value
    float expected;
  };
  const float tenth = paramInfo(param::kCoarse).step / 10.0f;
  const Step steps[] = {{0.5f, 1, 0, true, 1},           {0.5f, -2, 0, true, -2},
                        {0.75f, 1, 0, true, 25},         {0.5f, 1, kShift, false, 0.5f + tenth},
                        {0.999f, 1, 0, false, 1.0f},     {0.01f, -3, 0, false, 0.0f}};
  for (const Step& s : steps) {
    listener.reports.clear();
    slider->setValue(s.from);
    script->wheel(grab.x, grab.y, s.distance, s.modifiers);
    play();
    if (s.bySemitones)
      EXPECT_EQ(semitones(slider->getValue()), int(s.expected)) << s.from << " " << s.distance;
    else
      EXPECT_NEAR(slider->getValue(), s.expected, 1e-6f) << s.from << " " << s.distance;
    EXPECT_EQ(listener.reports.size(), 1u);
  }
}

TEST_F(Sliders, CoarseRightClickAsksForThePitchPopup) {
  // On a page at (12, 22): the pop-up is asked for in window coordinates.
  auto* page = new CViewContainer(CRect(12, 22, 392, 292), frame);
  frame->addView(page);
  auto* fine = new CoarseSlider(at, &listener, 9, *editor);
  page->addView(fine);
  fine->setValue(0.25f);
  script->click(12 + at.left + 30, 22 + at.top + 4, kRButton);
  play();
  ASSERT_EQ(editor->pitchPopups.size(), 1u);
  EXPECT_EQ(editor->pitchPopups[0].first, 1);  // fine tag 9 is operator 2's
  EXPECT_EQ(editor->pitchPopups[0].second, CPoint(12 + at.left + 30, 22 + at.top + 4));
  EXPECT_EQ(fine->getValue(), 0.25f);
  EXPECT_TRUE(listener.reports.empty());
  // A left press is the slider's own: the handle jumps to it.
  script->click(12 + at.right - 3, 22 + at.top + 4);
  play();
  EXPECT_EQ(fine->getValue(), 1.0f);
  EXPECT_EQ(editor->pitchPopups.size(), 1u);
  for (long tag = 2; tag < 14; ++tag) {
    CoarseSlider s(at, nullptr, tag, *editor);
    EXPECT_EQ(s.op(), (tag - 2) % 6) << tag;
  }
}

// ---- buttons -------------------------------------------------------------------------

TEST_F(MenusSliders, ThreeStateButtonSteps) {
  // Three frames of 8 × 4: red, green, blue.
  std::vector<uint32_t> pixels;
  for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu})
    for (int i = 0; i < 8 * 4; ++i) pixels.push_back(c);
  const std::vector<uint8_t> file = makeBmp(8, 12, pixels);
  const std::string path = (skinFolder().parent_path() / "three.bmp").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  auto* bitmap = new CBitmap();
  ASSERT_TRUE(bitmap->loadFromBmpFile(path));
  auto* button = new ThreeStateButton(CRect(30, 30, 38, 34), &listener, 14, bitmap);
  bitmap->forget();
  frame->addView(button);
  frame->draw();
  EXPECT_EQ(rgb(frame->getPixel(33, 32)), 0xFF0000u);
  const float values[] = {0.5f, 1.0f, 0.0f, 0.5f};
  const uint32_t colours[] = {0x00FF00u, 0x0000FFu, 0xFF0000u, 0x00FF00u};
  for (int i = 0; i < 4; ++i) {
    script->click(33, 32);
    play();
    EXPECT_EQ(button->getValue(), values[i]) << i;
    EXPECT_EQ(rgb(frame->getPixel(33, 32)), colours[i]) << i;  // redrawn at once
  }
  EXPECT_EQ(listener.values(), std::vector<float>(std::begin(values), std::end(values)));
  script->click(33, 32, kRButton);
  play();
  EXPECT_EQ(listener.reports.size(), 4u);
  button->setValue(0.75f);  // between the states: trunc(2 × value)
  EXPECT_EQ(button->frameIndex(), 1);
}

TEST_F(MenusSliders, PageButtonRightClickPicksAProgram) {
  plugin->setBankProgramName(5, "-Pad-");  // a name that looks like a separator is still a program
  auto* button = new PageButton(CRect(10, 0, 40, 10), &listener, 614, skin::bitmap(kSkinBankButton),
                                skin::bitmap(kSkinTinyLed), plugin);
  frame->addView(button);
  // 64 names in columns of 18 rows; the panel fits below the button (top 10).
  const auto row = [](int i) { return 10 + 1 + 16 * i + 8; };
  script->click(20, 5, kRButton).click(20, row(3));
  play();
  EXPECT_EQ(plugin->getProgram(), 3);
  script->click(20, 5, kRButton).click(20, row(5));
  play();
  EXPECT_EQ(plugin->getProgram(), 5);
  EXPECT_EQ(button->getValue(), 0.0f);  // the right button does not switch the page
  EXPECT_TRUE(listener.reports.empty());
}

}  // namespace
}  // namespace vorna::test
