// Cairo and X11 only (Windows: c_bitmap_gdi.cpp).
#ifndef _WIN32

#include "gui/c_bitmap.h"

#include <cairo.h>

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

void CBitmap::release() {
  if (surface_) cairo_surface_destroy(surface_);
  if (masked_) cairo_surface_destroy(masked_);
  surface_ = masked_ = nullptr;
  width_ = height_ = 0;
}

bool CBitmap::loadFromBmpFile(const std::string& path, std::string* error) {
  BmpImage image;
  if (!readBmpFile(path, image, error)) return false;
  setImage(image);
  return true;
}

void CBitmap::setImage(const BmpImage& image) {
  release();
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height)
    return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(data + size_t(y) * stride, &image.pixels[size_t(y) * image.width], size_t(image.width) * 4);
  cairo_surface_mark_dirty(s);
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

void CBitmap::paint(CDrawContext* context, cairo_surface_t* source, const CRect& dest, const CPoint& offset,
                    bool) {
  if (!context || !source || dest.isEmpty()) return;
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
  if (!surface_) return;
  if (!masked_) {
    cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    if (cairo_surface_status(m) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(m);
      return;
    }
    cairo_surface_flush(m);
    const unsigned char* src = cairo_image_surface_get_data(surface_);
    unsigned char* dst = cairo_image_surface_get_data(m);
    const int srcStride = cairo_image_surface_get_stride(surface_),
              dstStride = cairo_image_surface_get_stride(m);
    for (int y = 0; y < height_; ++y) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcStride);
      uint32_t* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
      for (int x = 0; x < width_; ++x) {
        const uint32_t rgb = s[x] & 0xFFFFFFu;
        d[x] = rgb == 0xFF00FFu ? 0u : (0xFF000000u | rgb);
      }
    }
    cairo_surface_mark_dirty(m);
    masked_ = m;
  }
  paint(context, masked_, dest, offset);
}

}  // namespace vorna

#endif  // !_WIN32
