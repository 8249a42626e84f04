// Cairo and X11 only (Windows: c_bitmap_gdi.cpp).
#ifndef _WIN32

#include "gui/c_bitmap.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "gui/bmp_reader.h"
#include "gui/c_draw_context.h"

namespace vorna {

CBitmap::CBitmap() = default;

CBitmap::CBitmap(int width, int height) {
  BmpImage image;
  image.width = width > 0 ? width : 0;
  image.height = height > 0 ? height : 0;
  image.pixels.assign(size_t(image.width) * image.height, 0);
  setImage(image);
}

CBitmap::~CBitmap() { release(); }

namespace {

cairo_surface_t* imageOf(const BmpImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height)
    return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(data + size_t(y) * stride, &image.pixels[size_t(y) * image.width], size_t(image.width) * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// The image with magenta see-through (same size and device scale).
cairo_surface_t* maskedOf(cairo_surface_t* source) {
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(m) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(m);
    return nullptr;
  }
  cairo_surface_flush(source);
  cairo_surface_flush(m);
  const unsigned char* src = cairo_image_surface_get_data(source);
  unsigned char* dst = cairo_image_surface_get_data(m);
  const int srcStride = cairo_image_surface_get_stride(source), dstStride = cairo_image_surface_get_stride(m);
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcStride);
    uint32_t* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
    for (int x = 0; x < w; ++x) {
      const uint32_t rgb = s[x] & 0xFFFFFFu;
      d[x] = rgb == 0xFF00FFu ? 0u : (0xFF000000u | rgb);
    }
  }
  cairo_surface_mark_dirty(m);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(source, &sx, &sy);
  cairo_surface_set_device_scale(m, sx, sy);
  return m;
}

}  // namespace

void CBitmap::release() {
  for (cairo_surface_t* s : {surface_, masked_, high_, highMasked_})
    if (s) cairo_surface_destroy(s);
  for (const Scaled& s : scaled_) cairo_surface_destroy(s.image);
  scaled_.clear();
  surface_ = masked_ = high_ = highMasked_ = nullptr;
  width_ = height_ = 0;
}

bool CBitmap::loadHighDensityFromBmpFile(const std::string& path, std::string* error) {
  BmpImage image;
  if (!readBmpFile(path, image, error)) return false;
  if (!setHighDensityImage(image)) {
    if (error) *error = "not twice the size of the bitmap";
    return false;
  }
  return true;
}

bool CBitmap::setHighDensityImage(const BmpImage& image) {
  if (!surface_ || image.width != 2 * width_ || image.height != 2 * height_) return false;
  cairo_surface_t* s = imageOf(image);
  if (!s) return false;
  cairo_surface_set_device_scale(s, 2, 2);
  for (cairo_surface_t* old : {high_, highMasked_})
    if (old) cairo_surface_destroy(old);
  for (const Scaled& old : scaled_) cairo_surface_destroy(old.image);
  scaled_.clear();
  high_ = s;
  highMasked_ = nullptr;
  return true;
}

bool CBitmap::hasHighDensity() const { return high_ != nullptr; }

cairo_surface_t* CBitmap::source(double scale, bool transparent) {
  if (!surface_) return nullptr;
  if (transparent && !masked_) masked_ = maskedOf(surface_);
  if (transparent && high_ && !highMasked_) highMasked_ = maskedOf(high_);
  cairo_surface_t* best = high_ && scale > 1 ? (transparent ? highMasked_ : high_) : (transparent ? masked_ : surface_);
  const double bestScale = high_ && scale > 1 ? 2.0 : 1.0;
  if (!best || scale == bestScale) return best;
  for (const Scaled& s : scaled_)
    if (s.scale == scale && s.transparent == transparent) return s.image;
  // Scaled once, smoothly, from the sharpest image there is; the edges are
  // padded so that they do not fade out.
  const int w = int(std::ceil(width_ * scale)), h = int(std::ceil(height_ * scale));
  cairo_surface_t* image =
      cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return best;
  }
  cairo_t* cr = cairo_create(image);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, best, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_set_device_scale(image, scale, scale);
  scaled_.push_back({scale, transparent, image});
  return image;
}

bool CBitmap::loadFromBmpFile(const std::string& path, std::string* error) {
  BmpImage image;
  if (!readBmpFile(path, image, error)) return false;
  setImage(image);
  return true;
}

void CBitmap::setImage(const BmpImage& image) {
  release();
  cairo_surface_t* s = imageOf(image);
  if (!s) return;
  surface_ = s;
  width_ = image.width;
  height_ = image.height;
}

CColor CBitmap::getPixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kBlackCColor;
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  uint32_t p;
  std::memcpy(&p, data + size_t(y) * cairo_image_surface_get_stride(surface_) + size_t(x) * 4, 4);
  return CColor{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0};
}

void CBitmap::paint(CDrawContext* context, cairo_surface_t*, const CRect& dest, const CPoint& offset,
                    bool transparent) {
  if (!context || dest.isEmpty()) return;
  cairo_surface_t* source = this->source(context->getScale(), transparent);
  if (!source) return;
  cairo_t* cr = context->getCairo();
  const CPoint& o = context->getOffset();
  // Only the image's own pixels are painted, never a repeat or an edge smear.
  CRect area = dest;
  area.bound(CRect(dest.left - offset.x, dest.top - offset.y, dest.left - offset.x + width_,
                   dest.top - offset.y + height_));
  if (area.isEmpty()) return;
  context->touched();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_surface(cr, source, dest.left + o.x - offset.x, dest.top + o.y - offset.y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, area.left + o.x, area.top + o.y, area.width(), area.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
  paint(context, surface_, dest, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
  paint(context, surface_, dest, offset, true);
}

}  // namespace vorna

#endif  // !_WIN32
