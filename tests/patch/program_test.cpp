#include "patch/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "patch/param_index.h"
#include "patch_test_util.h"

namespace vorna {
namespace {

std::vector<uint8_t> bytesOf(const Program& p) {
  std::vector<uint8_t> b(static_cast<size_t>(p.dataSize()));
  uint8_t* w = b.data();
  p.save(w);
  EXPECT_EQ(w, b.data() + b.size());
  return b;
}

// The size of a default program, counted from the object list: 14 loop
// envelopes of 5 segments (184 bytes) and 7 of 4 (152), 137 one-segment curves
// (40), six shapes (64), five ints, two AM selections (12), the user
// assignment (72), the tuning (576), six labels (12) and five texts of 32, six
// additive objects (192), the fixed pitches (48) and the masks (53, 23, 11).
constexpr int kDefaultObjectBytes = 14 * 184 + 7 * 152 + 137 * 40 + 6 * 64 + 5 * 4 + 2 * 12 + 72 + 576 +
                                    6 * 12 + 5 * 32 + 6 * 192 + 48 + 53 + 23 + 11;

TEST(Program, DefaultsAndObjectOrder) {
  Program p;
  EXPECT_EQ(std::memcmp(p.nameField(), "Default                 \0", 25), 0);
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(p.value(i), paramInfo(i).defaultValue) << i;
  for (int k = 0; k < kNumObjects; ++k) EXPECT_EQ(p.object(k).objectIndex(), k);

  struct Spot {
    int k;
    const char* name;
    const char* shortName;
    ObjectKind kind;
  };
  const Spot spots[] = {
      {0, "Osc1 Level", "Osc Level", ObjectKind::kLoopEnvelope},
      {17, "Osc6 Pitch", "Osc Pitch", ObjectKind::kLoopEnvelope},
      {18, "Osc1 KT Level", "Level", ObjectKind::kEnvelope},
      {107, "Osc6 VS WT", "WS Time", ObjectKind::kEnvelope},
      {109, "Flt2 Env", "Cutoff", ObjectKind::kLoopEnvelope},
      {127, "Osc6 WS Curve", "WS", ObjectKind::kEnvelope},
      {133, "Osc6 Shape", "Shape", ObjectKind::kShape},
      {135, "Filter2 Mode", "Mode", ObjectKind::kInt},
      {139, "Flt2 VS Pan", "Pan", ObjectKind::kEnvelope},
      {141, "FX2 Type", "Type", ObjectKind::kInt},
      {143, "AM2", "AM2", ObjectKind::kOperatorSet},
      {144, "User Assign", "User", ObjectKind::kUserAssign},
      {145, "Tuning Scale", "Tuning", ObjectKind::kTuning},
      {155, "Osc6 AT WS", "AT WS", ObjectKind::kEnvelope},
      {161, "User Control 6", "User6", ObjectKind::kText},
      {164, "Patch Comment 2", "Comment 2 ", ObjectKind::kText},
      {167, "Global Pitch Env", "Global Pitch", ObjectKind::kLoopEnvelope},
      {168, "unused", "unused", ObjectKind::kInt},
      {183, "Vibrato Vel. Amount", "Vib. Vel.", ObjectKind::kEnvelope},
      {189, "Additive 6", "Add6", ObjectKind::kAdditive},
      {190, "Fixed Pitchs", "Fixed", ObjectKind::kFixedPitch},
      {193, "Disabled Flt Out", "Disabled Flt Out", ObjectKind::kMask},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.k);
    EXPECT_STREQ(p.object(s.k).name(), s.name);
    EXPECT_STREQ(p.object(s.k).shortName(), s.shortName);
    EXPECT_EQ(objectKind(s.k), s.kind);
  }
  EXPECT_EQ(p.objectAs<Envelope>(obj::kFltKtPan).segment(0).startLevel, 0.5f);
  EXPECT_EQ(p.objectAs<LoopEnvelope>(obj::kOscPitch).count(), 4);
  EXPECT_EQ(p.objectAs<MaskParam>(obj::kDisabledFm).firstIndex(), 26);
  EXPECT_EQ(p.objectAs<MaskParam>(obj::kDisabledOscOut).length(), 18);
  EXPECT_EQ(p.objectAs<TextParam>(obj::kAuthor).capacity(), 32);
}

TEST(Program, DefaultSizeIsFixed) {
  Program p;
  EXPECT_EQ(p.dataSize(), 1637 + kDefaultObjectBytes);
  EXPECT_EQ(bytesOf(p).size(), static_cast<size_t>(1637 + kDefaultObjectBytes));
  EXPECT_GT(p.storedSize(), p.dataSize());
  Bank bank;
  EXPECT_EQ(bank.dataSize(), 64 * (1637 + kDefaultObjectBytes));
  EXPECT_EQ(bank.storedSize(), 64 * p.storedSize());
}

// A program switch on the audio thread copies every object through a buffer on
// the stack: it must hold the largest object there can be (a loop envelope of
// 128 segments), or a long envelope sends the copy to the heap.
TEST(Program, EveryObjectAtCapacityFitsTheCopyBuffer) {
  Program p;
  for (int k = 0; k < kNumObjects; ++k)
    EXPECT_LE(p.object(k).storedSize(), Program::kMaxObjectBytes) << "object " << k;
}

TEST(Program, ByteFormLayout) {
  Program p;
  p.setValue(param::kCoarse + 1, 0.75f);
  auto b = bytesOf(p);
  EXPECT_EQ(std::memcmp(b.data(), "Default", 7), 0);
  const uint8_t* r = b.data() + 25 + 3 * 4;
  EXPECT_EQ(getFloat(r), 0.75f);
  r = b.data() + 25 + 208 * 4;
  EXPECT_EQ(getInt(r), 0);
  r += p.object(obj::kOscLevel).dataSize();
  EXPECT_EQ(getInt(r), 1);
  r = b.data() + b.size() - 4;
  EXPECT_EQ(getInt(r), -1);
}

// A program with something changed in every kind of object.
void editEverything(Program& p) {
  p.setName("Edited");
  p.setValue(param::kVoices, 0.1f);
  p.setValue(param::kUser + 5, 0.33f);
  p.objectAs<LoopEnvelope>(obj::kOscLevel + 2).insertPoint(0.5f, 0.9f);
  p.objectAs<LoopEnvelope>(obj::kFltEnv).setSync(1);
  p.objectAs<Envelope>(obj::kWsCurve).setSwitch(1);
  p.objectAs<Envelope>(obj::kKtLevel).insertPoint(0.25f, 0.0f);
  p.objectAs<ShapeParam>(obj::kShape).setText("Basic\\Sine");
  p.objectAs<ShapeParam>(obj::kShape).setMuted(true);
  p.objectAs<IntParam>(obj::kFxType + 1).setValue(9);
  p.objectAs<OperatorSetParam>(obj::kAm).add(7);
  p.objectAs<UserAssignParam>(obj::kUserAssign).setTarget(3, 111);
  p.objectAs<TuningParam>(obj::kTuning).setCents(60, 6050.0f);
  p.objectAs<TextParam>(obj::kComment + 3).setText("bright");
  p.objectAs<AdditiveParam>(obj::kAdditive + 5).setHarmonic(0, 1);
  p.objectAs<FixedPitchParam>(obj::kFixedPitch).setFrequency(4, 1000.0f);
  p.objectAs<MaskParam>(obj::kDisabledFm).setEnabled(30, false);
}

TEST(Program, RoundTripThroughBytesAndAssign) {
  Program a;
  editEverything(a);
  auto b = bytesOf(a);
  Program c;
  size_t consumed = 0;
  ASSERT_TRUE(c.loadChecked(b.data(), b.size(), consumed));
  EXPECT_EQ(consumed, b.size());
  EXPECT_EQ(bytesOf(c), b);
  EXPECT_STREQ(c.name(), "Edited");
  EXPECT_TRUE(c.objectAs<ShapeParam>(obj::kShape).isMuted());
  EXPECT_EQ(c.objectAs<FixedPitchParam>(obj::kFixedPitch).note(4), 83);

  Program d;
  d.assign(a);
  EXPECT_EQ(bytesOf(d), b);
  d.assign(d);
  EXPECT_EQ(bytesOf(d), b);
}

// Builds a program byte form with chosen records: each record is (k, object bytes).
std::vector<uint8_t> programForm(const std::vector<std::pair<int, std::vector<uint8_t>>>& records,
                                 bool terminate = true) {
  std::vector<uint8_t> b(25 + 208 * 4, 0);
  std::memcpy(b.data(), "Loaded", 6);
  uint8_t* w = b.data() + 25;
  for (int i = 0; i < 208; ++i) putWord(w, 0.5f);
  for (auto& [k, bytes] : records) {
    auto kw = testutil::words({static_cast<uint32_t>(k)});
    b.insert(b.end(), kw.begin(), kw.end());
    b.insert(b.end(), bytes.begin(), bytes.end());
  }
  if (terminate) {
    auto t = testutil::words({0xFFFFFFFFu});
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

TEST(Program, PartialLoadStopsAtTerminatorAndKeepsTheRest) {
  Program source;
  editEverything(source);
  auto full = bytesOf(source);
  // Cut the records after object 10 and terminate there.
  size_t at = 25 + 208 * 4;
  for (int k = 0; k <= 10; ++k) at += 4 + static_cast<size_t>(source.object(k).dataSize());
  std::vector<uint8_t> partial(full.begin(), full.begin() + static_cast<long>(at));
  auto t = testutil::words({0xFFFFFFFFu});
  partial.insert(partial.end(), t.begin(), t.end());

  Program target;
  target.objectAs<LoopEnvelope>(obj::kFltEnv).setLoopStart(3);
  size_t consumed = 0;
  ASSERT_TRUE(target.loadChecked(partial.data(), partial.size() + 10, consumed));
  EXPECT_EQ(consumed, partial.size());
  EXPECT_STREQ(target.name(), "Edited");
  EXPECT_EQ(target.value(param::kUser + 5), 0.33f);
  EXPECT_EQ(target.objectAs<LoopEnvelope>(obj::kOscLevel + 2).count(), 6);  // object 2 loaded
  EXPECT_EQ(target.objectAs<LoopEnvelope>(obj::kFltEnv).loopStart(), 3);    // 108 kept
  EXPECT_EQ(target.objectAs<LoopEnvelope>(obj::kFltEnv).sync(), 0);
  EXPECT_FALSE(target.objectAs<ShapeParam>(obj::kShape).isMuted());
}

TEST(Program, RecordsInAnyOrderAndAFullSetReadsTheTerminatorWord) {
  IntParam fx("FX1 Type", "Type");
  fx.setValue(4);
  auto b = programForm({{141, testutil::bytesOf(fx)}, {140, testutil::bytesOf(fx)}});
  Program p;
  size_t consumed;
  ASSERT_TRUE(p.loadChecked(b.data(), b.size(), consumed));
  EXPECT_EQ(p.objectAs<IntParam>(obj::kFxType + 1).value(), 4);
  EXPECT_EQ(p.objectAs<IntParam>(obj::kFxType).value(), 4);
  EXPECT_EQ(p.objectAs<IntParam>(obj::kFilterMode).value(), 0);

  // 194 records and no -1 among them: the word after them is read as the end.
  Program q;
  auto full = bytesOf(q);
  uint8_t* w = full.data() + full.size() - 4;
  putWord(w, uint32_t{0x12345678});
  ASSERT_TRUE(p.validate(full.data(), full.size(), consumed));
  EXPECT_EQ(consumed, full.size());
  EXPECT_FALSE(p.validate(full.data(), full.size() - 1, consumed));
}

TEST(Program, ValidationRejectsBadDataWithoutChangingAnything) {
  Program good;
  editEverything(good);
  auto full = bytesOf(good);
  auto oversized = testutil::words({9, 8, 0});  // 9 segments into a curve of capacity 8
  oversized.resize(12 + 9 * 28);
  auto negative = testutil::words({0xFFFFFFF0u, 8, 0});

  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"name and values cut", std::vector<uint8_t>(full.begin(), full.begin() + 800)},
      {"record runs past the end", std::vector<uint8_t>(full.begin(), full.begin() + 25 + 832 + 4 + 100)},
      {"terminator missing", std::vector<uint8_t>(full.begin(), full.end() - 4)},
      {"object index 194", programForm({{194, testutil::words({0})}})},
      {"object index -2", programForm({{-2, testutil::words({0})}})},
      {"count above capacity", programForm({{18, oversized}})},
      {"negative count", programForm({{18, negative}})},
      {"no terminator after records", programForm({{134, testutil::words({1})}}, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program p;
    auto before = bytesOf(p);
    size_t consumed = 12345;
    EXPECT_FALSE(p.validate(c.data.data(), c.data.size(), consumed));
    EXPECT_FALSE(p.loadChecked(c.data.data(), c.data.size(), consumed));
    EXPECT_EQ(bytesOf(p), before);
  }
}

TEST(Program, ForeignNameFieldIsCutAt24Characters) {
  auto b = programForm({});
  std::memset(b.data(), 'n', 25);
  Program p;
  size_t consumed;
  ASSERT_TRUE(p.loadChecked(b.data(), b.size(), consumed));
  EXPECT_EQ(std::strlen(p.name()), 24u);
}

TEST(Program, SetNameCutsAndKeepsTheBytesAfterTheZero) {
  Program p;
  p.setName("Pad");
  EXPECT_STREQ(p.name(), "Pad");
  EXPECT_EQ(std::memcmp(p.nameField(), "Pad\0ult                 ", 25), 0);
  p.setName("A name that is far too long for the field");
  EXPECT_STREQ(p.name(), "A name that is far too l");
}

TEST(Bank, NamesAndReset) {
  Bank bank;
  EXPECT_EQ(std::memcmp(bank.program(0).nameField(), "program 00\0             \0", 25), 0);
  EXPECT_STREQ(bank.program(63).name(), "program 63");
  bank.renameProgram(5, "Strings");
  EXPECT_STREQ(bank.program(5).name(), "Strings");
  bank.renameProgram(64, "nowhere");
  editEverything(bank.program(7));
  bank.resetProgram(7);
  EXPECT_EQ(std::memcmp(bank.program(7).nameField(), "Default                 \0", 25), 0);
  Program fresh;
  EXPECT_EQ(bytesOf(bank.program(7)), bytesOf(fresh));
}

TEST(Bank, ByteFormRoundTripAndValidation) {
  auto source = std::make_unique<Bank>();
  editEverything(source->program(3));
  source->renameProgram(60, "Last but three");
  std::vector<uint8_t> b(static_cast<size_t>(source->dataSize()));
  uint8_t* w = b.data();
  source->save(w);
  ASSERT_EQ(w, b.data() + b.size());

  auto target = std::make_unique<Bank>();
  size_t consumed = 0;
  EXPECT_FALSE(target->loadChecked(b.data(), b.size() - 1, consumed));
  EXPECT_STREQ(target->program(3).name(), "program 03");  // unchanged
  ASSERT_TRUE(target->loadChecked(b.data(), b.size(), consumed));
  EXPECT_EQ(consumed, b.size());
  EXPECT_STREQ(target->program(3).name(), "Edited");
  EXPECT_STREQ(target->program(60).name(), "Last but three");
  EXPECT_EQ(bytesOf(target->program(3)), bytesOf(source->program(3)));
}

TEST(UpgradeProgram, ByVersion) {
  struct Case {
    int version;
    float depth;    // values 196-201
    float bend;     // value 194
    float scaling;  // value 193
  };
  const Case cases[] = {
      {1, 0.0f, 0.02f, 0.5f},  {2, 0.0f, 0.02f, 0.5f},  {3, 0.7f, 0.02f, 0.5f}, {4, 0.7f, 0.09f, 1.0f},
      {5, 0.7f, 0.09f, 1.0f},  {6, 0.7f, 0.09f, 1.0f},  {7, 0.7f, 0.09f, 0.5f}, {0, 0.7f, 0.09f, 0.5f},
      {99, 0.7f, 0.09f, 0.5f}, {-3, 0.7f, 0.09f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Program p;
    for (int i = 196; i <= 201; ++i) p.setValue(i, 0.7f);
    p.setValue(param::kBendRange, 0.09f);
    p.setValue(param::kFmScaling, 0.5f);
    upgradeProgram(p, c.version);
    for (int i = 196; i <= 201; ++i) EXPECT_EQ(p.value(i), c.depth);
    EXPECT_EQ(p.value(param::kBendRange), c.bend);
    EXPECT_EQ(p.value(param::kFmScaling), c.scaling);
    EXPECT_EQ(p.value(param::kVibratoDepth), paramInfo(param::kVibratoDepth).defaultValue);
  }
}

}  // namespace
}  // namespace vorna

namespace vorna {
namespace {

// Whatever validate accepts, load reads exactly: damaged forms (random bytes
// changed, mostly in the record index and count words) either fail validation
// or load consuming the bytes validate counted, never more.
TEST(Program, ValidateAndLoadAgreeOnDamagedData) {
  Program source;
  editEverything(source);
  const auto clean = bytesOf(source);
  // Offsets of record headers and envelope count words, where damage matters most.
  std::vector<size_t> hot;
  size_t at = 25 + 208 * 4;
  for (int k = 0; k < kNumObjects; ++k) {
    hot.push_back(at + 3);
    hot.push_back(at + 4 + 3);
    at += 4 + static_cast<size_t>(source.object(k).dataSize());
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    auto data = clean;
    for (int n = 0; n < 3; ++n) {
      size_t pos = (next() >> 8) % 2 ? hot[(next() >> 8) % hot.size()] : (next() >> 8) % data.size();
      data[pos] = static_cast<uint8_t>(next() >> 24);
    }
    data.resize(data.size() - (next() >> 8) % 3 * ((next() >> 8) % 200));
    Program p;
    size_t consumed = 0;
    if (!p.validate(data.data(), data.size(), consumed)) continue;
    ++accepted;
    ASSERT_LE(consumed, data.size());
    std::vector<uint8_t> exact(data.begin(), data.begin() + static_cast<long>(consumed));
    const uint8_t* r = exact.data();
    p.load(r);
    ASSERT_EQ(r, exact.data() + exact.size()) << "round " << round;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 400);
}

}  // namespace
}  // namespace vorna
