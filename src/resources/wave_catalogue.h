// The wave catalogue: every archive of the "waves" folder of the plug-in directory, searched in order.
// One catalogue serves the whole process; instances share it through acquire/release.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

  // The decoded waves, one slot per name the archives hold, made once when the archives are mounted and
  // never changed in shape afterwards: a lookup walks a fixed map and reads one pointer.
  // Decodes every name now (off the audio thread). A damaged entry is logged once and the name falls
  // through to the next archive; a name no archive delivers stays unavailable.
  void decodeAll();
  // The wave of that name, decoding it on the first ask (never on the audio thread).
  const WaveSet* decodedWave(std::string_view name);
  // Only what is decoded already: no decoding, no allocation, no lock. Safe on the audio thread.
  const WaveSet* readyWave(std::string_view name) const;
  // Bytes held by the decoded waves.
  size_t decodedBytes() const;
  int decodedCount() const;
  // Makes the slots; buildCatalogue calls it after mounting.
  void makeSlots();

 private:
  struct Slot {
    std::unique_ptr<WaveSet> wave;
    std::atomic<const WaveSet*> ready{nullptr};
    bool tried = false;
  };
  const WaveSet* decodeSlot(const std::string& name, Slot& slot);

  std::map<std::string, Slot, std::less<>> slots_;
  std::mutex decodeMutex_;
};

// Mounts pluginDir/waves/*.vfs (regular files only). An empty directory string gives an empty catalogue;
// files that cannot be opened or are not archives are left out.
std::unique_ptr<WaveCatalogue> buildCatalogue(const std::string& pluginDir);
void destroyCatalogue(std::unique_ptr<WaveCatalogue>& catalogue);

// 1 for an empty name (nothing loaded); the decoded byte count when an archive delivered the wave and it
// is a valid image; otherwise 0. A damaged or invalid entry falls through to the next archive.
size_t findWave(WaveCatalogue* catalogue, const std::string& name, std::unique_ptr<WaveSet>& wave);

// The module-wide catalogue. The first acquire builds it from pluginDir and decodes every wave into its
// cache, the last release destroys it; both and every lookup are serialised, so instances on different
// threads may use it freely.
namespace sharedWaves {
void acquire(const std::string& pluginDir);
void release();
int users();
size_t findWave(const std::string& name, std::unique_ptr<WaveSet>& wave);
std::vector<std::string> waveNames();
// The cached wave of that name, or none. Lock-free and allocation-free: the caller holds a user count,
// so the catalogue outlives the answer.
const WaveSet* cachedWave(const char* name);
}  // namespace sharedWaves

}  // namespace vorna
