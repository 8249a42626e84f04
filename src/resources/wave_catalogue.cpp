/*
 * Gathers the archives of a plugin folder into a catalogue and hands out their waves, either as
 * cached pointers or as fresh copies. buildCatalogue mounts the archives in name order and then
 * makes one slot per wave name; a slot is decoded at most once, under decodeMutex_, and published
 * through its atomic pointer so that readers need no lock. Where archives share a name, the first
 * one that yields a valid wave wins. The sharedWaves functions keep one catalogue for the whole
 * module, built for the first user and destroyed with the last.
 */
#include "resources/wave_catalogue.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/debug_log.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorna {

namespace fs = std::filesystem;

// Names come in archive order and sorted within an archive; a name found in several archives is
// listed once, at its first place.
std::vector<std::string> WaveCatalogue::waveNames() const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& vfs : archives) {
    for (const auto& entry : vfs->entries()) {
      if (seen.insert(entry.first).second) names.push_back(entry.first);
    }
  }
  return names;
}

// Must run after the last archive is added and before any lookup: readers search slots_ without a
// lock, so its set of names may not change under them. A name that already has a slot keeps it.
void WaveCatalogue::makeSlots() {
  for (const auto& vfs : archives)
    for (const auto& entry : vfs->entries()) slots_.try_emplace(entry.first);
}

// The caller must hold decodeMutex_. Because tried is set before the work, a wave that fails in
// every archive is not read again, and later calls return null at once.
const WaveSet* WaveCatalogue::decodeSlot(const std::string& name, Slot& slot) {
  if (slot.tried) return slot.ready.load(std::memory_order_acquire);
  slot.tried = true;
  for (const auto& vfs : archives) {
    VfsEntry entry;
    // An archive without the name is passed over silently; one whose entry is damaged is logged,
    // and the next archive gets its chance.
    if (vfs->lookupEntry(name, entry) != Vfs::Result::kOk) continue;
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    const Vfs::Result result = vfs->loadEntry(name, bytes, size);
    if (result == Vfs::Result::kOk) {
      std::string why;
      slot.wave = WaveSet::fromImage(bytes.data(), bytes.size(), &why);
      if (slot.wave) break;
      debugLog("wave \"%s\" in %s is not a wave image (%s)\n", name.c_str(), vfs->path().c_str(), why.c_str());
    } else {
      debugLog("wave \"%s\" in %s cannot be loaded (%d)\n", name.c_str(), vfs->path().c_str(), Vfs::number(result));
    }
  }
  // Stored last and with release order, so a reader that loads the pointer with acquire sees a
  // fully built wave.
  slot.ready.store(slot.wave.get(), std::memory_order_release);
  return slot.wave.get();
}

void WaveCatalogue::decodeAll() {
  std::lock_guard<std::mutex> guard(decodeMutex_);
  for (auto& [name, slot] : slots_) decodeSlot(name, slot);
}

const WaveSet* WaveCatalogue::decodedWave(std::string_view name) {
  auto it = slots_.find(name);
  if (it == slots_.end()) return nullptr;
  // A decoded wave is returned without locking. Otherwise decodeSlot looks at tried again under
  // the lock, so two threads asking at once decode the wave just once.
  if (const WaveSet* wave = it->second.ready.load(std::memory_order_acquire)) return wave;
  std::lock_guard<std::mutex> guard(decodeMutex_);
  return decodeSlot(it->first, it->second);
}

// Does not decode: the answer is null for an unknown name, a slot not yet decoded and a wave that
// failed.
const WaveSet* WaveCatalogue::readyWave(std::string_view name) const {
  auto it = slots_.find(name);
  return it == slots_.end() ? nullptr : it->second.ready.load(std::memory_order_acquire);
}

size_t WaveCatalogue::decodedBytes() const {
  size_t bytes = 0;
  for (const auto& [name, slot] : slots_)
    if (const WaveSet* wave = slot.ready.load(std::memory_order_acquire)) bytes += wave->byteSize();
  return bytes;
}

int WaveCatalogue::decodedCount() const {
  int count = 0;
  for (const auto& [name, slot] : slots_) count += slot.ready.load(std::memory_order_acquire) != nullptr;
  return count;
}

namespace {

bool hasVfsExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  // tolower needs a value in the range of unsigned char; a negative char from a non-ASCII name
  // would be undefined behaviour.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == ".vfs";
}

// The regular files *.vfs of pluginDir's "waves" folder, in name order (directory
// order differs between file systems; name order makes "first archive wins" predictable).
std::vector<fs::path> listArchives(const std::string& pluginDir) {
  std::vector<fs::path> files;
#ifdef _WIN32
  std::string folder = pluginDir;
  // back() needs a non-empty string, which buildCatalogue ensures by returning early.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  folder += "waves\\";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*.vfs").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // "*.vfs" also matches longer extensions through their short names.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && hasVfsExtension(found.cFileName))
        files.push_back(fs::path(folder + found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
#else
  std::error_code ec;
  // A missing folder sets ec and gives an empty list; an error on the way ends the listing with
  // the files found so far. The type test below has its own error code, so one unreadable file
  // does not stop the loop.
  for (fs::directory_iterator it(fs::path(pluginDir) / "waves", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (hasVfsExtension(it->path().filename().string()) && it->is_regular_file(typeError))
      files.push_back(it->path());
  }
#endif
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  return files;
}

}  // namespace

std::unique_ptr<WaveCatalogue> buildCatalogue(const std::string& pluginDir) {
  auto catalogue = std::make_unique<WaveCatalogue>();
  if (pluginDir.empty()) return catalogue;
  const std::vector<fs::path> files = listArchives(pluginDir);
  for (const fs::path& file : files) {
    auto vfs = std::make_unique<Vfs>();
    // A file that does not mount is left out, and the others still form a catalogue.
    if (vfs->mount(file.string()) == Vfs::Result::kOk) catalogue->archives.push_back(std::move(vfs));
  }
  catalogue->makeSlots();
  return catalogue;
}

void destroyCatalogue(std::unique_ptr<WaveCatalogue>& catalogue) { catalogue.reset(); }

// Decodes a fresh copy that the caller owns, leaving the slots alone. The result is the entry's
// decoded size, or 0 when no archive yields the wave; an empty name answers 1 with a null wave.
size_t findWave(WaveCatalogue* catalogue, const std::string& name, std::unique_ptr<WaveSet>& wave) {
  wave.reset();
  if (name.empty()) return 1;
  if (!catalogue) return 0;
  for (const auto& vfs : catalogue->archives) {
    VfsEntry entry;
    if (vfs->lookupEntry(name, entry) != Vfs::Result::kOk) continue;
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    if (vfs->loadEntry(name, bytes, size) != Vfs::Result::kOk) continue;
    wave = WaveSet::fromImage(bytes.data(), bytes.size());
    if (wave) return size;
  }
  return 0;
}

namespace sharedWaves {

namespace {

// A local static is built on first use, so the mutex is ready even for calls made during static
// initialisation.
std::mutex& moduleMutex() {
  static std::mutex m;
  return m;
}
int userCount = 0;
std::unique_ptr<WaveCatalogue> catalogue;
// The catalogue while it has users, for the lock-free lookups.
std::atomic<WaveCatalogue*> published{nullptr};

}  // namespace

// Only the first user's pluginDir has an effect; later calls just raise the count. The waves are
// decoded before the catalogue is published, so cachedWave does not meet a half-filled one.
void acquire(const std::string& pluginDir) {
  std::lock_guard<std::mutex> lock(moduleMutex());
  if (userCount++ == 0) {
    catalogue = buildCatalogue(pluginDir);
    catalogue->decodeAll();
    published.store(catalogue.get(), std::memory_order_release);
  }
}

void release() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  // A release without a matching acquire is ignored, so the count cannot go negative.
  if (userCount == 0) return;
  if (--userCount == 0) {
    // Withdrawn before the catalogue is destroyed, so new lookups get null. Pointers already
    // handed out by cachedWave die with the last release, so their holders must still count as
    // users.
    published.store(nullptr, std::memory_order_release);
    destroyCatalogue(catalogue);
  }
}

int users() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  return userCount;
}

size_t findWave(const std::string& name, std::unique_ptr<WaveSet>& wave) {
  std::lock_guard<std::mutex> lock(moduleMutex());
  // The qualifier is needed because this function's own name hides the outer one. The module mutex
  // is held while the file is read, so acquire and release wait meanwhile.
  return vorna::findWave(catalogue.get(), name, wave);
}

std::vector<std::string> waveNames() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  return catalogue ? catalogue->waveNames() : std::vector<std::string>();
}

// Takes no mutex and reads no file. Null means there is no catalogue, the name is null or empty,
// or the wave is unknown or failed to decode.
const WaveSet* cachedWave(const char* name) {
  WaveCatalogue* c = published.load(std::memory_order_acquire);
  return c && name && *name ? c->readyWave(name) : nullptr;
}

}  // namespace sharedWaves

}  // namespace vorna
