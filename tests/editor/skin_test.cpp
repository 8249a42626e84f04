// Loading the shared skin: failures, the colour file, sharing between editors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/color_table.h"
#include "editor_fixture.h"
#include "gui/c_frame.h"

namespace vorna::test {
namespace {

TEST_F(EditorTest, AFullSkinMakesAUsableEditorTheSizeOfTheWindowBackground) {
  Instrument& plugin = makePlugin();
  ASSERT_TRUE(plugin.isInitialised());
  SynthEditor* editor = editorOf(plugin);
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(vst2(plugin).getEditor(), nullptr);
  EXPECT_EQ(plugin.editorLink(), editor);
  EXPECT_EQ(vst2(plugin).getAeffect()->flags & vst::effFlagsHasEditor, vst::effFlagsHasEditor);
  vst::ERect* rect = nullptr;
  ASSERT_EQ(vst2(plugin).dispatcher(vst::effEditGetRect, 0, 0, &rect, 0.0f), 1);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->right, skin::bitmap(kSkinWindowBack)->getWidth());
  EXPECT_EQ(rect->bottom, skin::bitmap(kSkinWindowBack)->getHeight());
  EXPECT_EQ(reportsWith("Colors file could not be loaded"), 0);
  EXPECT_EQ(skin::liveEditors(), 1);
}

TEST_F(EditorTest, AMissingBitmapReportsItsPathAndLeavesTheInstanceUninitialised) {
  for (const char* name : {"smallbtn.bmp", "kbd.bmp", "additive.bmp"}) {
    SCOPED_TRACE(name);
    errors.clear();
    std::filesystem::rename(skinFile(name), skinFile("moved.bmp"));
    Instrument& plugin = makePlugin();
    EXPECT_FALSE(plugin.isInitialised());
    EXPECT_EQ(plugin.editorLink(), nullptr);
    EXPECT_EQ(vst2(plugin).getEditor(), nullptr);
    EXPECT_EQ(reportsWith(std::string("Bitmap could not be loaded\n") + skinFile(name)), 1);
    // Nothing of the failed attempt stays in the shared table.
    for (int i = 0; i < kNumSkinBitmaps; ++i) EXPECT_EQ(skin::bitmap(i), nullptr) << i;
    EXPECT_EQ(skin::liveEditors(), 0);
    dropPlugin(plugin);
    std::filesystem::rename(skinFile("moved.bmp"), skinFile(name));
  }
  // Once the file is back, a new instance loads.
  EXPECT_TRUE(makePlugin().isInitialised());
}

// An instance checks the skin's files; their pixels are loaded when the first editor opens. A file
// that no longer loads then is reported and the window does not open; the instance stays initialised.
TEST_F(EditorTest, TheSkinsPixelsAreLoadedAtTheFirstOpen) {
  Instrument& plugin = makePlugin();
  ASSERT_TRUE(plugin.isInitialised());
  SkinBitmap* background = skin::bitmap(kSkinWindowBack);
  ASSERT_NE(background, nullptr);
  EXPECT_FALSE(background->isLoaded());
  EXPECT_GT(background->getWidth(), 0);
  writeSkinFile("kbd.bmp", "BM not really");
  EXPECT_FALSE(editorOf(plugin)->open(nullptr));
  EXPECT_EQ(reportsWith("Bitmap could not be loaded\n" + skinFile("kbd.bmp")), 1);
  EXPECT_EQ(editorOf(plugin)->getFrame(), nullptr);
  EXPECT_TRUE(plugin.isInitialised());
  dropPlugin(plugin);

  Instrument& again = makePlugin();
  EXPECT_FALSE(again.isInitialised());  // the damaged file is seen when the instance is made
  dropPlugin(again);
}

TEST_F(EditorTest, AFileThatIsNoBitmapCountsAsMissing) {
  writeSkinFile("sliderbg.bmp", "BM not really");
  EXPECT_FALSE(makePlugin().isInitialised());
  EXPECT_EQ(reportsWith("Bitmap could not be loaded\n" + skinFile("sliderbg.bmp")), 1);
}

TEST_F(EditorTest, ABadColourFileIsReportedWithItsPathAndTheEditorStillOpens) {
  const std::string line = "10 20 30 40\n";
  std::string lines21;
  for (int i = 0; i < 21; ++i) lines21 += line;
  const struct {
    const char* what;
    std::string content;  // none: the file is removed
    bool exists;
  } cases[] = {
      {"missing", "", false},
      {"21 colours", lines21, true},
      {"malformed line", lines21 + "1 2 three 4\n", true},
      {"22nd line without a line break", lines21 + "1 2 3 4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    if (c.exists)
      writeSkinFile("colors.txt", c.content);
    else
      std::filesystem::remove(skinFile("colors.txt"));
    Instrument& plugin = makePlugin();
    EXPECT_TRUE(plugin.isInitialised());
    EXPECT_EQ(reportsWith("Colors file could not be loaded\n" + skinFile("colors.txt")), 1);
    EXPECT_TRUE(editorOf(plugin)->open(nullptr));
    editorOf(plugin)->close();
    dropPlugin(plugin);
  }
}

TEST_F(EditorTest, EditorsShareOneSkinAndTheLastReleasesIt) {
  Instrument& first = makePlugin();
  SkinBitmap* background = skin::bitmap(kSkinWindowBack);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->getNbReference(), 1);
  // Once the first editor opened, the others load no file again: the skin folder may be gone.
  ASSERT_TRUE(editorOf(first)->open(nullptr));
  editorOf(first)->close();
  std::filesystem::remove_all(skinFolder());
  Instrument& second = makePlugin();
  ASSERT_TRUE(second.isInitialised());
  EXPECT_EQ(skin::bitmap(kSkinWindowBack), background);
  EXPECT_EQ(background->getNbReference(), 2);
  EXPECT_EQ(skin::liveEditors(), 2);

  ASSERT_TRUE(editorOf(first)->open(nullptr));
  editorOf(first)->close();
  dropPlugin(first);
  EXPECT_EQ(skin::liveEditors(), 1);
  ASSERT_EQ(skin::bitmap(kSkinWindowBack), background);
  EXPECT_EQ(background->getNbReference(), 1);
  ASSERT_TRUE(editorOf(second)->open(nullptr));
  EXPECT_EQ(editorOf(second)->getFrame()->getBackground(), background);
  editorOf(second)->close();
  dropPlugin(second);
  EXPECT_EQ(skin::bitmap(kSkinWindowBack), nullptr);
  EXPECT_EQ(skin::liveEditors(), 0);
}

// ---- the colour grammar -------------------------------------------------------------

std::string colourLines(int n, int first = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(first + i) + " 1 2 3\n";
  return s;
}

TEST(SkinColors, Grammar) {
  const struct {
    const char* what;
    std::string text;
    bool ok;
    int lastRedRead;  // red of colour 21 afterwards (colours start as 100..121)
  } cases[] = {
      {"22 lines", colourLines(22), true, 21},
      {"comments between", "; head\n" + colourLines(11) + ";; middle\n" + colourLines(11, 11), true, 21},
      {"a 23rd line is ignored", colourLines(22) + "250 1 2 3\n", true, 21},
      {"garbage after the 22nd", colourLines(22) + "no colour at all", true, 21},
      {"extra text after four numbers", colourLines(21) + "21 1 2 3 trailing words\n", true, 21},
      {"tabs and CR line ends", colourLines(21) + "21\t1\t2\t3\r\n", true, 21},
      {"21 lines", colourLines(21), false, 121},
      {"empty line", colourLines(10) + "\n" + colourLines(12), false, 121},
      {"three numbers", colourLines(21) + "21 1 2\n", false, 121},
      {"22nd without a line break", colourLines(21) + "21 1 2 3", false, 121},
      {"empty file", "", false, 121},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < kNumSkinColors; ++i) setSkinColor(i, CColor{uint8_t(100 + i), 0, 0, 0});
    EXPECT_EQ(parseSkinColors(c.text.data(), c.text.size()), c.ok);
    EXPECT_EQ(skinColor(21).red, c.lastRedRead);
  }
}

TEST(SkinColors, KeepsTheLowEightBitsOfEachNumberInOrderAndWhatWasReadBeforeAFailure) {
  for (int i = 0; i < kNumSkinColors; ++i) setSkinColor(i, CColor{7, 7, 7, 7});
  const std::string text = "256 -1 511 1000\n; comment\n1 2 3 4\nbad\n";
  EXPECT_FALSE(parseSkinColors(text.data(), text.size()));
  const CColor first = skinColor(0);
  EXPECT_EQ(first.red, 0);
  EXPECT_EQ(first.green, 255);
  EXPECT_EQ(first.blue, 255);
  EXPECT_EQ(first.unused, 232);
  EXPECT_EQ(skinColor(1), (CColor{1, 2, 3, 4}));
  EXPECT_EQ(skinColor(1).unused, 4);
  EXPECT_EQ(skinColor(2), (CColor{7, 7, 7, 7}));
}

}  // namespace
}  // namespace vorna::test
