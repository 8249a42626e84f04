/*
 * Checks how the archives of a waves folder become one catalogue and how that catalogue is shared.
 * The archives hold waves of a constant level, so the level read back tells which entry answered.
 * findWave hands the caller a wave of its own, while decodedWave, readyWave and decodeAll work on
 * waves the catalogue keeps. The last test turns to the shared catalogue, whose life is counted by
 * acquire and release and which several threads query at once.
 */
#include "resources/wave_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "resources/vfs_writer.h"
#include "temp_dir.h"
#include "wave_images.h"

namespace vorna {
namespace {

using test::TempDir;

// A wave whose every sample is `level`: tells the archives apart.
std::vector<uint8_t> levelWave(int16_t level) { return test::singleTable(std::vector<int16_t>(8, level)); }

// All samples are equal, so any key and any position would give the same answer.
int16_t levelOf(const WaveSet& wave) { return wave.table(60).samples[0]; }

// Each test gets a new folder, as dir is an ordinary member. An ASSERT inside write leaves only
// write itself: a failed write is recorded, but the calling test goes on.
class WaveCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir.path() + "/waves"); }
  void write(const std::string& file, const VfsWriter& w) {
    ASSERT_TRUE(w.writeFile(dir.path() + "/waves/" + file));
  }
  TempDir dir;
};

TEST_F(WaveCatalogueTest, FirstArchiveWinsAndDamageFallsThrough) {
  VfsWriter a, b;
  ASSERT_TRUE(a.add("Both\\Good", levelWave(100), VfsWriter::Coding::kSample));
  // Damaged in the first archive: checksum off by one, then a payload that is no wave image.
  const std::vector<uint8_t> bad = levelWave(101);
  a.addRaw("Both\\Bad Sum", 0, uint32_t(bad.size()), 0, 12345, bad);
  // This entry passes the archive's own checks and fails only as a wave image, so falling through
  // is tested at both stages.
  ASSERT_TRUE(a.add("Both\\Not A Wave", {1, 2, 3, 4}, VfsWriter::Coding::kStored));
  ASSERT_TRUE(b.add("Both\\Good", levelWave(200), VfsWriter::Coding::kByte));
  ASSERT_TRUE(b.add("Both\\Bad Sum", levelWave(201), VfsWriter::Coding::kSmallest));
  ASSERT_TRUE(b.add("Both\\Not A Wave", levelWave(202), VfsWriter::Coding::kStored));
  ASSERT_TRUE(b.add("Only\\Second", levelWave(203), VfsWriter::Coding::kStored));
  write("a.vfs", a);
  write("b.vfs", b);
  // Left out: not archives, a folder with the extension, another extension.
  std::ofstream(dir.path() + "/waves/c.vfs") << "not an archive";
  std::filesystem::create_directories(dir.path() + "/waves/d.vfs");
  // A valid archive, so only its extension keeps it out.
  write("e.bin", b);

  auto catalogue = buildCatalogue(dir.path());
  ASSERT_EQ(catalogue->archives.size(), 2u);
  // 100 shows that a.vfs is asked before b.vfs; 201 and 202 come from b.vfs because the entries of
  // the same name in a.vfs are unusable.
  const std::pair<const char*, int> expected[] = {
      {"Both\\Good", 100}, {"Both\\Bad Sum", 201}, {"Both\\Not A Wave", 202}, {"Only\\Second", 203}};
  for (const auto& [name, level] : expected) {
    std::unique_ptr<WaveSet> wave;
    const size_t size = findWave(catalogue.get(), name, wave);
    ASSERT_TRUE(wave) << name;
    EXPECT_EQ(size, wave->byteSize()) << name;
    EXPECT_EQ(levelOf(*wave), level) << name;
  }
  std::unique_ptr<WaveSet> wave;
  // A return of 1 comes without a wave, so a non-zero size alone does not mean that one was
  // delivered. 0 stands for a name that was not found.
  EXPECT_EQ(findWave(catalogue.get(), "", wave), 1u);
  EXPECT_FALSE(wave);
  EXPECT_EQ(findWave(catalogue.get(), "Missing", wave), 0u);
  EXPECT_FALSE(wave);
  // Each name appears once, in sorted order, even where both archives hold it.
  EXPECT_EQ(catalogue->waveNames(),
            (std::vector<std::string>{"Both\\Bad Sum", "Both\\Good", "Both\\Not A Wave", "Only\\Second"}));
  // Takes the pointer by reference and leaves it null.
  destroyCatalogue(catalogue);
  EXPECT_FALSE(catalogue);
}

// The decoded cache holds what findWave would deliver, decodes each name once
// (a damaged entry is logged once and falls through), and answers lookups
// before decoding with nothing rather than decoding on the asking thread.
TEST_F(WaveCatalogueTest, CacheDecodesEachWaveOnceAndLogsDamageOnce) {
  VfsWriter a, b;
  const std::vector<uint8_t> bad = levelWave(101);
  a.addRaw("Both\\Bad Sum", 0, uint32_t(bad.size()), 0, 12345, bad);
  a.addRaw("Only\\Broken", 0, uint32_t(bad.size()), 0, 777, bad);
  ASSERT_TRUE(a.add("Both\\Good", levelWave(100), VfsWriter::Coding::kSample));
  ASSERT_TRUE(b.add("Both\\Bad Sum", levelWave(201), VfsWriter::Coding::kByte));
  write("a.vfs", a);
  write("b.vfs", b);
  const std::string log = dir.path() + "/debug.log";
  // Set before the catalogue is built, so that messages from building and decoding both land in
  // this file.
  setenv("VORNA_LOG", log.c_str(), 1);

  auto catalogue = buildCatalogue(dir.path());
  EXPECT_EQ(catalogue->readyWave("Both\\Good"), nullptr);  // not decoded yet: nothing, no decoding
  // The catalogue keeps ownership: the caller gets a plain pointer, which stays the same through
  // later lookups and decodeAll.
  const WaveSet* good = catalogue->decodedWave("Both\\Good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(levelOf(*good), 100);
  EXPECT_EQ(catalogue->readyWave("Both\\Good"), good);
  catalogue->decodeAll();
  EXPECT_EQ(catalogue->decodedWave("Both\\Good"), good);  // the same wave, not decoded again
  ASSERT_NE(catalogue->readyWave("Both\\Bad Sum"), nullptr);
  EXPECT_EQ(levelOf(*catalogue->readyWave("Both\\Bad Sum")), 201);
  // decodeAll has already tried this entry, and three more requests follow. The single log line
  // expected below shows that a failure is remembered too.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(catalogue->decodedWave("Only\\Broken"), nullptr);
  EXPECT_EQ(catalogue->readyWave("Missing"), nullptr);
  // Counts waves, not attempts: Good from the first archive and Bad Sum from the second, but not
  // the broken entry.
  EXPECT_EQ(catalogue->decodedCount(), 2);
  EXPECT_EQ(catalogue->decodedBytes(), good->byteSize() + catalogue->readyWave("Both\\Bad Sum")->byteSize());
  // The variable belongs to the whole process and would otherwise point later tests at a folder
  // that is gone.
  unsetenv("VORNA_LOG");

  std::ifstream in(log);
  int broken = 0, badSum = 0;
  for (std::string line; std::getline(in, line);) {
    // The comparison adds 1 for a line that contains the name and 0 otherwise.
    broken += line.find("Only\\Broken") != std::string::npos;
    badSum += line.find("Both\\Bad Sum") != std::string::npos;
  }
  EXPECT_EQ(broken, 1);
  EXPECT_EQ(badSum, 1);
}

TEST_F(WaveCatalogueTest, NoPluginDirectoryOrNoWavesFolderGivesAnEmptyCatalogue) {
  EXPECT_TRUE(buildCatalogue("")->archives.empty());
  // A missing folder still gives a catalogue object, so callers need no null check before reading
  // its archives.
  EXPECT_TRUE(buildCatalogue(dir.path() + "/nowhere")->archives.empty());
  std::unique_ptr<WaveSet> wave;
  // The temporary catalogue lives until the end of the full expression, so the plain pointer is
  // valid throughout the call.
  EXPECT_EQ(findWave(buildCatalogue("").get(), "Basic\\Saw", wave), 0u);
}

TEST_F(WaveCatalogueTest, SharedCatalogueLivesFromFirstAcquireToLastRelease) {
  VfsWriter a;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(a.add("W" + std::to_string(i), levelWave(int16_t(1000 + i)), VfsWriter::Coding::kSmallest));
  }
  write("a.vfs", a);
  // The count is shared by the whole process: a test that left an acquire open would fail here.
  ASSERT_EQ(sharedWaves::users(), 0);
  sharedWaves::acquire(dir.path());
  // While the catalogue has a user, a further acquire only raises the count and its path is not
  // used.
  sharedWaves::acquire("/ignored/by/the/second/instance");
  EXPECT_EQ(sharedWaves::users(), 2);
  EXPECT_EQ(sharedWaves::waveNames().size(), 8u);

  // Instances on several threads load at once from the same open archive.
  std::vector<std::thread> threads;
  // One slot per thread, so the threads count without a lock; the main thread reads the slots only
  // after the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int n = 0; n < 200; ++n) {
        // The offset t makes threads at the same step ask for different waves: at n = 6, thread 0
        // wants W6 and thread 3 wants W1.
        const int i = (n + t) % 8;
        std::unique_ptr<WaveSet> wave;
        if (!sharedWaves::findWave("W" + std::to_string(i), wave) || levelOf(*wave) != 1000 + i)
          ++wrong[size_t(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));

  // Every wave was decoded at the first acquire: the lock-free lookup finds it.
  ASSERT_NE(sharedWaves::cachedWave("W5"), nullptr);
  EXPECT_EQ(levelOf(*sharedWaves::cachedWave("W5")), 1005);
  EXPECT_EQ(sharedWaves::cachedWave(""), nullptr);

  sharedWaves::release();
  std::unique_ptr<WaveSet> wave;
  // One user is left, so the catalogue still answers. More than 1 is asked for because 1 is also
  // returned without a wave.
  EXPECT_GT(sharedWaves::findWave("W3", wave), 1u);
  sharedWaves::release();
  EXPECT_EQ(sharedWaves::users(), 0);
  // After the last release, lookups report nothing found instead of failing.
  EXPECT_EQ(sharedWaves::findWave("W3", wave), 0u);
  EXPECT_EQ(sharedWaves::cachedWave("W3"), nullptr);
  sharedWaves::release();  // an unmatched release changes nothing
  EXPECT_EQ(sharedWaves::users(), 0);
}

}  // namespace
}  // namespace vorna
