/*
 * Checks the generated factory waves as images in memory and again after a trip through archives
 * on disk. The suite setup generates the waves once, writes them into a scratch folder and builds
 * a catalogue over it; the tests share these objects and only read them. The spectral test reduces
 * each table's loop to amplitudes and follows them key by key, while the others look at names,
 * codecs, sample values and the wave list in the docs.
 */
#include "resources/factory_waves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/fft.h"
#include "resources/wave_catalogue.h"
#include "temp_dir.h"

namespace vorna {
namespace {

// Amplitudes of bins 0 .. n/2 of one period of n values (n a power of two).
std::vector<double> spectrum(const std::vector<double>& values) {
  // With an unscaled transform, a sine of amplitude A reads as A in its bin, because a real signal
  // splits evenly between bins k and n - k. Bin 0 has no such partner, so a constant of 1 reads as
  // 2. The caller only compares bins of one table with each other, so the overall scale does not
  // matter.
  const size_t n = values.size();
  std::vector<std::complex<double>> a(values.begin(), values.end());
  fft(a);
  std::vector<double> amplitude(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) amplitude[k] = 2.0 * std::abs(a[k]) / double(n);
  return amplitude;
}

// The looped period of a table as the values at its phase units (sample 2i of unit i).
std::vector<double> loopValues(const WaveTable& t) {
  std::vector<double> v;
  // loopStart counts samples, two per phase unit: a loop from sample 512 to the end of 1024
  // samples gives units 256 to 511, hence 256 values. The odd samples only repeat the next unit's
  // start, as the continuity test checks.
  for (uint32_t i = t.loopStart / 2; i < t.sampleCount / 2; ++i) v.push_back(t.samples[2 * i]);
  return v;
}

class FactoryWavesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    waves_ = new std::vector<FactoryWave>(makeFactoryWaves());
    dir_ = new test::TempDir();
    std::filesystem::create_directories(dir_->path() + "/waves");
    std::string error;
    // ASSERT_TRUE returns from this function on failure, which leaves catalogue_ null.
    ASSERT_TRUE(writeFactoryArchives(*waves_, dir_->path() + "/waves", &error)) << error;
    catalogue_ = buildCatalogue(dir_->path()).release();
  }
  static void TearDownTestSuite() {
    // The catalogue goes first, before the folder that holds its archives is removed.
    delete catalogue_;
    delete dir_;
    delete waves_;
  }
  static std::vector<FactoryWave>* waves_;
  static test::TempDir* dir_;
  static WaveCatalogue* catalogue_;
};

std::vector<FactoryWave>* FactoryWavesTest::waves_ = nullptr;
test::TempDir* FactoryWavesTest::dir_ = nullptr;
WaveCatalogue* FactoryWavesTest::catalogue_ = nullptr;

TEST_F(FactoryWavesTest, NamedGroupsAndBothCodecs) {
  EXPECT_GE(waves_->size(), 40u);
  std::set<std::string> names, groups;
  for (const FactoryWave& w : *waves_) {
    const size_t slash = w.name.find('\\');
    ASSERT_NE(slash, std::string::npos) << w.name;
    EXPECT_LT(w.name.size(), 64u) << "fits a shape object: " << w.name;
    groups.insert(w.name.substr(0, slash));
    EXPECT_TRUE(names.insert(w.name).second) << "twice: " << w.name;
  }
  for (const char* name :
       {"Basic\\Sine", "Basic\\Triangle", "Basic\\Saw", "Basic\\Square", "Pulse\\Pulse 25"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
  // Compared as whole sets, so a group that is added fails here just like one that is lost.
  EXPECT_EQ(groups, (std::set<std::string>{"Attack", "Basic", "Bell", "Digital", "Noise", "Organ", "Pulse",
                                           "Series", "Vowel"}));
  uint32_t flagsSeen = 0;
  for (const auto& vfs : catalogue_->archives) {
    for (const auto& entry : vfs->entries()) flagsSeen |= entry.second.flags;
  }
  // The flags of all entries are ORed together: equality means that each codec occurs at least
  // once and that no other bit is set anywhere.
  EXPECT_EQ(flagsSeen, Vfs::kSampleCodec | Vfs::kByteCodec);
}

TEST_F(FactoryWavesTest, EveryWaveLoadsFromTheArchives) {
  for (const FactoryWave& w : *waves_) {
    std::unique_ptr<WaveSet> wave;
    EXPECT_EQ(findWave(catalogue_, w.name, wave), w.image.size()) << w.name;
    ASSERT_TRUE(wave) << w.name;
    EXPECT_TRUE(std::equal(w.image.begin(), w.image.end(), wave->bytes())) << w.name;
  }
  EXPECT_EQ(catalogue_->waveNames().size(), waves_->size());
}

TEST_F(FactoryWavesTest, NoPartialAboveHalfOf44100AtAnyKey) {
  for (const FactoryWave& w : *waves_) {
    if (!w.bandLimited) continue;
    const auto wave = WaveSet::fromImage(w.image.data(), w.image.size());
    ASSERT_TRUE(wave);
    std::vector<std::vector<double>> spectra(size_t(wave->tableCount()));
    // Spectra are taken once per table and looked up by table number below, so keys that share a
    // table do not repeat the transform.
    for (int number = 0; number < wave->tableCount(); ++number) {
      spectra[size_t(number)] = spectrum(loopValues(wave->tableAt(number)));
    }
    double brightestAtMiddleC = 0;
    for (int key = 0; key < 128; ++key) {
      const WaveTable& t = wave->table(key);
      const std::vector<double>& s = spectra[size_t(wave->tableNumber(key))];
      // Periods of the fundamental in one loop, from the cycle factor.
      const double periods = t.loopLength() / (double(t.cycleFactor) * 22050.0);
      const double frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
      const double strongest = *std::max_element(s.begin(), s.end());
      double highest = 0;
      // Starts at 1 because bin 0 is the constant part, which has its own check below.
      for (size_t bin = 1; bin < s.size(); ++bin) {
        // Anything more than 60 dB below the strongest bin counts as absent. Bin 6 of a loop with
        // two periods is the third partial, at key 69 thus 6 * 440 / 2 = 1320 Hz.
        if (s[bin] > 1e-3 * strongest) highest = double(bin) * frequency / periods;
      }
      EXPECT_LE(highest, 22050.0) << w.name << " key " << key;
      if (key == 60) brightestAtMiddleC = highest;
      EXPECT_LE(s[0], 1e-3 * strongest) << "DC in " << w.name << " key " << key;
    }
    // The upper limit alone would also accept a dull wave. Key 60 is about 261.6 Hz, so with one
    // period per loop 18000 Hz asks for partial 69 or higher.
    if (w.name == "Basic\\Saw" || w.name == "Digital\\Sync Saw") {
      EXPECT_GT(brightestAtMiddleC, 18000.0) << w.name << " should stay bright";
    }
  }
}

TEST_F(FactoryWavesTest, TablesAreContinuousAndUnclipped) {
  for (const FactoryWave& w : *waves_) {
    const auto wave = WaveSet::fromImage(w.image.data(), w.image.size());
    ASSERT_TRUE(wave);
    // One peak for all tables of a wave: a quieter table passes as long as another one reaches
    // 16000.
    int peak = 0;
    for (int number = 0; number < wave->tableCount(); ++number) {
      const WaveTable& t = wave->tableAt(number);
      for (uint32_t i = 0; i < t.sampleCount; ++i) peak = std::max(peak, std::abs(int(t.samples[i])));
      // Each phase unit ends where the next begins, and the last where the loop starts: no clicks.
      bool continuous = true;
      // Compares samples 1 and 2, 3 and 4, and so on. The last sample has no right neighbour and
      // is held against the loop start instead.
      for (uint32_t i = 1; i + 1 < t.sampleCount; i += 2) continuous &= t.samples[i] == t.samples[i + 1];
      continuous &= t.samples[t.sampleCount - 1] == t.samples[t.loopStart];
      EXPECT_TRUE(continuous) << w.name << " table " << number;
      EXPECT_EQ(t.phaseOffset, 0.0f);
    }
    EXPECT_LE(peak, 32200) << w.name;
    EXPECT_GE(peak, 16000) << w.name;
  }
}

TEST_F(FactoryWavesTest, WaveListIsCurrent) {
  // Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
  // cannot be opened leaves the text empty.
  std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/docs/WAVES.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), factoryWavesMarkdown(*waves_))
      << "docs/WAVES.md is stale: rebuild it with the vorna-waves-doc target";
}

}  // namespace
}  // namespace vorna
