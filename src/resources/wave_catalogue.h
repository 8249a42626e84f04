// The wave catalogue: every archive of the "waves" folder of the plug-in directory, searched in order.
// One catalogue serves the whole process; instances share it through acquire/release.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/wave_set.h"
#include "resources/vfs.h"

namespace vorna {

class WaveCatalogue {
 public:
  // Archives in the order of their file names.
  std::vector<std::unique_ptr<Vfs>> archives;

  // Every wave name, archive by archive, each archive's names in order (a name held by several archives
  // is listed once, where it is first found).
  std::vector<std::string> waveNames() const;
};

// Mounts pluginDir/waves/*.vfs (regular files only). An empty directory string gives an empty catalogue;
// files that cannot be opened or are not archives are left out.
std::unique_ptr<WaveCatalogue> buildCatalogue(const std::string& pluginDir);
void destroyCatalogue(std::unique_ptr<WaveCatalogue>& catalogue);

// 1 for an empty name (nothing loaded); the decoded byte count when an archive delivered the wave and it
// is a valid image; otherwise 0. A damaged or invalid entry falls through to the next archive.
size_t findWave(WaveCatalogue* catalogue, const std::string& name, std::unique_ptr<WaveSet>& wave);

// The module-wide catalogue. The first acquire builds it from pluginDir, the last release destroys it;
// both and every lookup are serialised, so instances on different threads may use it freely.
namespace sharedWaves {
void acquire(const std::string& pluginDir);
void release();
int users();
size_t findWave(const std::string& name, std::unique_ptr<WaveSet>& wave);
std::vector<std::string> waveNames();
}  // namespace sharedWaves

}  // namespace vorna
