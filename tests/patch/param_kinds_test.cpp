#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "patch/additive_param.h"
#include "patch/fixed_pitch_param.h"
#include "patch/int_param.h"
#include "patch/text_param.h"
#include "patch/tuning_param.h"
#include "patch_test_util.h"

namespace vorna {
namespace {

using testutil::bytesOf;
using testutil::loadFrom;
using testutil::TextFile;
using testutil::textOf;

// ---- sizes and byte forms --------------------------------------------------

struct KindCase {
  const char* kind;
  std::function<std::unique_ptr<Param>()> make;
  int size;
};

TEST(ParamKinds, DataSizeMatchesWhatSaveWritesAndEqualsStoredSize) {
  const KindCase cases[] = {
      {"TextParam 12", [] { return std::make_unique<TextParam>(12, "a", "a"); }, 12},
      {"TextParam 32", [] { return std::make_unique<TextParam>(32, "a", "a"); }, 32},
      {"ShapeParam", [] { return std::make_unique<ShapeParam>("a", "a"); }, 64},
      {"TuningParam", [] { return std::make_unique<TuningParam>("a", "a"); }, 576},
      {"MaskParam 48", [] { return std::make_unique<MaskParam>("a", "a", 48, 26); }, 53},
      {"IntParam", [] { return std::make_unique<IntParam>("a", "a"); }, 4},
      {"OperatorSetParam", [] { return std::make_unique<OperatorSetParam>("a", "a"); }, 12},
      {"UserAssignParam", [] { return std::make_unique<UserAssignParam>("a", "a"); }, 72},
      {"FixedPitchParam", [] { return std::make_unique<FixedPitchParam>("a", "a"); }, 48},
      {"AdditiveParam", [] { return std::make_unique<AdditiveParam>("a", "a"); }, 192},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    auto p = c.make();
    EXPECT_EQ(p->dataSize(), c.size);
    EXPECT_EQ(p->storedSize(), c.size);
    EXPECT_EQ(bytesOf(*p).size(), static_cast<size_t>(c.size));
    std::vector<uint8_t> buf(static_cast<size_t>(c.size));
    EXPECT_EQ(p->validate(buf.data(), buf.size()), c.size);
    EXPECT_EQ(p->validate(buf.data(), buf.size() - 1), -1);
  }
}

TEST(ParamKinds, WordFormsAreInTheDocumentedOrder) {
  UserAssignParam ua("User Assign", "User");
  ua.setTarget(0, 5);
  ua.setFrom(0, 0.25f);
  ua.setTo(5, 0.5f);
  auto b = bytesOf(ua);
  const uint8_t* r = b.data();
  EXPECT_EQ(getInt(r), 5);
  for (int k = 1; k < 6; ++k) EXPECT_EQ(getInt(r), -1);
  EXPECT_EQ(getFloat(r), 0.25f);
  r += 4 * 5;
  for (int k = 0; k < 5; ++k) EXPECT_EQ(getFloat(r), 1.0f);
  EXPECT_EQ(getFloat(r), 0.5f);
  EXPECT_FLOAT_EQ(ua.targetValue(0, 0.5f), 0.625f);

  AdditiveParam add("Additive 1", "Add1");
  add.setHarmonic(15, 3);
  add.setAmplitude(0, 0.5f);
  add.setPhase(1, 0.75f);
  b = bytesOf(add);
  r = b.data() + 15 * 4;
  EXPECT_EQ(getInt(r), 3);
  EXPECT_EQ(getFloat(r), 0.5f);
  r = b.data() + 32 * 4 + 4;
  EXPECT_EQ(getFloat(r), 0.75f);
  AdditiveParam copy("Additive 2", "Add2");
  copy.assign(add);
  EXPECT_EQ(bytesOf(copy), bytesOf(add));

  MaskParam mask("Disabled Flt Out", "Disabled Flt Out", 6, 105);
  b = bytesOf(mask);
  r = b.data();
  EXPECT_EQ(getInt(r), 105);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 7), std::string("111111\0", 7));
}

// ---- text ---------------------------------------------------------------------

TEST(TextParam, SetTextCutsAtCapacityAndStaysTerminated) {
  TextParam t(12, "User Control 1", "User1");
  EXPECT_STREQ(t.getText(), "");
  t.setText("exactly12chr");
  EXPECT_STREQ(t.getText(), "exactly12chr");
  t.setText("a much longer label");
  EXPECT_STREQ(t.getText(), "a much longe");
  t.setText("ab");
  auto b = bytesOf(t);
  EXPECT_EQ(b, std::vector<uint8_t>({'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TextParam, TextLineRoundTripCutsLineEnds) {
  TextParam t(32, "Patch Author", "Author");
  TextFile f("someone\r\nnext line\n");
  EXPECT_TRUE(t.readText(f.get(), 0));
  EXPECT_STREQ(t.getText(), "someone");
  EXPECT_EQ(f.rest(), "next line\n");
  EXPECT_EQ(textOf(t), "someone\n");
  TextFile empty;
  EXPECT_FALSE(t.readText(empty.get(), 32));
  EXPECT_STREQ(t.getText(), "someone");
}

TEST(ShapeParam, MutedMarkTravelsAsLeadingStar) {
  ShapeParam s("Osc1 Shape", "Shape");
  EXPECT_STREQ(s.getText(), "Off");
  EXPECT_FALSE(s.hasWave());
  s.setText("");
  EXPECT_FALSE(s.hasWave());
  s.setText("Basic\\Saw");
  EXPECT_TRUE(s.hasWave());

  s.setMuted(true);
  auto b = bytesOf(s);
  EXPECT_EQ(b[0], '*');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1]), 9), "Basic\\Saw");
  EXPECT_EQ(textOf(s), "*Basic\\Saw\n");

  ShapeParam other("Osc2 Shape", "Shape");
  loadFrom(other, b);
  EXPECT_TRUE(other.isMuted());
  EXPECT_STREQ(other.getText(), "Basic\\Saw");
}

TEST(ShapeParam, MutedFullLengthNameLosesItsLastCharacter) {
  ShapeParam s("Osc1 Shape", "Shape");
  std::string name(64, 'x');
  name[0] = 'a';
  name[63] = 'z';
  s.setText(name.c_str());
  EXPECT_EQ(std::string(s.getText()), name);
  s.setMuted(true);
  ShapeParam t("Osc1 Shape", "Shape");
  loadFrom(t, bytesOf(s));
  EXPECT_TRUE(t.isMuted());
  EXPECT_EQ(std::string(t.getText()), name.substr(0, 63));
}

TEST(ShapeParam, NameStartingWithStarComesBackMuted) {
  ShapeParam s("Osc1 Shape", "Shape");
  s.setText("*Odd");
  EXPECT_FALSE(s.isMuted());
  ShapeParam t("Osc1 Shape", "Shape");
  t.setMuted(true);
  t.setText("keep");
  loadFrom(t, bytesOf(s));
  EXPECT_TRUE(t.isMuted());
  EXPECT_STREQ(t.getText(), "Odd");

  // And an unmuted load clears the mark.
  s.setText("Plain");
  loadFrom(t, bytesOf(s));
  EXPECT_FALSE(t.isMuted());
}

TEST(ShapeParam, TextLineSetsNameAndMute) {
  ShapeParam s("Osc1 Shape", "Shape");
  TextFile f("*Pads\\Warm\nBells\n");
  ASSERT_TRUE(s.readText(f.get(), 64));
  EXPECT_TRUE(s.isMuted());
  EXPECT_STREQ(s.getText(), "Pads\\Warm");
  ASSERT_TRUE(s.readText(f.get(), 64));
  EXPECT_FALSE(s.isMuted());
  EXPECT_STREQ(s.getText(), "Bells");
}

TEST(MaskParam, CharactersGovernTheirHostParameters) {
  MaskParam m("Disabled Osc Out", "Disabled Osc Out", 18, 80);
  EXPECT_EQ(std::string(m.getText()), std::string(18, '1'));
  m.setEnabled(82, false);
  EXPECT_FALSE(m.enabled(82));
  EXPECT_TRUE(m.enabled(81));
  EXPECT_TRUE(m.enabled(79));   // outside the run
  EXPECT_TRUE(m.enabled(200));  // outside the run
  EXPECT_EQ(textOf(m), "110111111111111111\n");

  // The text form carries the text only; the first index stays.
  MaskParam n("Disabled Osc Out", "Disabled Osc Out", 18, 80);
  TextFile f("0\n");
  ASSERT_TRUE(n.readText(f.get(), 23));
  EXPECT_FALSE(n.enabled(80));
  EXPECT_TRUE(n.enabled(81));  // zeros past the text count as enabled
  EXPECT_EQ(n.firstIndex(), 80);
}

// ---- hex dumps ---------------------------------------------------------------

TEST(HexDump, IntParamIsOneLineOfFourItems) {
  IntParam i("unused", "unused");
  i.setValue(7);
  EXPECT_EQ(textOf(i), " 00 00 00 07\n");
}

TEST(HexDump, ThirtyTwoItemsPerLineAndAnEmptyLineAfterAFullOne) {
  AdditiveParam a("Additive 1", "Add1");  // 192 bytes: six full lines
  std::string text = textOf(a);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 7u);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  EXPECT_EQ(text.find('\n'), 32u * 3);

  IntParam i("unused", "unused");
  i.setValue(-2);
  EXPECT_EQ(textOf(i), " FF FF FF FE\n");
}

TEST(HexDump, RoundTripsEveryWordKindAndConsumesExactlyItsLines) {
  TuningParam tuning("Tuning Scale", "Tuning");
  tuning.setText("Odd scale");
  tuning.setBaseFrequency(16.35f);
  tuning.setCents(5, 512.5f);
  FixedPitchParam fixed("Fixed Pitchs", "Fixed");
  fixed.setSwitch(2, 1);
  fixed.setFrequency(2, 880.0f);
  OperatorSetParam am("AM1", "AM1");
  am.add(4);

  std::string text = textOf(tuning) + textOf(fixed) + textOf(am) + "after\n";
  TextFile f(text);
  TuningParam tuning2("Tuning Scale", "Tuning");
  FixedPitchParam fixed2("Fixed Pitchs", "Fixed");
  OperatorSetParam am2("AM1", "AM1");
  EXPECT_TRUE(tuning2.readText(f.get(), tuning.dataSize()));
  EXPECT_TRUE(fixed2.readText(f.get(), fixed.dataSize()));
  EXPECT_TRUE(am2.readText(f.get(), am.dataSize()));
  EXPECT_EQ(f.rest(), "after\n");
  EXPECT_EQ(bytesOf(tuning2), bytesOf(tuning));
  EXPECT_EQ(bytesOf(fixed2), bytesOf(fixed));
  EXPECT_EQ(am2.slot(1), 4);
  EXPECT_EQ(fixed2.note(2), 81);
}

TEST(HexDump, AcceptsLowerCaseAndExtraBlanks) {
  IntParam i("unused", "unused");
  TextFile f("  00\t00 0a  ff\n");
  ASSERT_TRUE(i.readText(f.get(), 4));
  EXPECT_EQ(i.value(), 0x0AFF);
}

TEST(HexDump, ShortOrBrokenDumpLeavesObjectUnchanged) {
  struct Case {
    const char* what;
    const char* text;
    int size;
  };
  const Case cases[] = {
      {"too few items on the line", " 00 00 01\n", 4},
      {"not hex", " 00 zz 00 01\n", 4},
      {"file ends before the second line",
       " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
       " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
       36},
      {"empty file", "", 12},
      {"size smaller than the kind reads", " 00 00 00\n", 3},
      {"negative size", " 00\n", -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OperatorSetParam am("AM1", "AM1");
    am.add(5);
    auto before = bytesOf(am);
    TextFile f(c.text);
    EXPECT_FALSE(am.readText(f.get(), c.size));
    EXPECT_EQ(bytesOf(am), before);
  }
}

TEST(HexDump, BrokenItemStillConsumesTheDumpsLines) {
  AdditiveParam a("Additive 1", "Add1");
  std::string dump = textOf(a);
  dump[4] = 'x';  // second item of the first line
  TextFile f(dump + "next\n");
  EXPECT_FALSE(a.readText(f.get(), 192));
  EXPECT_EQ(f.rest(), "next\n");
}

// ---- kind operations -------------------------------------------------------------

TEST(OperatorSetParam, AddAndRemoveFollowTheSlotRules) {
  OperatorSetParam am("AM1", "AM1");
  auto slots = [&] { return std::vector<int>{am.slot(0), am.slot(1), am.slot(2)}; };
  EXPECT_EQ(slots(), (std::vector<int>{0, -1, -1}));
  am.add(3);
  EXPECT_EQ(slots(), (std::vector<int>{0, 3, -1}));
  am.add(4);
  EXPECT_EQ(slots(), (std::vector<int>{0, 3, 4}));
  am.add(5);
  EXPECT_EQ(slots(), (std::vector<int>{5, 0, 3}));
  am.remove(0);
  EXPECT_EQ(slots(), (std::vector<int>{5, -1, 3}));
  am.add(2);
  EXPECT_EQ(slots(), (std::vector<int>{5, 2, 3}));
  am.add(2);  // a value present is added again
  EXPECT_EQ(slots(), (std::vector<int>{2, 5, 2}));
  am.remove(2);
  EXPECT_EQ(slots(), (std::vector<int>{-1, 5, 2}));
  am.remove(7);
  EXPECT_EQ(slots(), (std::vector<int>{-1, 5, 2}));
}

TEST(FixedPitchParam, NotesFollowFrequencies) {
  struct Case {
    float hz;
    int note;
  };
  const Case cases[] = {{440.0f, 69}, {27.5f, 21}, {1000.0f, 83}, {880.0f, 81},
                        {466.0f, 69}, {13.75f, 9}, {0.01f, -116}};
  for (const Case& c : cases) EXPECT_EQ(FixedPitchParam::noteOf(c.hz), c.note) << c.hz;

  FixedPitchParam f("Fixed Pitchs", "Fixed");
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(f.switchValue(k), 0);
    EXPECT_EQ(f.frequency(k), 440.0f);
    EXPECT_EQ(f.note(k), 69);
  }
  f.setFrequency(1, 20000.0f);
  EXPECT_FLOAT_EQ(f.frequency(1), 9999.99f);
  f.setFrequency(1, -3.0f);
  EXPECT_FLOAT_EQ(f.frequency(1), 0.01f);
}

TEST(FixedPitchParam, LoadDerivesNotesWithoutAnyEdit) {
  // Six switches, then six frequencies; operator 2 at 880 Hz.
  auto b = testutil::words({0, 0, 1, 0, 0, 0});
  std::vector<uint8_t> freqs(24);
  uint8_t* w = freqs.data();
  const float hz[6] = {440.0f, 440.0f, 880.0f, 0.0f, 1e9f, 110.0f};
  putWords(w, hz, 6);
  b.insert(b.end(), freqs.begin(), freqs.end());

  FixedPitchParam f("Fixed Pitchs", "Fixed");
  loadFrom(f, b);
  EXPECT_EQ(f.switchValue(2), 1);
  EXPECT_EQ(f.note(2), 81);
  EXPECT_EQ(f.note(5), 45);
  // Unusable stored frequencies are held in range.
  EXPECT_FLOAT_EQ(f.frequency(3), 0.01f);
  EXPECT_FLOAT_EQ(f.frequency(4), 9999.99f);
}

TEST(TuningParam, EqualTemperamentAndTheBaseZeroRule) {
  TuningParam t("Tuning Scale", "Tuning");
  EXPECT_STREQ(t.getText(), "Equal Temperament");
  EXPECT_NEAR(t.baseFrequency(), 8.1758f, 1e-4f);
  EXPECT_EQ(t.cents(0), 0.0f);
  EXPECT_EQ(t.cents(127), 12700.0f);

  t.setBaseFrequency(0.0f);
  TuningParam zero("Tuning Scale", "Tuning");
  zero.setBaseFrequency(100.0f);
  loadFrom(zero, bytesOf(t));
  EXPECT_EQ(zero.baseFrequency(), TuningParam::kEqualBase);

  t.setBaseFrequency(-5.0f);
  loadFrom(zero, bytesOf(t));
  EXPECT_EQ(zero.baseFrequency(), -5.0f);

  t.setText("Mine");
  t.setCents(3, 1.0f);
  t.reset(true);
  EXPECT_STREQ(t.getText(), "Mine");
  EXPECT_EQ(t.cents(3), 300.0f);
  t.reset();
  EXPECT_STREQ(t.getText(), "Equal Temperament");
}

TEST(Param, AssignToItselfKeepsContent) {
  OperatorSetParam am("AM1", "AM1");
  am.add(6);
  EXPECT_EQ(&am.assign(am), &am);
  EXPECT_EQ(am.slot(1), 6);
  OperatorSetParam other("AM2", "AM2");
  other.assign(am);
  EXPECT_EQ(other.slot(1), 6);
}

}  // namespace
}  // namespace vorna
