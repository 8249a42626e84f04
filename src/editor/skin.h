// The skin: 28 bitmaps from the plug-in directory's "skin" folder, shared by
// every editor in the process (checked by the first made, decoded when the
// first opens, released by the last).
#pragma once

#include <string>

#include "gui/c_bitmap.h"

namespace vorna {

class SettingsStore;

// A bitmap that loads itself from a Windows bitmap file.
class SkinBitmap : public CBitmap {
 public:
  SkinBitmap() = default;
  // Not loaded afterwards when the file is missing, unreadable or has no size.
  bool load(const std::string& path);
  // Checks the file (a whole bitmap with a size) and takes its size, leaving the pixels in the file;
  // false, and nothing kept, when load would fail. decode() then loads the pixels (and the drawing
  // at twice the size from highDensityPath, when that file is there).
  bool check(const std::string& path, const std::string& highDensityPath = "");
  // Loads the checked file's pixels unless loaded; false (path() names the file) when it no longer
  // loads or its size changed.
  bool decode();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string highDensityPath_;
};

// Indices of the skin table.
enum SkinIndex : int {
  kSkinSmallButton = 0,   // two-frame small on/off and momentary buttons
  kSkinSmallButton3 = 1,  // three-frame switch
  kSkinBankButton = 2,    // page buttons: bank, osc 1-6 (3-8), flt 1-2 (9, 10), seq (11), fx (12)
  kSkinTinyLed = 13,      // two-frame light in a page button's corner
  kSkinKeyboard = 14,     // strip under the key-tracking curve editors
  kSkinSliderHandle = 15,
  kSkinSliderBack = 16,  // its size is the slider's size
  kSkinSliderFull = 17,
  kSkinFont = 18,          // bitmap font 0
  kSkinFontDisabled = 19,  // bitmap font 1
  kSkinBankBack = 20,
  kSkinOscBack = 21,
  kSkinFltBack = 22,
  kSkinSeqBack = 23,
  kSkinFxBack = 24,
  kSkinWindowBack = 25,  // its size is the window's size
  kSkinPitchPopupBack = 26,
  kSkinAdditiveBack = 27,
  kNumSkinBitmaps = 28
};

// File name of each skin entry, in table order.
extern const char* const kSkinFileNames[kNumSkinBitmaps];
// The folder below the plug-in directory that holds the skin, and the one
// beside it with the same bitmaps drawn at twice the size.
inline constexpr const char* kSkinFolder = "skin/";
inline constexpr const char* kHighDensitySkinFolder = "skin@2x/";

// The process-wide table. Each editor takes one reference on every entry it
// uses; the last reference deletes the bitmap and clears its entry.
namespace skin {

// Entry i, or null when no editor holds it.
SkinBitmap* bitmap(int index);
// Takes a reference on entry i, checking the file at path first when the entry
// is empty (its size is known then; its pixels are loaded by decodeAll). Null
// (and the entry stays empty) when the file would not load. A decoded entry
// also takes its drawing at twice the size from highDensityPath when that file
// is there; a missing or damaged one (in a high-density folder that exists) is
// logged, and zoomed windows then scale the bitmap itself.
SkinBitmap* acquire(int index, const std::string& path, const std::string& highDensityPath = "");
// Loads the pixels of every entry held and not loaded yet (the first editor to
// open does it; the others find them loaded). False, with the entry whose file
// failed in failed, when one no longer loads.
bool decodeAll(SkinBitmap** failed = nullptr);
// Drops one reference on entry i.
void release(int index);
// Editors that loaded the whole skin and are alive.
int liveEditors();
void addLiveEditor();
void removeLiveEditor();

}  // namespace skin

}  // namespace vorna
