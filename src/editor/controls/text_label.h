// A fixed text in the kit's smallest font and the skin's label colour.
#pragma once

#include <string>

#include "gui/c_control.h"

namespace vorna {

class TextLabel : public CControl {
 public:
  // Keeps at most maxLength characters of text. Takes no mouse input.
  TextLabel(const CRect& size, const char* text, int maxLength, CHoriTxtAlign align = kCenterText);

  const char* text() const { return text_.c_str(); }
  void draw(CDrawContext* context) override;

 private:
  std::string text_;
  CHoriTxtAlign align_;
};

}  // namespace vorna
