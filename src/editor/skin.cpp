/*
 * Keeps one process-wide table of reference-counted skin bitmaps and fills it in two stages.
 * acquire checks a file and records its size, which is enough to lay out controls, and decodeAll
 * loads the pixels later. release drops references and empties an entry with its last one. The
 * table has no lock and relies on being used from one thread.
 */
#include "editor/skin.h"

#include <array>
#include <filesystem>

#include "gui/bmp_reader.h"
#include "platform/debug_log.h"

namespace vorna {

// The order must match SkinIndex, which indexes this array.
const char* const kSkinFileNames[kNumSkinBitmaps] = {
    "smallbtn.bmp",   "smallbtn3.bmp", "btn_bank.bmp",   "btn_osc1.bmp", "btn_osc2.bmp",
    "btn_osc3.bmp",   "btn_osc4.bmp",  "btn_osc5.bmp",   "btn_osc6.bmp", "btn_flt1.bmp",
    "btn_flt2.bmp",   "btn_seq.bmp",   "btn_fx.bmp",     "tinyled.bmp",  "kbd.bmp",
    "slideritem.bmp", "sliderbg.bmp",  "sliderfull.bmp", "font.bmp",     "font-disabled.bmp",
    "bankbg.bmp",     "oscbg.bmp",     "fltbg.bmp",      "seqbg.bmp",    "fxbg.bmp",
    "bg.bmp",         "cmpage.bmp",    "additive.bmp"};

bool SkinBitmap::load(const std::string& path) {
  if (path.empty()) return false;
  return loadFromBmpFile(path) && isLoaded() && getWidth() > 0 && getHeight() > 0;
}

bool SkinBitmap::check(const std::string& path, const std::string& highDensityPath) {
  BmpImage header;
  if (path.empty() || !readBmpFile(path, header, nullptr, true)) return false;
  path_ = path;
  highDensityPath_ = highDensityPath;
  setSize(header.width, header.height);
  return true;
}

bool SkinBitmap::decode() {
  if (isLoaded()) return true;
  const int width = getWidth(), height = getHeight();
  if (!load(path_) || getWidth() != width || getHeight() != height) {
    // The failed load may have changed the size. Restoring the checked one keeps it in line with
    // the rects already laid out from it.
    setSize(width, height);
    return false;
  }
  // From here on the result is true: a bad or absent double-size drawing is only logged.
  if (highDensityPath_.empty()) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(highDensityPath_);
  std::string error;
  if (fs::exists(file, ec)) {
    if (!loadHighDensityFromBmpFile(highDensityPath_, &error))
      debugLog("skin: %s not used (%s); the bitmap is scaled instead\n", highDensityPath_.c_str(), error.c_str());
  } else if (fs::is_directory(file.parent_path(), ec)) {
    debugLog("skin: %s is missing; the bitmap is scaled instead\n", highDensityPath_.c_str());
  }
  return true;
}

namespace skin {

namespace {

// Editors are made and destroyed on the host's user-interface thread only.
std::array<SkinBitmap*, kNumSkinBitmaps> gTable{};
int gLiveEditors = 0;

}  // namespace

SkinBitmap* bitmap(int index) {
  return index >= 0 && index < kNumSkinBitmaps ? gTable[size_t(index)] : nullptr;
}

SkinBitmap* acquire(int index, const std::string& path, const std::string& highDensityPath) {
  if (index < 0 || index >= kNumSkinBitmaps) return nullptr;
  SkinBitmap*& entry = gTable[size_t(index)];
  if (entry) {
    entry->remember();
    return entry;
  }
  auto* checked = new SkinBitmap();
  if (!checked->check(path, highDensityPath)) {
    // Drops the sole reference, so the rejected bitmap is deleted and the entry stays null.
    checked->forget();
    return nullptr;
  }
  entry = checked;
  return entry;
}

bool decodeAll(SkinBitmap** failed) {
  // Stops at the first failure. Entries decoded before it stay loaded and return at once on a
  // later call.
  for (SkinBitmap* entry : gTable)
    if (entry && !entry->decode()) {
      if (failed) *failed = entry;
      return false;
    }
  return true;
}

void release(int index) {
  if (index < 0 || index >= kNumSkinBitmaps) return;
  SkinBitmap*& entry = gTable[size_t(index)];
  if (!entry) return;
  // Read before forget, which may delete the bitmap.
  const bool last = entry->getNbReference() <= 1;
  entry->forget();
  if (last) entry = nullptr;
}

int liveEditors() { return gLiveEditors; }
void addLiveEditor() { ++gLiveEditors; }
void removeLiveEditor() {
  if (gLiveEditors > 0) --gLiveEditors;
}

}  // namespace skin

}  // namespace vorna
