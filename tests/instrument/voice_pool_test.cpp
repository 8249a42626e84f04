// Which voice a note takes: voices packed into as few groups as they fit, so that the groups render
// their lanes full.
#include "instrument/voice_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/voice_test_util.h"

namespace vorna {
namespace {

class CountingVoice : public VoiceBase {
 public:
  using VoiceBase::VoiceBase;
  void renderSample() override {}
  void controlUpdate() override {}
  void renderBlock(float*, float*, int) override {}
};

class VoicePoolTest : public ::testing::Test {
 protected:
  test::TestContext context;
  VoicePool pool{[this] { return std::make_unique<CountingVoice>(context); }, 128, 8};

  // Group and lane of each note started, in order.
  std::vector<int> play(int notes) {
    std::vector<int> where;
    for (int i = 0; i < notes; ++i) {
      VoiceBase* v = pool.allocateVoice(60, 100);
      where.push_back(v ? pool.indexOf(v) : -1);
    }
    return where;
  }
  void free(int index) {
    for (VoiceBase* v = pool.activeVoices(); v; v = v->next)
      if (pool.indexOf(v) == index) {
        pool.releaseVoice(v);
        return;
      }
    FAIL() << "voice " << index << " is not active";
  }
};

TEST_F(VoicePoolTest, NotesFillOneGroupBeforeTheNext) {
  ASSERT_TRUE(pool.valid());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), play(10));
  EXPECT_EQ(8, pool.groupInUse(0));
  EXPECT_EQ(2, pool.groupInUse(1));
  EXPECT_TRUE(pool.consistent());
}

// Freed voices leave holes; a new note fills the fullest group that has one, in it the fuller half.
TEST_F(VoicePoolTest, NoteTakesTheFullestGroupAndItsFullerHalf) {
  play(20);  // groups 0 and 1 full, group 2 half
  for (int index : {1, 2, 3, 5, 9, 10, 11, 12, 13, 14}) free(index);
  // Group 0: 4 taken (lanes 0, 4, 6, 7); group 1: 2 taken (8, 15); group 2: 4 taken (16-19).
  EXPECT_EQ(4, pool.groupInUse(0));
  EXPECT_EQ(2, pool.groupInUse(1));
  EXPECT_TRUE(pool.consistent());
  // Group 0 before group 2 (as full, lower); in group 0 the upper half (3 taken) before the lower (1).
  EXPECT_EQ((std::vector<int>{5, 1, 2, 3, 20, 21, 22, 23}), play(8));
  // Then group 1, whose halves hold one each: the lower first.
  EXPECT_EQ((std::vector<int>{9, 10, 11, 12, 13, 14, 24}), play(7));
  EXPECT_TRUE(pool.consistent());
}

TEST_F(VoicePoolTest, EveryVoiceOnceAndNoneBeyond) {
  std::vector<int> where = play(128);
  std::vector<int> expected;
  for (int i = 0; i < 128; ++i) expected.push_back(i);
  EXPECT_EQ(expected, where);
  EXPECT_EQ(nullptr, pool.allocateVoice(60, 100));
  EXPECT_EQ(0, pool.freeCount());
  free(77);
  EXPECT_EQ((std::vector<int>{77}), play(1));
  pool.releaseAllVoices();
  EXPECT_EQ(128, pool.freeCount());
  EXPECT_TRUE(pool.consistent());
  EXPECT_EQ((std::vector<int>{0}), play(1));
}

}  // namespace
}  // namespace vorna
