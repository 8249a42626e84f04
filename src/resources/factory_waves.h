// The factory wave library: every wave is made from code at build time and packed into the archives of
// the bundle's "waves" folder. Tonal waves are band-limited per range of three keys through the note map,
// so that no partial of the table a key plays lies above 22050 Hz at that key's equal-tempered pitch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

struct FactoryWave {
  std::string name;            // "Group\Name"
  std::string archive;         // file name in the waves folder
  std::string description;     // one line for the wave list
  bool bandLimited = true;     // false for the noise tables, which are read at any rate
  std::vector<uint8_t> image;  // the WaveSet image
};

// Makes the whole library, in archive and name order.
std::vector<FactoryWave> makeFactoryWaves();

// Writes the library's archives into dir (which must exist). Each entry is coded the smallest way.
bool writeFactoryArchives(const std::vector<FactoryWave>& waves, const std::string& dir, std::string* error);

// The wave list as a markdown document.
std::string factoryWavesMarkdown(const std::vector<FactoryWave>& waves);

}  // namespace vorna
