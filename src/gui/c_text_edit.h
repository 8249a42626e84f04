// A one-line text field edited in place, drawn by the kit.
#pragma once

#include <string>

#include "gui/c_control.h"

namespace vorna {

// takeFocus starts editing (the field takes the keys); looseFocus ends it and
// reports the change to the listener. Typing replaces a selection. Return and Enter end editing, Escape
// restores the text it started with and ends it, and a press outside the
// field ends it too.
class CTextEdit : public CControl {
 public:
  CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
            CBitmap* background = nullptr);

  void setText(const char* text);
  void setText(const std::string& text) { setText(text.c_str()); }
  const std::string& getText() const { return text_; }
  // Copies the text into buffer (of capacity bytes), cut to fit, always terminated.
  void getText(char* buffer, size_t capacity) const;
  void setMaxLength(size_t length) { maxLength_ = length; }

  void takeFocus(CDrawContext* context = nullptr) override;
  void looseFocus(CDrawContext* context = nullptr) override;
  bool isEditing() const { return editing_; }
  // While editing: the whole text becomes selected, so that typing replaces it.
  void selectAll();
  bool hasSelection() const { return editing_ && anchor_ != caret_; }

  long onKeyDown(KeyCode& key) override;
  void draw(CDrawContext* context) override;
  // A press starts editing, or while editing places the caret.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override { return false; }

  void setFont(CFont font, int size = 0) {
    font_ = font;
    fontSize_ = size;
    setDirty(true);
  }
  void setFontColor(const CColor& color) {
    fontColor_ = color;
    setDirty(true);
  }
  void setBackColor(const CColor& color) {
    backColor_ = color;
    setDirty(true);
  }
  void setFrameColor(const CColor& color) {
    frameColor_ = color;
    setDirty(true);
  }

 private:
  // Left edge of the text when drawn (scrolled so that the caret shows).
  int textLeft(CDrawContext* context);
  // Removes the selected text (if any) and puts the caret where it was.
  void eraseSelection();

  std::string text_;
  std::string original_;
  size_t maxLength_ = 255;
  size_t caret_ = 0;
  size_t anchor_ = 0;  // the other end of the selection (the caret's place: none)
  bool editing_ = false;
  CFont font_ = kNormalFontSmall;
  int fontSize_ = 0;
  CColor fontColor_ = kBlackCColor;
  CColor backColor_ = kWhiteCColor;
  CColor frameColor_ = kBlackCColor;
  static constexpr int kInset = 3;  // text left-aligned, this far inside the frame
};

}  // namespace vorna
