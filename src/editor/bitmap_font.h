// Bitmap fonts: 100 glyphs side by side for the character codes 32 to 131.
#pragma once

#include "gui/gui_types.h"

namespace vorna {

class CBitmap;
class CDrawContext;

class BitmapFont {
 public:
  static constexpr int kFirstCode = 32;
  static constexpr int kGlyphCount = 100;
  static constexpr int kSlots = 2;  // 0 normal text, 1 disabled text

  // Font slot 0 or 1 (slot 0 for any other number).
  static BitmapFont& slot(int index);

  // Takes the glyphs from bitmap (not owned; null clears the font).
  void setBitmap(CBitmap* bitmap);
  CBitmap* bitmap() const { return bitmap_; }
  int glyphWidth() const { return glyphWidth_; }
  int glyphHeight() const { return glyphHeight_; }
  // 1 / (glyph width + 1): the pen advance's reciprocal, to find the character under the mouse.
  float inverseAdvance() const { return inverseAdvance_; }

  // Draws count glyphs from the top left of area (clipped to it), one pixel
  // apart; text shorter than count is filled with spaces. capitals turns a to z
  // into A to Z. Codes outside 32 to 131 draw as spaces.
  void drawText(CDrawContext* context, const CRect& area, const char* text, int count,
                bool capitals = false) const;

 private:
  CBitmap* bitmap_ = nullptr;
  int glyphWidth_ = 0;
  int glyphHeight_ = 0;
  float inverseAdvance_ = 1.0f;
};

}  // namespace vorna
