/*
 * Holds a line of text and edits it in place from keys and presses. takeFocus saves the text and
 * starts editing, onKeyDown and mouse change the text or move the caret, and looseFocus ends
 * editing and tells the listener; outside editing, keys are refused. The selection is the stretch
 * between anchor_ and caret_, which are equal when nothing is selected. draw and mouse both place
 * the text through textLeft, so a press is measured against the text as it is shown.
 */
#include "gui/c_text_edit.h"

#include <algorithm>
#include <cstring>

#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"

namespace vorna {

CTextEdit::CTextEdit(const CRect& size_, CControlListener* listener, long tag, const char* text,
                     CBitmap* background)
    : CControl(size_, listener, tag, background) {
  setText(text);
}

void CTextEdit::setText(const char* text) {
  text_ = text ? text : "";
  // A lower limit from setMaxLength cuts the text at the next call of this method, not at once.
  // original_ is left alone, so Escape still brings back the text from before editing.
  if (text_.size() > maxLength_) text_.resize(maxLength_);
  if (caret_ > text_.size()) caret_ = text_.size();
  anchor_ = caret_;
  setDirty(true);
}

void CTextEdit::selectAll() {
  if (!editing_) return;
  anchor_ = 0;
  caret_ = text_.size();
  setDirty(true);
}

void CTextEdit::eraseSelection() {
  const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  text_.erase(from, to - from);
  caret_ = anchor_ = from;
}

void CTextEdit::getText(char* buffer, size_t capacity) const {
  if (!buffer || !capacity) return;
  const size_t n = std::min(capacity - 1, text_.size());
  std::memcpy(buffer, text_.data(), n);
  buffer[n] = 0;
}

void CTextEdit::takeFocus(CDrawContext* context) {
  // A second call must stop here, or original_ would take the half-edited text and Escape would
  // restore that.
  if (editing_) return;
  editing_ = true;
  original_ = text_;
  caret_ = anchor_ = text_.size();
  if (CFrame* f = getFrame()) f->setFocusView(this);
  setDirty(true);
}

void CTextEdit::looseFocus(CDrawContext* context) {
  if (!editing_) return;
  // Cleared before anything else is called, so a nested call returns at the top and does not tell
  // the listener again.
  editing_ = false;
  CFrame* f = getFrame();
  if (f && f->getFocusView() == this) f->setFocusView(nullptr);
  setDirty(true);
  std::unique_ptr<CDrawContext> own;
  if (!context && f) {
    own = f->createDrawContext();
    context = own.get();
  }
  valueChanged(context);
}

long CTextEdit::onKeyDown(KeyCode& key) {
  if (!editing_) return -1;
  const bool selected = anchor_ != caret_;
  auto insert = [&](char c) {
    if (selected) eraseSelection();
    // Tested after the selection has gone: at the limit of 255 with 3 characters selected, 252
    // remain and the new one still fits. A full text without a selection stays as it is, though
    // the key counts as used.
    if (text_.size() < maxLength_) text_.insert(caret_++, 1, c);
  };
  switch (key.virt) {
    case VKEY_RETURN:
    case VKEY_ENTER: looseFocus(); return 1;
    case VKEY_ESCAPE:
      // Restored first, because looseFocus tells the listener after Escape too.
      text_ = original_;
      looseFocus();
      return 1;
    case VKEY_BACK:
      if (selected)
        eraseSelection();
      else if (caret_ > 0)
        text_.erase(--caret_, 1);
      break;
    case VKEY_DELETE:
      if (selected)
        eraseSelection();
      else if (caret_ < text_.size())
        text_.erase(caret_, 1);
      break;
    case VKEY_LEFT:
      // With a selection the arrow goes to its near end: anchor 2 and caret 5 give 2 here and 5
      // for the right arrow.
      if (selected)
        caret_ = std::min(anchor_, caret_);
      else if (caret_ > 0)
        --caret_;
      break;
    case VKEY_RIGHT:
      if (selected)
        caret_ = std::max(anchor_, caret_);
      else if (caret_ < text_.size())
        ++caret_;
      break;
    case VKEY_HOME: caret_ = 0; break;
    case VKEY_END: caret_ = text_.size(); break;
    case VKEY_SPACE: insert(' '); break;
    case 0:
      if (key.character < 32 || key.character > 255) return -1;
      insert(char(key.character));
      break;
    default: return -1;
  }
  // Refused keys return before this and so keep the selection.
  anchor_ = caret_;
  setDirty(true);
  return 1;
}

int CTextEdit::textLeft(CDrawContext* context) {
  context->setFont(font_, fontSize_);
  int left = size.left + kInset;
  if (editing_) {  // keep the caret in sight
    const int caretX = left + context->getStringWidth(text_.substr(0, caret_).c_str());
    // In a field from 0 to 100 the text starts at 3 and the caret may reach 97. A caret at 120
    // moves the text left by 23, to -20, and so stands at 97.
    if (caretX > size.right - kInset) left -= caretX - (size.right - kInset);
  }
  return left;
}

void CTextEdit::draw(CDrawContext* context) {
  if (CBitmap* b = getBackground()) {
    b->draw(context, size);
  } else {
    context->setFillColor(backColor_);
    context->fillRect(size);
  }
  context->setFrameColor(frameColor_);
  context->setLineStyle(kLineSolid);
  context->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
  const int left = textLeft(context);
  CRect textRect(left, size.top, size.right - kInset, size.bottom);
  const CRect savedClip = context->getClipRect();
  CRect clip(size.left + 1, size.top + 1, size.right - 1, size.bottom - 1);
  clip.offset(context->getOffset().x, context->getOffset().y).bound(savedClip);
  context->setSurfaceClipRect(clip);
  context->setFontColor(fontColor_);
  // Wide enough for the whole string; the clip set above cuts it at the field's edges.
  textRect.right = left + context->getStringWidth(text_.c_str()) + 1;
  context->drawString(text_.c_str(), textRect, false, kLeftText);
  if (hasSelection()) {  // the selected part inverted
    const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    const int x0 = left + context->getStringWidth(text_.substr(0, from).c_str());
    const int x1 = left + context->getStringWidth(text_.substr(0, to).c_str());
    const CRect band(x0, size.top + 2, x1 + 1, size.bottom - 2);
    context->setFillColor(fontColor_);
    context->fillRect(band);
    context->setFontColor(backColor_);
    context->drawString(text_.substr(from, to - from).c_str(), CRect(x0, size.top, x1 + 1, size.bottom), false,
                        kLeftText);
  } else if (editing_) {
    const int x = left + context->getStringWidth(text_.substr(0, caret_).c_str());
    context->setFrameColor(fontColor_);
    context->drawLine(CPoint(x, size.top + 2), CPoint(x, size.bottom - 3));
  }
  context->setSurfaceClipRect(savedClip);
  setDirty(false);
}

void CTextEdit::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!getMouseEnabled()) return;
  if (!editing_) {
    takeFocus(context);
  } else {
    const int left = textLeft(context);
    size_t best = 0;
    int bestDistance = 1 << 30;
    // There is one more caret place than characters, so the caret can go behind the last one. On a
    // tie the left place wins.
    for (size_t i = 0; i <= text_.size(); ++i) {
      const int d = std::abs(left + context->getStringWidth(text_.substr(0, i).c_str()) - where.x);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    caret_ = anchor_ = best;
  }
  draw(context);
}

}  // namespace vorna
