// ".vfs" wave archives: mount a scratch file, look up and load every entry, and
// parse what loads as a wave image.
#include <cstdio>

#include "engine/wave_set.h"
#include "fuzz_util.h"
#include "resources/vfs.h"
#include "resources/vfs_codec.h"

using namespace vorna;

// Mounts the input as an archive and checks that listing, lookup and loading agree on each entry's
// offset, size and checksum. A refused mount must leave nothing mounted, and loading after unmount
// must report that. Loaded bytes also go to the wave image parser, whose verdict is ignored since
// an entry may hold anything.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the redirection happens once per process and not for each input.
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;  // the mount listings
  (void)quiet;
  std::string path = fuzz::writeScratch("input.vfs", data, size);
  Vfs vfs;
  const Vfs::Result result = vfs.mount(path);
  FUZZ_CHECK(result == Vfs::Result::kOk || result == Vfs::Result::kNotAnArchive);
  if (result != Vfs::Result::kOk) {
    FUZZ_CHECK(!vfs.mounted());
    return 0;
  }
  for (const auto& [name, entry] : vfs.entries()) {
    VfsEntry found;
    FUZZ_CHECK(vfs.lookupEntry(name, found) == Vfs::Result::kOk);
    FUZZ_CHECK(found.dataOffset == entry.dataOffset && found.size == entry.size);
    std::vector<uint8_t> wave;
    uint32_t loaded = 0;
    const Vfs::Result r = vfs.loadEntry(name, wave, loaded);
    FUZZ_CHECK(r == Vfs::Result::kOk || r == Vfs::Result::kBadEntry || r == Vfs::Result::kOutOfMemory);
    // A damaged entry is an allowed outcome; the remaining entries are still tried.
    if (r != Vfs::Result::kOk) continue;
    FUZZ_CHECK(loaded == entry.size && wave.size() >= loaded);
    FUZZ_CHECK(vfsChecksum(wave.data(), loaded) == entry.checksum);
    WaveSet::fromImage(wave.data(), loaded);
  }
  VfsEntry none;
  if (!vfs.entries().count("\x01missing")) FUZZ_CHECK(vfs.lookupEntry("\x01missing", none) == Vfs::Result::kNotFound);
  vfs.unmount();
  std::vector<uint8_t> wave;
  uint32_t loaded = 0;
  FUZZ_CHECK(vfs.loadEntry("any", wave, loaded) == Vfs::Result::kNotMounted);
  return 0;
}
