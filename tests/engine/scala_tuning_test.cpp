/*
 * Scala scale and keyboard-mapping texts are parsed, turned into a TuningParam and checked by the
 * pitch each key then gives. In the text tests the path is parseScala and, where there is one,
 * parseKeyboardMapping, then scalaToTuning, which needs both results. The file tests go through
 * readScalaFile and readKeyboardMappingFile instead, which also look for a mapping beside the
 * scale and report errors through a callback. Frequencies are compared in Hz through one helper,
 * so a case can state its expectation as a plain ratio of middle C.
 */
#include "engine/scala_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "patch/tuning_param.h"

namespace vorna {
namespace {

namespace fs = std::filesystem;

constexpr double kC4 = 261.6255653005986;  // middle C of equal temperament

// The indented count and pitches, and the "200." with no digits after its point, are part of the
// test: the parser must take them like the plain forms.
const char* const kTwelveTet =
    "! 12-TET.scl\n!\n12 tone equal temperament\n 12\n!\n"
    " 100.0\n 200.\n 300.0\n 400.0\n 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 1200.0\n";
// Ratios with comments after them, a whole number for the octave and carriage-return line ends.
const char* const kJust =
    "!just.scl\r\nJust intonation\r\n12\r\n16/15 minor second\r\n9/8\r\n6/5\r\n5/4 ! third\r\n4/3\r\n45/32\r\n"
    "3/2\r\n8/5\r\n5/3\r\n9/5\r\n15/8\r\n2\r\n";
// Bohlen-Pierce: thirteen just steps to the tritave 3/1.
const char* const kBohlenPierce =
    "Bohlen-Pierce\n13\n27/25\n25/21\n9/7\n7/5\n75/49\n5/3\n9/5\n49/25\n15/7\n7/3\n63/25\n25/9\n3/1\n";
// A just major scale on the white keys, D at 297 Hz (so C is 264 Hz), only keys 21 to 108.
const char* const kWhiteKeys =
    "! white keys\n12\n21\n108\n60\n62\n297.0\n7\n! mapping\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
// Seven degrees, the last being the octave. Under the default mapping each key is one degree, so
// the octave of key 60 lies at key 67, not 72.
const char* const kJustMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

// std::to_string writes a double with six decimals, so each pitch has the decimal point that marks
// it as cents and not as a ratio. The last pitch is the interval of repetition: 200 steps of 6
// cents give 1200.
std::string equalDivisions(int steps, double cents) {
  std::string s = std::to_string(steps) + "-EDO\n" + std::to_string(steps) + "\n";
  for (int i = 1; i <= steps; ++i) s += std::to_string(cents * i) + "\n";
  return s;
}

// Cents count from the tuning's own base frequency, so both parts are needed. In equal temperament
// key 69 stands at 6900 cents, 5.75 octaves above a base of about 8.1758 Hz, which gives 440 Hz.
double frequency(const TuningParam& t, int key) {
  return t.baseFrequency() * std::pow(2.0, t.cents(key) / 1200.0);
}

TEST(ScalaTuning, ScalesAndMappingsGiveTheExpectedFrequencies) {
  struct Case {
    const char* what;
    std::string scl;
    const char* kbm;  // null: the default mapping
    const char* name;
    std::vector<std::pair<int, double>> keys;  // key, Hz
  };
  // Keys outside one period test the folding. In Bohlen-Pierce key 46 is 14 steps below key 60:
  // two tritaves down and 12 degrees up, so 261.6256 / 9 * 25/9 = 80.7486 Hz. For the white keys,
  // an "x" key sounds like the mapped key below it (61 like 60), and keys outside 21 to 108 hold
  // the pitch of the nearest end, 27.5 or 4224 Hz.
  const std::vector<Case> cases = {
      {"12-TET", kTwelveTet, nullptr, "12 tone equal temperament",
       {{60, kC4}, {69, 440.0}, {0, 8.175799}, {127, 12543.854}}},
      {"12-TET after a byte-order mark", std::string("\xEF\xBB\xBF") + kTwelveTet, nullptr,
       "12 tone equal temperament", {{60, kC4}, {61, kC4 * std::pow(2.0, 1 / 12.0)}}},
      {"just ratios", kJust, nullptr, "Just intonation",
       {{60, kC4}, {61, kC4 * 16 / 15}, {64, kC4 * 1.25}, {67, kC4 * 1.5}, {59, kC4 * 15 / 16}, {48, kC4 / 2},
        {84, kC4 * 4}}},
      {"Bohlen-Pierce", kBohlenPierce, nullptr, "Bohlen-Pierce",
       {{60, kC4}, {61, 282.55561}, {66, 436.04261}, {73, 784.87670}, {47, 87.20852}, {46, 80.74863}}},
      {"200 notes", equalDivisions(200, 6.0), nullptr, "200-EDO",
       {{60, kC4}, {61, kC4 * std::pow(2.0, 6.0 / 1200)}, {127, 330.0085776}, {0, 212.5059924}}},
      {"white keys, D reference", kJustMajor, kWhiteKeys, "Just major",
       {{60, 264.0}, {61, 264.0}, {62, 297.0}, {63, 297.0}, {64, 330.0}, {65, 352.0}, {66, 352.0}, {69, 440.0},
        {71, 495.0}, {72, 528.0}, {59, 247.5}, {48, 132.0}, {21, 27.5}, {0, 27.5}, {108, 4224.0}, {127, 4224.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScalaScale scale;
    ASSERT_TRUE(parseScala(c.scl, scale));
    KeyboardMapping mapping;
    if (c.kbm) {
      ASSERT_TRUE(parseKeyboardMapping(c.kbm, mapping));
    }
    TuningParam t("Tuning Scale", "Tuning");
    ASSERT_TRUE(scalaToTuning(scale, mapping, "file", t));
    EXPECT_STREQ(c.name, t.getText());
    // The tolerance is relative, about 0.0035 cents at any pitch, so low keys are held as tightly
    // as high ones.
    for (auto [key, hz] : c.keys) EXPECT_NEAR(hz, frequency(t, key), hz * 2e-6) << "key " << key;
  }
}

TEST(ScalaTuning, TwelveTetIsExactlyTheEqualTemperament) {
  ScalaScale scale;
  ASSERT_TRUE(parseScala(kTwelveTet, scale));
  TuningParam t("Tuning Scale", "Tuning");
  ASSERT_TRUE(scalaToTuning(scale, KeyboardMapping{}, "file", t));
  TuningParam equal("Tuning Scale", "Tuning");
  // Compared exactly, because equal cents mean equal pitches only when both tunings count from the
  // same base.
  EXPECT_EQ(equal.baseFrequency(), t.baseFrequency());
  for (int k = 0; k < 128; ++k) EXPECT_NEAR(equal.cents(k), t.cents(k), 1e-3) << k;
}

TEST(ScalaTuning, NamesComeFromTheDescriptionCutToTheCapacity) {
  TuningParam t("Tuning Scale", "Tuning");
  ScalaScale scale;
  // No description: the file's name. A long one is cut, never inside a UTF-8 character.
  ASSERT_TRUE(parseScala("\n1\n2/1\n", scale));
  ASSERT_TRUE(scalaToTuning(scale, KeyboardMapping{}, "octaves", t));
  EXPECT_STREQ("octaves", t.getText());
  const std::string longName = std::string(59, 'a') + "\xc3\xa9tude";
  // The two-byte character starts at byte 60, so a cut after that byte would split it. The
  // expected name drops the character whole and keeps 59 bytes.
  ASSERT_TRUE(parseScala(longName + "\n1\n2/1\n", scale));
  ASSERT_TRUE(scalaToTuning(scale, KeyboardMapping{}, "octaves", t));
  EXPECT_EQ(std::string(59, 'a'), t.getText());
}

TEST(ScalaTuning, MalformedFilesAreRefused) {
  // The comment line is two characters over the limit, while the lines after it form a valid
  // scale, so only the length can cause the refusal.
  const std::string tooLong = "! " + std::string(kScalaMaxLine, '-') + "\ntoo long\n1\n2/1\n";
  for (const std::string& scl : std::vector<std::string>{
           "",                                  // no description
           "no count\n",                        // missing count
           "desc\n!\n",                         // only comments after the description
           "desc\nmany\n100.0\n",               // count not a number
           "desc\n-1\n",                        // negative count
           "desc\n3\n100.0\n200.0\n",           // fewer pitch lines than the count
           "desc\n2\n0/1\n2/1\n",               // zero ratio
           "desc\n2\n3/0\n2/1\n",               // zero denominator
           "desc\n2\n-3/2\n2/1\n",              // negative ratio
           "desc\n2\n3/-2\n2/1\n",              // negative denominator
           "desc\n2\n3/\n2/1\n",                // no denominator
           "desc\n2\nfifth\n2/1\n",             // not a number
           "desc\n1\n1e999.0\n",                // cents out of range
           "desc\n1\n1" + std::string(400, '0') + "/1\n",  // ratio beyond any number
           tooLong,
       }) {
    ScalaScale scale;
    // Only the start of the text goes into the message, since two of the cases are hundreds of
    // characters or more.
    EXPECT_FALSE(parseScala(scl, scale)) << scl.substr(0, 60);
  }
  // The fields stand in this order: mapping size, first key, last key, middle key, reference key,
  // reference frequency, octave degree, then the entries.
  for (const char* kbm : {
           "",                                     // nothing
           "12\n0\n127\n60\n69\n440.0\n",          // octave degree missing
           "2\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n",  // mapping longer than its size
           "0\n0\n127\n60\n69\n440.0\n12\n0\n",    // a linear mapping has no entries
           "1\n0\n128\n60\n69\n440.0\n12\n0\n",    // key out of range
           "1\n0\n127\n60\n69\n0.0\n12\n0\n",      // no frequency
           "1\n0\n127\n60\n69\nA440\n12\n0\n",     // not a number
           "1\n0\n127\n60\n69\n440.0\n12\ny\n",    // neither a degree nor "x"
           "-1\n0\n127\n60\n69\n440.0\n12\n",      // negative size
       }) {
    KeyboardMapping mapping;
    EXPECT_FALSE(parseKeyboardMapping(kbm, mapping)) << kbm;
  }
  // Well formed, but nothing to play: every key unmapped, or frequencies beyond any number.
  ScalaScale scale;
  KeyboardMapping mapping;
  TuningParam t("Tuning Scale", "Tuning");
  ASSERT_TRUE(parseScala(kJustMajor, scale));
  // The 0 before the "x" is the octave degree, so two places get a single entry, "x". The text
  // still parses; the refusal is left to scalaToTuning.
  ASSERT_TRUE(parseKeyboardMapping("2\n0\n127\n60\n60\n261.0\n0\nx\n", mapping));
  EXPECT_FALSE(scalaToTuning(scale, mapping, "f", t));
  // One step is 100000000 cents, over 83000 octaves, while a double ends near 2 to the power 1024.
  ASSERT_TRUE(parseScala("huge\n1\n100000000.0\n", scale));
  EXPECT_FALSE(scalaToTuning(scale, KeyboardMapping{}, "f", t));
  // Both refused conversions were given this same tuning, so its default name and pitches show
  // that a failure writes nothing to it.
  EXPECT_STREQ("Equal Temperament", t.getText());
  EXPECT_EQ(6900.0f, t.cents(69));
}

// Gives each test a directory named after it, so files with the same name in two tests can't meet.
// The errors gather in call order over the whole test.
class ScalaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("scl_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run left; a stale .kbm beside a scale would change the
    // result.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    // Binary mode keeps the line ends as given. The temporary stream closes at the end of this
    // statement, so the content is written out before the path is handed to a reader.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  TuningErrorReport report() {
    // The callback holds this fixture's pointer and must not outlive it. A null detail becomes an
    // empty string, because a std::string can't be built from null.
    return [this](int code, const char* detail) { errors_.push_back({code, detail ? detail : ""}); };
  }

  fs::path dir_;
  TuningParam tuning_{"Tuning Scale", "Tuning"};
  std::vector<std::pair<int, std::string>> errors_;
};

TEST_F(ScalaFileTest, AMappingBesideTheScaleIsUsed) {
  ScalaScale loaded;
  ASSERT_TRUE(readScalaFile(write("just.scl", kJustMajor).c_str(), tuning_, report(), &loaded));
  EXPECT_NEAR(kC4, frequency(tuning_, 60), 1e-3);  // no mapping: middle C on key 60
  // The unison isn't stored as a pitch: seven lines give seven entries.
  EXPECT_EQ(7u, loaded.pitches.size());

  write("white.kbm", kWhiteKeys);
  ASSERT_TRUE(readScalaFile(write("white.scl", kJustMajor).c_str(), tuning_, report()));
  EXPECT_NEAR(297.0, frequency(tuning_, 62), 1e-3);
  EXPECT_NEAR(297.0, frequency(tuning_, 63), 1e-3);

  write("UPPER.KBM", kWhiteKeys);
  // Both extensions are in capitals, so the search for the mapping must also work where file names
  // are case-sensitive.
  ASSERT_TRUE(readScalaFile(write("UPPER.SCL", kJustMajor).c_str(), tuning_, report()));
  EXPECT_NEAR(264.0, frequency(tuning_, 60), 1e-3);

  // A mapping chosen on its own, applied to the scale read before.
  ASSERT_TRUE(readKeyboardMappingFile(write("a.kbm", "0\n0\n127\n69\n69\n432.0\n0\n").c_str(), loaded, "just",
                                      tuning_, report()));
  EXPECT_NEAR(432.0, frequency(tuning_, 69), 1e-3);
  // A mapping of size 0 is linear, so key 73 is four degrees above key 69, the 3/2: 432 * 1.5 =
  // 648 Hz.
  EXPECT_NEAR(432.0 * 1.5, frequency(tuning_, 73), 1e-3);
  EXPECT_STREQ("Just major", tuning_.getText());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ScalaFileTest, FailuresReportThePathAndLeaveTheTuning) {
  tuning_.setText("Before");
  tuning_.setCents(5, 123.0f);
  const std::string badScale = write("bad.scl", "desc\n3\n100.0\n");
  // This scale is valid, but the mapping beside it has four entries for a size of 3. Reading the
  // scale must therefore fail and name the mapping's path.
  write("good.scl", kJustMajor);
  const std::string badMapping = write("good.kbm", "3\n0\n127\n60\n60\n261.0\n0\n0\n1\n2\n3\n");
  const std::string missing = (dir_ / "missing.scl").string();
  ScalaScale loaded;
  // A marker: the failed reads below get this object as their output and must leave it alone.
  loaded.description = "kept";
  EXPECT_FALSE(readScalaFile(badScale.c_str(), tuning_, report(), &loaded));
  EXPECT_FALSE(readScalaFile((dir_ / "good.scl").string().c_str(), tuning_, report(), &loaded));
  EXPECT_FALSE(readScalaFile(missing.c_str(), tuning_, report(), &loaded));
  EXPECT_FALSE(readKeyboardMappingFile(badMapping.c_str(), loaded, "x", tuning_, report()));
  const std::vector<std::pair<int, std::string>> expected = {
      {kTuningFormatError, badScale}, {kTuningFormatError, badMapping}, {kTuningOpenError, missing},
      {kTuningFormatError, badMapping}};
  EXPECT_EQ(expected, errors_);
  EXPECT_STREQ("Before", tuning_.getText());
  EXPECT_EQ(123.0f, tuning_.cents(5));
  EXPECT_EQ(6900.0f, tuning_.cents(69));
  EXPECT_EQ("kept", loaded.description);
}

}  // namespace
}  // namespace vorna
