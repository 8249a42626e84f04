#include "editor/bitmap_font.h"

#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"

namespace vorna {

BitmapFont& BitmapFont::slot(int index) {
  static BitmapFont fonts[kSlots];
  return fonts[index == 1 ? 1 : 0];
}

void BitmapFont::setBitmap(CBitmap* bitmap) {
  bitmap_ = bitmap;
  glyphWidth_ = bitmap ? bitmap->getWidth() / kGlyphCount : 0;
  glyphHeight_ = bitmap ? bitmap->getHeight() : 0;
  inverseAdvance_ = 1.0f / float(glyphWidth_ + 1);
}

void BitmapFont::drawText(CDrawContext* context, const CRect& area, const char* text, int count,
                          bool capitals) const {
  if (!bitmap_ || glyphWidth_ <= 0 || !context) return;
  bool ended = text == nullptr;
  for (int i = 0; i < count; ++i) {
    int code = ' ';
    if (!ended) {
      code = static_cast<unsigned char>(text[i]);
      if (code == 0) {
        ended = true;
        code = ' ';
      }
    }
    if (capitals && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code < kFirstCode || code >= kFirstCode + kGlyphCount) code = ' ';
    CRect glyph(area.left + i * (glyphWidth_ + 1), area.top, 0, 0);
    glyph.right = std::min(glyph.left + glyphWidth_, area.right);
    glyph.bottom = std::min(glyph.top + glyphHeight_, area.bottom);
    if (glyph.isEmpty()) continue;
    bitmap_->draw(context, glyph, CPoint((code - kFirstCode) * glyphWidth_, 0));
  }
}

}  // namespace vorna
