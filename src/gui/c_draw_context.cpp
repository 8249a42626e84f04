// Cairo and X11 only (Windows: c_draw_context_gdi.cpp).
#ifndef _WIN32

#include "gui/c_draw_context.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "gui/c_frame.h"

namespace vorna {

int standardFontSize(CFont font) {
  static const int kSizes[kNumFonts] = {12, 18, 14, 12, 11, 10, 9, 12};
  // An unknown font gets size 12 rather than reading past the table.
  return (font >= 0 && font < kNumFonts) ? kSizes[font] : 12;
}

namespace {

// One family serves each font number; setFont varies only size and weight.
constexpr const char* kFontFamily = "DejaVu Sans";

double deviceScale(cairo_surface_t* s) {
  double x = 1, y = 1;
  // Only the horizontal scale is used; makeImage sets both axes alike. Without a surface the scale
  // is 1.
  if (s) cairo_surface_get_device_scale(s, &x, &y);
  return x > 0 ? x : 1;
}
// Size in drawing units (pixels divided by the surface's device scale).
int surfaceWidth(cairo_surface_t* s) {
  return s ? int(cairo_image_surface_get_width(s) / deviceScale(s)) : 0;
}
int surfaceHeight(cairo_surface_t* s) {
  return s ? int(cairo_image_surface_get_height(s) / deviceScale(s)) : 0;
}

}  // namespace

CDrawContext::CDrawContext(CFrame* frame, cairo_surface_t* surface)
    : frame_(frame), surface_(surface), scale_(deviceScale(surface)), cr_(cairo_create(surface)) {
  resetClipRect();
  setFont(kSystemFont);
}

// Drops the context's own reference on the surface; whoever created the surface still releases
// theirs.
CDrawContext::~CDrawContext() { cairo_destroy(cr_); }

// The offset is applied now, so changing it later does not move a clip already set.
void CDrawContext::setClipRect(const CRect& clip) {
  CRect c = clip;
  c.offset(offset_.x, offset_.y);
  setSurfaceClipRect(c);
}

void CDrawContext::setSurfaceClipRect(const CRect& clip) {
  CRect c = clip;
  c.bound(CRect(0, 0, surfaceWidth(surface_), surfaceHeight(surface_)));
  clipInSurface_ = c;
  // cairo_clip can only shrink the current clip, so the old one is removed first. clipInSurface_
  // keeps a copy for drawPoint's test.
  cairo_reset_clip(cr_);
  cairo_rectangle(cr_, c.left, c.top, c.width(), c.height());
  cairo_clip(cr_);
}

void CDrawContext::resetClipRect() {
  clipInSurface_ = CRect(0, 0, surfaceWidth(surface_), surfaceHeight(surface_));
  cairo_reset_clip(cr_);
}

void CDrawContext::setSourceColor(const CColor& c) {
  cairo_set_source_rgb(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void CDrawContext::touched() {
  // Only drawing on the frame's own image marks the frame; offscreen drawing does not until it is
  // copied there.
  if (frame_ && surface_ == frame_->getImage()) frame_->markDrawn();
}

// Puts the Cairo state in order for each shape, as width, dash and antialiasing persist between
// calls. Without antialiasing, one-unit lines stay crisp.
void CDrawContext::beginShape() {
  touched();
  cairo_new_path(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_set_line_width(cr_, 1.0);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  if (lineStyle_ == kLineOnOffDash) {
    // A single dash length is used for both on and off: one unit drawn, one skipped.
    const double dash = 1.0;
    cairo_set_dash(cr_, &dash, 1, 0);
  } else {
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
}

void CDrawContext::strokeShape() {
  // Set just before stroking, because fills and text change the same Cairo source.
  setSourceColor(frameColor_);
  cairo_stroke(cr_);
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

// Both end pixels are included. A line from (2, 5) to (6, 5) runs between centres 2.5 and 6.5, is
// stretched to 2 and 7, and so covers pixels 2 to 6.
void CDrawContext::polyLine(const CPoint* points, int count) {
  if (!points || count < 1) return;
  beginShape();
  // Pixel centres, with both ends stretched by half a pixel along the line so
  // that butt caps cover the end pixels (and dashes start on whole pixels).
  std::vector<double> xs(count), ys(count);
  for (int i = 0; i < count; ++i) {
    xs[i] = points[i].x + offset_.x + 0.5;
    ys[i] = points[i].y + offset_.y + 0.5;
  }
  // Moves one end half a unit away from its neighbour; two equal points have no direction and stay
  // put.
  auto stretch = [&](int at, int toward) {
    double dx = xs[at] - xs[toward], dy = ys[at] - ys[toward];
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return;
    xs[at] += dx / len * 0.5;
    ys[at] += dy / len * 0.5;
  };
  // A single point has no direction to stretch along, so its pixel is filled as a square.
  if (count == 1) {
    cairo_rectangle(cr_, xs[0] - 0.5, ys[0] - 0.5, 1, 1);
    setSourceColor(frameColor_);
    cairo_fill(cr_);
    return;
  }
  // Repeated points at the end are dropped, since stretch needs a neighbour at a different place.
  int last = count - 1;
  while (last > 0 && xs[last] == xs[last - 1] && ys[last] == ys[last - 1]) --last;
  if (last == 0) {  // all points the same
    cairo_rectangle(cr_, xs[0] - 0.5, ys[0] - 0.5, 1, 1);
    setSourceColor(frameColor_);
    cairo_fill(cr_);
    return;
  }
  // The same at the start. Points last and last - 1 differ here, so at least one segment remains.
  int first = 0;
  while (first < last && xs[first] == xs[first + 1] && ys[first] == ys[first + 1]) ++first;
  stretch(first, first + 1);
  // With two points the start has already moved, but along the same line, so the direction is
  // unchanged.
  stretch(last, last - 1);
  cairo_move_to(cr_, xs[first], ys[first]);
  for (int i = first + 1; i <= last; ++i) cairo_line_to(cr_, xs[i], ys[i]);
  strokeShape();
}

void CDrawContext::drawPolygon(const CPoint* points, int count) {
  if (!points || count < 2) return;
  beginShape();
  cairo_move_to(cr_, points[0].x + offset_.x + 0.5, points[0].y + offset_.y + 0.5);
  for (int i = 1; i < count; ++i)
    cairo_line_to(cr_, points[i].x + offset_.x + 0.5, points[i].y + offset_.y + 0.5);
  // Closing joins the last corner to the first, so no ends need stretching.
  cairo_close_path(cr_);
  strokeShape();
}

void CDrawContext::fillPolygon(const CPoint* points, int count) {
  if (!points || count < 3) return;
  beginShape();
  // Through pixel centres, so that a triangle covers the pixels its corners name.
  cairo_move_to(cr_, points[0].x + offset_.x + 0.5, points[0].y + offset_.y + 0.5);
  for (int i = 1; i < count; ++i)
    cairo_line_to(cr_, points[i].x + offset_.x + 0.5, points[i].y + offset_.y + 0.5);
  cairo_close_path(cr_);
  setSourceColor(fillColor_);
  // The path is kept for the stroke below, which uses the fill colour too. The dash is cleared
  // because beginShape may have set one.
  cairo_fill_preserve(cr_);
  cairo_set_line_width(cr_, 1);
  cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_stroke(cr_);  // the edges belong to the polygon too
}

void CDrawContext::drawRect(const CRect& rect) {
  beginShape();
  // The outline runs through pixel centres: a width of 10 from x 0 marks columns 0 and 10, while
  // fillRect covers 0 to 9.
  cairo_rectangle(cr_, rect.left + offset_.x + 0.5, rect.top + offset_.y + 0.5, rect.width(), rect.height());
  strokeShape();
}

void CDrawContext::fillRect(const CRect& rect) {
  if (rect.isEmpty()) return;
  beginShape();
  cairo_rectangle(cr_, rect.left + offset_.x, rect.top + offset_.y, rect.width(), rect.height());
  setSourceColor(fillColor_);
  cairo_fill(cr_);
}

namespace {

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double a0, double a1) {
  // Scaling by zero would put the Cairo context into an error state, so an empty ellipse adds no
  // path.
  if (rx <= 0 || ry <= 0) return;
  // The arc is a unit circle stretched by the transform. Restoring before the caller strokes keeps
  // the line width even all round.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, a0, a1);
  cairo_restore(cr);
}

}  // namespace

void CDrawContext::drawEllipse(const CRect& rect) {
  beginShape();
  const double cx = rect.left + offset_.x + rect.width() / 2.0,
               cy = rect.top + offset_.y + rect.height() / 2.0;
  // The radii are half a unit smaller than in fillEllipse, so the one-unit line stays inside the
  // rectangle: a width of 11 gives radius 5 around centre 5.5.
  ellipsePath(cr_, cx, cy, (rect.width() - 1) / 2.0, (rect.height() - 1) / 2.0, 0, 2 * M_PI);
  cairo_close_path(cr_);
  strokeShape();
}

void CDrawContext::fillEllipse(const CRect& rect) {
  beginShape();
  const double cx = rect.left + offset_.x + rect.width() / 2.0,
               cy = rect.top + offset_.y + rect.height() / 2.0;
  ellipsePath(cr_, cx, cy, rect.width() / 2.0, rect.height() / 2.0, 0, 2 * M_PI);
  setSourceColor(fillColor_);
  cairo_fill(cr_);
}

void CDrawContext::drawArc(const CRect& rect, float startAngle, float endAngle) {
  beginShape();
  const double cx = rect.left + offset_.x + rect.width() / 2.0,
               cy = rect.top + offset_.y + rect.height() / 2.0;
  const double k = M_PI / 180.0;
  // Angles are in degrees, from the right and clockwise on screen because y grows downward. They
  // apply before the stretch, so in a flat rectangle 45 degrees is not a true diagonal.
  ellipsePath(cr_, cx, cy, (rect.width() - 1) / 2.0, (rect.height() - 1) / 2.0, startAngle * k, endAngle * k);
  strokeShape();
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color) {
  const int x = point.x + offset_.x, y = point.y + offset_.y;
  // A point outside the clip returns before touched(), so it does not mark the frame as drawn.
  if (!clipInSurface_.pointInside(CPoint(x, y))) return;
  touched();
  cairo_new_path(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_rectangle(cr_, x, y, 1, 1);
  setSourceColor(color);
  cairo_fill(cr_);
}

CColor CDrawContext::getPoint(const CPoint& point) const {
  const int x = point.x + offset_.x, y = point.y + offset_.y;
  if (x < 0 || y < 0 || x >= surfaceWidth(surface_) || y >= surfaceHeight(surface_)) return kBlackCColor;
  // Cairo must finish pending drawing before the pixel memory is read directly.
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // The surface pixel at the unit's top left corner.
  const size_t px = size_t(x * scale_), py = size_t(y * scale_);
  const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + py * stride + px * 4);
  // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x00FF8000 gives (255, 128, 0).
  return CColor{uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 0};
}

void CDrawContext::setFont(CFont font, int size, int style) {
  // An unknown font falls back to the system font, and a size of 0 or less to the font's standard
  // size. Bit 0 of style selects bold.
  font_ = (font >= 0 && font < kNumFonts) ? font : kSystemFont;
  fontSize_ = size > 0 ? size : standardFontSize(font_);
  fontStyle_ = style;
  cairo_select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         (style & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, fontSize_);
}

int CDrawContext::getStringWidth(const char* text) {
  if (!text || !*text) return 0;
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text, &extents);
  // The advance, not the inked width, so trailing spaces count. It depends on the font last set on
  // this context.
  return int(std::lround(extents.x_advance));
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align) {
  // The background is painted even when there is no text, which clears an old string.
  if (opaque) fillRect(rect);
  if (!text || !*text || rect.isEmpty()) return;
  touched();
  // Save and restore confine the text's clip and antialiasing to this call. The clip narrows the
  // current one, so text stays within both.
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.left + offset_.x, rect.top + offset_.y, rect.width(), rect.height());
  cairo_clip(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
  cairo_font_extents_t font;
  cairo_font_extents(cr_, &font);
  const int width = getStringWidth(text);
  // Centred text 40 wide in a rectangle 100 wide starts 30 from the left; text wider than the
  // rectangle is cut on both sides.
  int x = rect.left;
  if (align == kCenterText)
    x += (rect.width() - width) / 2;
  else if (align == kRightText)
    x = rect.right - width;
  // Centres the line of text by font height, not by its letters, so strings in one font align.
  // Height 20, ascent 11 and descent 3 give a baseline 14 below the top; floor keeps it on a whole
  // unit.
  const double baseline =
      rect.top + std::floor((rect.height() - (font.ascent + font.descent)) / 2 + font.ascent);
  setSourceColor(fontColor_);
  cairo_move_to(cr_, x + offset_.x, baseline + offset_.y);
  cairo_show_text(cr_, text);
  cairo_restore(cr_);
}

// Without a frame no button is reported, so the controls' drag loops end at once.
long CDrawContext::getMouseButtons() { return frame_ ? frame_->getCurrentMouseButtons() : 0; }

void CDrawContext::getMouseLocation(CPoint& point) {
  point = CPoint();
  if (!frame_) return;
  frame_->getCurrentMouseLocation(point);
  // Removing the offset gives the coordinates that drawing calls on this context take.
  point.offset(-offset_.x, -offset_.y);
}

// --- offscreen

namespace {

// An image of width × height units at the frame's zoom.
cairo_surface_t* makeImage(CFrame* frame, int width, int height) {
  const double scale = frame ? frame->getZoom() : 1.0;
  // Rounded up so that the size survives the division in surfaceWidth: 101 units at 1.5 need 152
  // pixels, which reads back as 101; 151 would give 100.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width > 0 ? int(std::ceil(width * scale)) : 0,
                                                  height > 0 ? int(std::ceil(height * scale)) : 0);
  // Lets drawing code keep working in units at any zoom.
  cairo_surface_set_device_scale(s, scale, scale);
  return s;
}

}  // namespace

COffscreenContext::COffscreenContext(CFrame* frame, int width, int height, const CColor& background)
    : CDrawContext(frame, makeImage(frame, width, height)), width_(width), height_(height) {
  if (isValid()) {
    setFillColor(background);
    fillRect(CRect(0, 0, width, height));
    setFillColor(kWhiteCColor);
  }
}

// The Cairo context keeps its own reference on the image until the base destroys it.
COffscreenContext::~COffscreenContext() { cairo_surface_destroy(surface_); }

bool COffscreenContext::isValid() const {
  // Cairo reports a failed creation through the surface's status, not a null pointer.
  return width_ > 0 && height_ > 0 && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset) {
  if (!dest || !isValid() || destRect.isEmpty()) return;
  cairo_surface_flush(surface_);
  dest->touched();
  cairo_t* cr = dest->getCairo();
  const CPoint& o = dest->getOffset();
  cairo_save(cr);
  cairo_new_path(cr);
  // Replaces the destination's pixels instead of blending with them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Places the image so that srcOffset lands on destRect's corner: left 30 with offset 10 puts the
  // image's origin at 20.
  cairo_set_source_surface(cr, surface_, destRect.left + o.x - srcOffset.x, destRect.top + o.y - srcOffset.y);
  // Takes the nearest pixel, so the copy is not smoothed.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, destRect.left + o.x, destRect.top + o.y, destRect.width(), destRect.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace vorna

#endif  // !_WIN32
