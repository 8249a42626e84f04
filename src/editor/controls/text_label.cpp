/*
 * Draws a string that is fixed and cut to length at construction, and hands CControl no listener
 * and tag -1, so it reports to nobody.
 */
#include "editor/controls/text_label.h"

#include "editor/color_table.h"
#include "gui/c_draw_context.h"

namespace vorna {

TextLabel::TextLabel(const CRect& size, const char* text, int maxLength, CHoriTxtAlign align)
    : CControl(size, nullptr, -1), text_(text ? text : ""), align_(align) {
  // A negative maxLength leaves the text uncut.
  if (maxLength >= 0 && int(text_.size()) > maxLength) text_.resize(size_t(maxLength));
  setMouseEnabled(false);
}

void TextLabel::draw(CDrawContext* context) {
  if (context) {
    context->setFont(kNormalFontVerySmall);
    context->setFontColor(skinColor(kColorLabelText));
    context->drawString(text_.c_str(), size, false, align_);
  }
  setDirty(false);
}

}  // namespace vorna
