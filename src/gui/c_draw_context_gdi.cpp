// Drawing contexts on Windows: GDI into the kit's device-independent bitmaps.
// Every operation applies the context's clip and mode to the image's DC first,
// so several contexts may share one image.
#ifdef _WIN32

#include <windows.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "gui/c_draw_context.h"
#include "gui/c_frame.h"
#include "gui/gdi_image.h"

namespace vorna {

int standardFontSize(CFont font) {
  static const int kSizes[kNumFonts] = {12, 18, 14, 12, 11, 10, 9, 12};
  return (font >= 0 && font < kNumFonts) ? kSizes[font] : 12;
}

namespace {

constexpr const char* kFontFace = "Tahoma";

COLORREF colorRef(const CColor& c) { return RGB(c.red, c.green, c.blue); }

// Fonts by pixel size and weight, made on first use and kept while the module is loaded.
class FontCache {
 public:
  ~FontCache() {
    for (auto& entry : fonts_) DeleteObject(entry.second);
  }
  HFONT get(int size, bool bold) {
    std::lock_guard<std::mutex> lock(mutex_);
    HFONT& font = fonts_[size * 2 + (bold ? 1 : 0)];
    if (!font)
      font = CreateFontA(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, kFontFace);
    return font;
  }

 private:
  std::mutex mutex_;
  std::map<int, HFONT> fonts_;
};

FontCache& fonts() {
  static FontCache cache;
  return cache;
}

// A DC for measuring text when a context has no image, kept while the module is loaded.
HDC measuringDC() {
  static const struct MeasuringDC {
    HDC dc = CreateCompatibleDC(nullptr);
    ~MeasuringDC() { DeleteDC(dc); }
  } measuring;
  return measuring.dc;
}

// Selects a GDI object for the time of one operation.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object, bool owned) : dc_(dc), object_(object), owned_(owned) {
    previous_ = SelectObject(dc, object);
  }
  ~Selected() {
    SelectObject(dc_, previous_);
    if (owned_) DeleteObject(object_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_;
  HGDIOBJ previous_;
  bool owned_;
};

// A pen one pixel wide; dashed lines alternate single pixels.
HPEN makePen(const CColor& color, CLineStyle style) {
  if (style == kLineOnOffDash) {
    LOGBRUSH brush{BS_SOLID, colorRef(color), 0};
    return ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
  }
  return CreatePen(PS_SOLID, 1, colorRef(color));
}

}  // namespace

CDrawContext::CDrawContext(CFrame* frame, KitImage* surface) : frame_(frame), surface_(surface) {
  resetClipRect();
  setFont(kSystemFont);
}

CDrawContext::~CDrawContext() { detach(); }

void CDrawContext::detach() { surface_ = nullptr; }

void CDrawContext::setClipRect(const CRect& clip) {
  CRect c = clip;
  c.offset(offset_.x, offset_.y);
  setSurfaceClipRect(c);
}

void CDrawContext::setSurfaceClipRect(const CRect& clip) {
  CRect c = clip;
  c.bound(CRect(0, 0, surface_ ? surface_->width : 0, surface_ ? surface_->height : 0));
  clipInSurface_ = c;
}

void CDrawContext::resetClipRect() {
  clipInSurface_ = CRect(0, 0, surface_ ? surface_->width : 0, surface_ ? surface_->height : 0);
}

void CDrawContext::touched() {
  if (frame_ && surface_ == frame_->getImage()) frame_->markDrawn();
}

void* CDrawContext::prepareDC() {
  if (!surface_) return nullptr;
  HDC dc = surface_->dc;
  HRGN clip =
      CreateRectRgn(clipInSurface_.left, clipInSurface_.top, clipInSurface_.right, clipInSurface_.bottom);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  SetROP2(dc, R2_COPYPEN);
  return dc;
}

void CDrawContext::moveTo(const CPoint& point) { pen_ = point; }

void CDrawContext::lineTo(const CPoint& point) {
  drawLine(pen_, point);
  pen_ = point;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
  const CPoint points[2] = {from, to};
  polyLine(points, 2);
}

void CDrawContext::polyLine(const CPoint* points, int count) {
  if (!points || count < 1) return;
  strokePolyline(points, count, false);
}

void CDrawContext::strokePolyline(const CPoint* points, int count, bool closed) {
  HDC dc = static_cast<HDC>(prepareDC());
  if (!dc) return;
  touched();
  std::vector<POINT> pts;
  pts.reserve(size_t(count) + 1);
  for (int i = 0; i < count; ++i) {
    const POINT p{points[i].x + offset_.x, points[i].y + offset_.y};
    if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
  }
  if (pts.size() == 1) {  // all points the same: one pixel
    SetPixelV(dc, pts[0].x, pts[0].y, colorRef(frameColor_));
    return;
  }
  if (closed) pts.push_back(pts.front());
  Selected pen(dc, makePen(frameColor_, lineStyle_), true);
  Polyline(dc, pts.data(), int(pts.size()));
  // A thin line leaves out its last pixel; the kit's lines cover both ends.
  if (!closed && lineStyle_ == kLineSolid)
    SetPixelV(dc, pts.back().x, pts.back().y, colorRef(frameColor_));
}

void CDrawContext::drawPolygon(const CPoint* points, int count) {
  if (!points || count < 2) return;
  strokePolyline(points, count, true);
}

void CDrawContext::fillPolygon(const CPoint* points, int count) {
  if (!points || count < 3) return;
  HDC dc = static_cast<HDC>(prepareDC());
  if (!dc) return;
  touched();
  std::vector<POINT> pts;
  for (int i = 0; i < count; ++i) pts.push_back(POINT{points[i].x + offset_.x, points[i].y + offset_.y});
  // The edges belong to the polygon too.
  Selected pen(dc, CreatePen(PS_SOLID, 1, colorRef(fillColor_)), true);
  Selected brush(dc, CreateSolidBrush(colorRef(fillColor_)), true);
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, pts.data(), count);
}

void CDrawContext::drawRect(const CRect& rect) {
  const CPoint corners[4] = {CPoint(rect.left, rect.top), CPoint(rect.right, rect.top),
                             CPoint(rect.right, rect.bottom), CPoint(rect.left, rect.bottom)};
  strokePolyline(corners, 4, true);
}

void CDrawContext::fillRect(const CRect& rect) {
  if (rect.isEmpty()) return;
  HDC dc = static_cast<HDC>(prepareDC());
  if (!dc) return;
  touched();
  const RECT r{rect.left + offset_.x, rect.top + offset_.y, rect.right + offset_.x, rect.bottom + offset_.y};
  HBRUSH brush = CreateSolidBrush(colorRef(fillColor_));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void CDrawContext::drawEllipse(const CRect& rect) {
  HDC dc = static_cast<HDC>(prepareDC());
  if (!dc || rect.isEmpty()) return;
  touched();
  Selected pen(dc, makePen(frameColor_, lineStyle_), true);
  Selected brush(dc, GetStockObject(NULL_BRUSH), false);
  Ellipse(dc, rect.left + offset_.x, rect.top + offset_.y, rect.right + offset_.x, rect.bottom + offset_.y);
}

void CDrawContext::fillEllipse(const CRect& rect) {
  HDC dc = static_cast<HDC>(prepareDC());
  if (!dc || rect.isEmpty()) return;
  touched();
  // With a pen of its own colour the ellipse fills its whole rectangle.
  Selected pen(dc, CreatePen(PS_SOLID, 1, colorRef(fillColor_)), true);
  Selected brush(dc, CreateSolidBrush(colorRef(fillColor_)), true);
  Ellipse(dc, rect.left + offset_.x, rect.top + offset_.y, rect.right + offset_.x, rect.bottom + offset_.y);
}

void CDrawContext::drawArc(const CRect& rect, float startAngle, float endAngle) {
  if (endAngle == startAngle || rect.isEmpty()) return;
  HDC dc = static_cast<HDC>(prepareDC());
  if (!dc) return;
  touched();
  const int l = rect.left + offset_.x, t = rect.top + offset_.y, r = rect.right + offset_.x,
            b = rect.bottom + offset_.y;
  Selected pen(dc, makePen(frameColor_, lineStyle_), true);
  Selected brush(dc, GetStockObject(NULL_BRUSH), false);
  if (std::fabs(endAngle - startAngle) >= 360.0f) {
    Ellipse(dc, l, t, r, b);
    return;
  }
  // Angles grow clockwise on screen (y grows downwards); the radials only give directions.
  const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, reach = rect.width() + rect.height();
  const double k = M_PI / 180.0;
  const double a0 = (endAngle > startAngle ? startAngle : endAngle) * k;
  const double a1 = (endAngle > startAngle ? endAngle : startAngle) * k;
  const int previous = SetArcDirection(dc, AD_CLOCKWISE);
  Arc(dc, l, t, r, b, int(std::lround(cx + reach * std::cos(a0))),
      int(std::lround(cy + reach * std::sin(a0))), int(std::lround(cx + reach * std::cos(a1))),
      int(std::lround(cy + reach * std::sin(a1))));
  SetArcDirection(dc, previous);
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color) {
  const int x = point.x + offset_.x, y = point.y + offset_.y;
  if (!surface_ || !clipInSurface_.pointInside(CPoint(x, y))) return;
  touched();
  SetPixelV(surface_->dc, x, y, colorRef(color));
}

CColor CDrawContext::getPoint(const CPoint& point) const {
  const int x = point.x + offset_.x, y = point.y + offset_.y;
  if (!surface_ || x < 0 || y < 0 || x >= surface_->width || y >= surface_->height) return kBlackCColor;
  return surface_->pixel(x, y);
}

void CDrawContext::setFont(CFont font, int size, int style) {
  font_ = (font >= 0 && font < kNumFonts) ? font : kSystemFont;
  fontSize_ = size > 0 ? size : standardFontSize(font_);
  fontStyle_ = style;
}

int CDrawContext::getStringWidth(const char* text) {
  if (!text || !*text) return 0;
  HDC dc = surface_ ? surface_->dc : measuringDC();
  Selected font(dc, fonts().get(fontSize_, fontStyle_ & 1), false);
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &extent);
  return extent.cx;
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align) {
  if (opaque) fillRect(rect);
  if (!text || !*text || rect.isEmpty()) return;
  HDC dc = static_cast<HDC>(prepareDC());
  if (!dc) return;
  touched();
  IntersectClipRect(dc, rect.left + offset_.x, rect.top + offset_.y, rect.right + offset_.x,
                    rect.bottom + offset_.y);
  Selected font(dc, fonts().get(fontSize_, fontStyle_ & 1), false);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const int length = int(std::strlen(text));
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, length, &extent);
  int x = rect.left;
  if (align == kCenterText)
    x += (rect.width() - extent.cx) / 2;
  else if (align == kRightText)
    x = rect.right - extent.cx;
  const int baseline =
      rect.top +
      int(std::floor((rect.height() - (metrics.tmAscent + metrics.tmDescent)) / 2.0 + metrics.tmAscent));
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF color = SetTextColor(dc, colorRef(fontColor_));
  const UINT alignment = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  TextOutA(dc, x + offset_.x, baseline + offset_.y, text, length);
  SetTextAlign(dc, alignment);
  SetTextColor(dc, color);
  SetBkMode(dc, mode);
}

long CDrawContext::getMouseButtons() { return frame_ ? frame_->getCurrentMouseButtons() : 0; }

void CDrawContext::getMouseLocation(CPoint& point) {
  point = CPoint();
  if (!frame_) return;
  frame_->getCurrentMouseLocation(point);
  point.offset(-offset_.x, -offset_.y);
}

// --- offscreen

COffscreenContext::COffscreenContext(CFrame* frame, int width, int height, const CColor& background)
    : CDrawContext(frame, GdiImage::create(width, height)), width_(width), height_(height) {
  if (isValid()) {
    setFillColor(background);
    fillRect(CRect(0, 0, width, height));
    setFillColor(kWhiteCColor);
  }
}

COffscreenContext::~COffscreenContext() {
  KitImage* image = surface_;
  detach();
  delete image;
}

bool COffscreenContext::isValid() const { return width_ > 0 && height_ > 0 && surface_ != nullptr; }

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset) {
  if (!dest || !isValid() || destRect.isEmpty()) return;
  HDC dc = static_cast<HDC>(dest->prepareDC());
  if (!dc) return;
  dest->touched();
  GdiFlush();
  const CPoint& o = dest->getOffset();
  BitBlt(dc, destRect.left + o.x, destRect.top + o.y, destRect.width(), destRect.height(), surface_->dc,
         srcOffset.x, srcOffset.y, SRCCOPY);
}

}  // namespace vorna

#endif  // _WIN32
