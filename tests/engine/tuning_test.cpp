/*
 * Checks the ratio table, the key frequencies built from a scale, and the reader that fills a
 * scale from a tuning file. The file tests share a fixture: write() puts text into a directory of
 * the test's own, read() parses it into scale_ and gathers the reported codes and details in
 * errors_, and the test then compares both. A new fixture object serves each test, so keys that a
 * file leaves out show what the reader itself fills in. Small generator functions supply both the
 * note lines and the cents expected back from them.
 */
#include "engine/tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "patch/tuning_param.h"

namespace vorna {
namespace {

namespace fs = std::filesystem;

// Entry i is the ratio of i - 24 semitones: 24 is unison and 60 is 2^(36/12) = 8. Entries are
// rounded to six significant digits, so the loop sends the exact power through text before
// comparing. Entry 25, for instance, is 1.05946 and not the float nearest to 2^(1/12).
TEST(TuningTest, RatioTable) {
  EXPECT_EQ(kRatioTable[0], 0.25f);
  EXPECT_EQ(kRatioTable[24], 1.0f);
  EXPECT_EQ(kRatioTable[36], 2.0f);
  EXPECT_EQ(kRatioTable[48], 4.0f);
  EXPECT_EQ(kRatioTable[60], 8.0f);
  EXPECT_EQ(kRatioTable[127], 383.567f);
  EXPECT_EQ(kRatioTable[60] * 0.125f, 1.0f);     // coarse +12: one octave up
  EXPECT_EQ(kRatioTable[0] * 0.125f, 0.03125f);  // coarse -48: four octaves down
  for (int i = 0; i < kKeyCount; ++i) {
    const double exact = std::pow(2.0, (i - 24) / 12.0);
    char six[32];
    std::snprintf(six, sizeof six, "%.6g", exact);  // six significant digits
    EXPECT_EQ(kRatioTable[i], std::strtof(six, nullptr)) << i;
  }
}

TEST(TuningTest, TuningTable) {
  TuningParam scale("Tuning Scale", "Tuning");
  float table[kKeyCount];
  buildTuningTable(scale, table);
  EXPECT_NEAR(table[69], 440.0f, 440.0f * 1e-5);
  EXPECT_NEAR(table[0], 8.1758f, 1e-4);
  EXPECT_NEAR(table[81], 880.0f, 880.0f * 1e-5);
  for (int i = 1; i < kKeyCount; ++i)
    EXPECT_NEAR(table[i] / table[i - 1], std::pow(2.0, 1.0 / 12), 1e-5) << i;

  // Cents count from the base frequency, not from the key below. Key 127 at 1200 cents therefore
  // gives 2 x 16.35 = 32.7 Hz, and -50 cents puts key 2 below key 0.
  scale.setBaseFrequency(16.35f);
  scale.setCents(0, 0.0f);
  scale.setCents(1, 111.73f);
  scale.setCents(2, -50.0f);
  scale.setCents(127, 1200.0f);
  buildTuningTable(scale, table);
  EXPECT_FLOAT_EQ(table[0], 16.35f);
  EXPECT_NEAR(table[1], 16.35 * std::pow(2.0, 111.73 / 1200), 1e-4);
  EXPECT_NEAR(table[2], 16.35 * std::pow(2.0, -50.0 / 1200), 1e-4);
  EXPECT_NEAR(table[127], 32.7f, 1e-4);
}

class TunFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("tun_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left under the same test name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps "\r" and "\n" as given, which the line-end cases depend on. The temporary
  // stream closes at the end of its statement, so the file is complete before its path is
  // returned. A directory inside the name must exist already.
  std::string write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // The callback may pass a null detail, which is stored as an empty string because std::string
  // can't be built from null.
  bool read(const std::string& path) {
    return readTuningFile(path.c_str(), scale_, [this](int code, const char* detail) {
      errors_.push_back({code, detail ? detail : ""});
    });
  }

  fs::path dir_;
  TuningParam scale_{"Tuning Scale", "Tuning"};
  std::vector<std::pair<int, std::string>> errors_;
};

// "note i=value" lines for keys first to last, with the given line end.
std::string noteLines(int first, int last, float (*cents)(int), const char* eol = "\n") {
  // Both first and last are included. "%g" keeps six significant digits, enough for the values
  // used here: key 127 of stretched is 12890.5, which comes back unchanged.
  std::string s;
  char line[64];
  for (int i = first; i <= last; ++i) {
    std::snprintf(line, sizeof line, "note %d=%g%s", i, cents(i), eol);
    s += line;
  }
  return s;
}

float stretched(int i) { return 101.5f * static_cast<float>(i); }
float integerCents(int i) { return static_cast<float>(98 * i); }
// Valid for i from 0 to 12 only, the size of the array.
float justSteps(int i) {
  static const float steps[13] = {0, 112, 204, 316, 386, 498, 590, 702, 814, 884, 1018, 1088, 1200};
  return steps[i];
}

TEST_F(TunFileTest, ExactSectionWithAllNotes) {
  const std::string content =
      "note 3=999\n"  // before the header: ignored
      "[Tuning]\n"
      "; a comment line\n"
      "BaseFreq=16.35\n" +
      noteLines(0, 126, stretched) +
      ";note 127=5\n"
      "Note 127=12345.5\n";
  // The name comes from the file name with just the last extension removed, so the dot in "101.5"
  // survives. Key 3 must read 304.5 and not the 999 placed before the header, and "Note" with a
  // capital counts as well.
  ASSERT_TRUE(read(write("Stretched 101.5.tun", content)));
  EXPECT_TRUE(errors_.empty());
  EXPECT_FLOAT_EQ(scale_.baseFrequency(), 16.35f);
  for (int i = 0; i < 127; ++i) EXPECT_FLOAT_EQ(scale_.cents(i), stretched(i)) << i;
  EXPECT_FLOAT_EQ(scale_.cents(127), 12345.5f);
  EXPECT_STREQ(scale_.getText(), "Stretched 101.5");
}

TEST_F(TunFileTest, ThirteenNotesAreExtended) {
  // Notes 0 to 12 (n = 13): key 13 keeps its equal-tempered 1300 and the steps repeat every 13 keys,
  // each period raised by 1300 cents. Notes outside the keys are neither used nor counted.
  const std::string content = "[Tuning]\nnote 200=5\nnote -1=5\n" + noteLines(0, 12, justSteps);
  // Key 27 is step 1 of the third period: 2 x 1300 + 112 = 2712. Had notes 200 and -1 been
  // counted, the period would be longer than 13 keys and these sums would shift.
  ASSERT_TRUE(read(write("just.tun", content)));
  EXPECT_TRUE(errors_.empty());
  EXPECT_FLOAT_EQ(scale_.cents(12), 1200.0f);
  EXPECT_FLOAT_EQ(scale_.cents(13), 1300.0f);
  EXPECT_FLOAT_EQ(scale_.cents(14), 112.0f + 1300.0f);
  EXPECT_FLOAT_EQ(scale_.cents(25), 1200.0f + 1300.0f);
  EXPECT_FLOAT_EQ(scale_.cents(26), 2600.0f);
  EXPECT_FLOAT_EQ(scale_.cents(27), 112.0f + 2600.0f);
  for (int i = 14; i < kKeyCount; ++i) EXPECT_FLOAT_EQ(scale_.cents(i), scale_.cents(i - 13) + 1300.0f) << i;
  EXPECT_FLOAT_EQ(scale_.baseFrequency(), TuningParam::kEqualBase);
  EXPECT_STREQ(scale_.getText(), "just");
}

TEST_F(TunFileTest, LineEndsAndSections) {
  struct Case {
    const char* what;
    std::string content;
    float cents5;
  };
  const Case cases[] = {
      {"line feeds", "[Tuning]\n" + noteLines(0, 127, stretched), stretched(5)},
      {"carriage return and line feed", "[Tuning]\r\n" + noteLines(0, 127, stretched, "\r\n"), stretched(5)},
      {"carriage returns, header first", "[Tuning]\r" + noteLines(0, 127, stretched, "\r"), stretched(5)},
      // A header after a carriage return opens the integer section: cents are whole numbers.
      {"carriage returns, integer section", "; scale\r[Tuning]\r" + noteLines(0, 127, stretched, "\r"),
       static_cast<float>(static_cast<int>(stretched(5)))},
      {"integer section, integer cents", ";x\r[Tuning]\r" + noteLines(0, 127, integerCents, "\r"), 490.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh start, values or errors from the previous case could decide this one.
    scale_.reset();
    errors_.clear();
    ASSERT_TRUE(read(write("scale.tun", c.content)));
    EXPECT_TRUE(errors_.empty());
    EXPECT_FLOAT_EQ(scale_.cents(5), c.cents5);
    EXPECT_FLOAT_EQ(scale_.cents(0), 0.0f);
    // Truncation loses less than one cent a key, but extrapolating from key 5 magnifies it: 127 x
    // 507 / 5 = 12877.8 against 12890 read. The wide tolerance covers that.
    EXPECT_NEAR(scale_.cents(127), 127 * (c.cents5 / 5), 127.0f);
  }
}

TEST_F(TunFileTest, IntegerSectionNeedsAllNotes) {
  // One note short of 128 fails with code 4 and the path as detail. The scale doesn't keep its old
  // contents: name and cents both return to equal temperament, unlike after a file that can't be
  // opened.
  scale_.setText("Previous");
  const std::string path = write("short.tun", ";x\r[Tuning]\r" + noteLines(0, 126, integerCents, "\r"));
  EXPECT_FALSE(read(path));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].first, 4);
  EXPECT_EQ(errors_[0].second, path);
  EXPECT_STREQ(scale_.getText(), "Equal Temperament");
  for (int i = 0; i < kKeyCount; ++i) EXPECT_EQ(scale_.cents(i), 100.0f * i);
}

TEST_F(TunFileTest, MissingFileLeavesScaleUnchanged) {
  scale_.setText("Mine");
  scale_.setCents(3, 333.0f);
  scale_.setBaseFrequency(20.0f);
  const std::string path = (dir_ / "absent.tun").string();
  // Code 7 is reported before anything in the scale is touched, so name, cents and base frequency
  // all stay.
  EXPECT_FALSE(read(path));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].first, 7);
  EXPECT_EQ(errors_[0].second, path);
  EXPECT_STREQ(scale_.getText(), "Mine");
  EXPECT_EQ(scale_.cents(3), 333.0f);
  EXPECT_EQ(scale_.baseFrequency(), 20.0f);
}

TEST_F(TunFileTest, ReadOnlyFileIsRead) {
  const std::string path = write("locked.tun", "[Tuning]\nnote 1=150\n");
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_TRUE(read(path));
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(scale_.cents(1), 150.0f);
  // Gives write permission back so that TearDown can delete the file on platforms that refuse to
  // remove read-only ones.
  fs::permissions(path, fs::perms::owner_all);
}

TEST_F(TunFileTest, FileWithoutNotesIsEqualTemperedButNamed) {
  scale_.setCents(7, 1.0f);
  scale_.setBaseFrequency(30.0f);
  fs::create_directories(dir_ / "a.b");
  // Reading succeeds although no section is found: earlier edits are replaced by equal temperament
  // and the scale still takes its name from the file. The dot in the directory "a.b" must not be
  // mistaken for the extension.
  ASSERT_TRUE(read(write("a.b/scale.v2.tun", "no header here\nnote 5=7\n")));
  EXPECT_TRUE(errors_.empty());
  for (int i = 0; i < kKeyCount; ++i) EXPECT_EQ(scale_.cents(i), 100.0f * i);
  EXPECT_EQ(scale_.baseFrequency(), TuningParam::kEqualBase);
  EXPECT_STREQ(scale_.getText(), "scale.v2");
}

TEST_F(TunFileTest, ValuesTooLargeToRepeatAreIgnored) {
  // Two steps, the second of 3e38 cents: repeated over the keys it would overflow to infinity.
  ASSERT_TRUE(read(write("huge.tun", "[Exact Tuning]\nnote 0=0\nnote 1=100\nnote 2=3e38\n")));
  // 3e38 itself fits a float, whose limit is about 3.4e38, but twice that doesn't. Hence the check
  // of all keys, not just key 2.
  for (int i = 0; i < kKeyCount; ++i) EXPECT_TRUE(std::isfinite(scale_.cents(i))) << i;
  EXPECT_EQ(scale_.cents(1), 100.0f);
  EXPECT_EQ(scale_.cents(5), 500.0f);  // the two steps read, repeated
}

TEST_F(TunFileTest, UnreadableValuesAreIgnored) {
  // All keys get a good value first, so an ignored line shows as the earlier value surviving.
  // "nan" and "inf" need their own refusal, since strtof-style parsing accepts them. Keys 5 and 6
  // show that a later valid line for the same note wins and that a blank after "=" is allowed.
  const std::string content = "[Tuning]\n" + noteLines(0, 127, stretched) +
                              "note 1=abc\nnote 2=nan\nnote 3 = 7\nnote 4=inf\nbasefreq=\nbasefreq=-inf\n"
                              "note 5=250\nnote 6= 610\n";
  ASSERT_TRUE(read(write("odd.tun", content)));
  for (int i : {1, 2, 3, 4})
    EXPECT_EQ(scale_.cents(i), stretched(i)) << i;  // ("note 3 = 7": no blank before "=")
  EXPECT_EQ(scale_.cents(5), 250.0f);
  EXPECT_EQ(scale_.cents(6), 610.0f);
  EXPECT_EQ(scale_.baseFrequency(), TuningParam::kEqualBase);
}

}  // namespace
}  // namespace vorna
