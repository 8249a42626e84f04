// Basic value types of the GUI kit: points, rectangles, colours, mouse and key codes.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vorna {

// A pixel position. Views use the coordinates of their parent view.
struct CPoint {
  int x = 0;
  int y = 0;

  constexpr CPoint() = default;
  constexpr CPoint(int x_, int y_) : x(x_), y(y_) {}
  CPoint& offset(int dx, int dy) {
    x += dx;
    y += dy;
    return *this;
  }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
};

// Left, top, right, bottom in pixels; right and bottom lie just outside the area.
struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  CRect(const CPoint& origin, int width, int height)
      : left(origin.x), top(origin.y), right(origin.x + width), bottom(origin.y + height) {}

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  CPoint topLeft() const { return CPoint(left, top); }
  CRect& offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& moveTo(int x, int y) { return offset(x - left, y - top); }
  CRect& inset(int dx, int dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool intersects(const CRect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  // Shrinks this rectangle to its overlap with o (empty when they do not meet).
  CRect& bound(const CRect& o) {
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::max(left, std::min(right, o.right));
    bottom = std::max(top, std::min(bottom, o.bottom));
    return *this;
  }
  // Grows this rectangle to hold o as well; an empty rectangle takes o.
  CRect& unite(const CRect& o) {
    if (o.isEmpty()) return *this;
    if (isEmpty()) return *this = o;
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
    return *this;
  }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CRect& o) const { return !(*this == o); }
};

// Four bytes: red, green, blue and a fourth byte that is kept but not drawn
// (colours always paint opaque).
struct CColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t unused = 0;

  bool operator==(const CColor& o) const { return red == o.red && green == o.green && blue == o.blue; }
  bool operator!=(const CColor& o) const { return !(*this == o); }
};

inline constexpr CColor kBlackCColor{0, 0, 0, 0};
inline constexpr CColor kWhiteCColor{255, 255, 255, 0};
inline constexpr CColor kGreyCColor{128, 128, 128, 0};
inline constexpr CColor kMagentaCColor{255, 0, 255, 0};  // the transparent colour of bitmaps

// Mouse buttons and modifier keys, as one bit set.
enum CButton : long {
  kLButton = 1,
  kMButton = 2,
  kRButton = 4,
  kShift = 8,
  kControl = 16,
  kAlt = 32,
};
inline constexpr long kMouseButtonMask = kLButton | kMButton | kRButton;

// The kit's numbered fonts (DejaVu Sans); each has a standard pixel size.
enum CFont : int {
  kSystemFont = 0,
  kNormalFontVeryBig,
  kNormalFontBig,
  kNormalFont,
  kNormalFontSmall,
  kNormalFontSmaller,
  kNormalFontVerySmall,
  kSymbolFont,
  kNumFonts
};

// Standard size in pixels of a numbered font.
int standardFontSize(CFont font);

enum CHoriTxtAlign : int { kLeftText = 0, kCenterText, kRightText };

enum CLineStyle : int { kLineSolid = 0, kLineOnOffDash };

// A key as hosts hand it over: a character, or a virtual key with modifiers.
struct KeyCode {
  int32_t character = 0;
  uint8_t virt = 0;      // one of VirtualKey, 0 for a plain character
  uint8_t modifier = 0;  // KeyModifier bits
};

// Virtual key numbers as the plug-in interface defines them.
enum VirtualKey : uint8_t {
  VKEY_BACK = 1,
  VKEY_TAB = 2,
  VKEY_RETURN = 4,
  VKEY_ESCAPE = 6,
  VKEY_SPACE = 7,
  VKEY_END = 9,
  VKEY_HOME = 10,
  VKEY_LEFT = 11,
  VKEY_UP = 12,
  VKEY_RIGHT = 13,
  VKEY_DOWN = 14,
  VKEY_ENTER = 19,
  VKEY_DELETE = 22,
};

enum KeyModifier : uint8_t {
  MODIFIER_SHIFT = 1,
  MODIFIER_ALTERNATE = 2,
  MODIFIER_COMMAND = 4,
  MODIFIER_CONTROL = 8
};

}  // namespace vorna
