#include "resources/wave_catalogue.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace vorna {

namespace fs = std::filesystem;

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

std::unique_ptr<WaveCatalogue> buildCatalogue(const std::string& pluginDir) {
  auto catalogue = std::make_unique<WaveCatalogue>();
  if (pluginDir.empty()) return catalogue;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(fs::path(pluginDir) / "waves", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string extension = it->path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::error_code typeError;
    if (extension == ".vfs" && it->is_regular_file(typeError)) files.push_back(it->path());
  }
  // Directory order differs between file systems; name order makes "first archive wins" predictable.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  for (const fs::path& file : files) {
    auto vfs = std::make_unique<Vfs>();
    if (vfs->mount(file.string()) == Vfs::kOk) catalogue->archives.push_back(std::move(vfs));
  }
  return catalogue;
}

void destroyCatalogue(std::unique_ptr<WaveCatalogue>& catalogue) { catalogue.reset(); }

size_t findWave(WaveCatalogue* catalogue, const std::string& name, std::unique_ptr<WaveSet>& wave) {
  wave.reset();
  if (name.empty()) return 1;
  if (!catalogue) return 0;
  for (const auto& vfs : catalogue->archives) {
    VfsEntry entry;
    if (vfs->lookupEntry(name, entry) != Vfs::kOk) continue;
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    if (vfs->loadEntry(name, bytes, size) != Vfs::kOk) continue;
    wave = WaveSet::fromImage(bytes.data(), bytes.size());
    if (wave) return size;
  }
  return 0;
}

namespace sharedWaves {

namespace {

std::mutex& moduleMutex() {
  static std::mutex m;
  return m;
}
int userCount = 0;
std::unique_ptr<WaveCatalogue> catalogue;

}  // namespace

void acquire(const std::string& pluginDir) {
  std::lock_guard<std::mutex> lock(moduleMutex());
  if (userCount++ == 0) catalogue = buildCatalogue(pluginDir);
}

void release() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  if (userCount == 0) return;
  if (--userCount == 0) destroyCatalogue(catalogue);
}

int users() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  return userCount;
}

size_t findWave(const std::string& name, std::unique_ptr<WaveSet>& wave) {
  std::lock_guard<std::mutex> lock(moduleMutex());
  return vorna::findWave(catalogue.get(), name, wave);
}

std::vector<std::string> waveNames() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  return catalogue ? catalogue->waveNames() : std::vector<std::string>();
}

}  // namespace sharedWaves

}  // namespace vorna
