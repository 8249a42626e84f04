// Bitmaps on Windows: device-independent bitmaps, loaded by the system's
// bitmap loader and drawn with BitBlt and TransparentBlt.
#ifdef _WIN32

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "gui/bmp_reader.h"
#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui/gdi_image.h"

namespace vorna {

CBitmap::CBitmap() = default;

CBitmap::CBitmap(int width, int height) {
  surface_ = GdiImage::create(width, height);  // a new DIB section is all black
  // A failed create leaves the size at 0 × 0, so an unloaded bitmap has no extent to paint or
  // read.
  if (surface_) {
    width_ = width;
    height_ = height;
  }
}

CBitmap::~CBitmap() { release(); }

// Clears image and size together. Deleting a null surface does nothing, so this also serves a
// bitmap that was never loaded.
void CBitmap::release() {
  delete surface_;
  surface_ = nullptr;
  width_ = height_ = 0;
}

bool CBitmap::loadFromBmpFile(const std::string& path, std::string* error) {
  HBITMAP loaded = static_cast<HBITMAP>(
      LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!loaded) {
    if (error)
      *error = "the system cannot load it as a bitmap (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // The new image is built completely before release(), so each early return leaves the current
  // picture untouched.
  BITMAP info{};
  GdiImage* image = nullptr;
  if (GetObjectA(loaded, sizeof info, &info) == sizeof info)
    image = GdiImage::create(info.bmWidth, std::abs(info.bmHeight));
  if (!image) {
    DeleteObject(loaded);
    if (error) *error = "its size cannot be read";
    return false;
  }
  HDC source = CreateCompatibleDC(nullptr);
  // GDI copies only from a bitmap selected into a DC. The previous object goes back before
  // DeleteDC because a bitmap that is still selected cannot be deleted.
  HGDIOBJ previous = SelectObject(source, loaded);
  BitBlt(image->dc, 0, 0, image->width, image->height, source, 0, 0, SRCCOPY);
  // GDI may batch its calls; the flush finishes the copy before the pixel memory is read directly.
  GdiFlush();
  SelectObject(source, previous);
  DeleteDC(source);
  DeleteObject(loaded);
  release();
  surface_ = image;
  width_ = image->width;
  height_ = image->height;
  return true;
}

// Unlike loading from a file, this drops the old picture first, so a rejected image leaves the
// bitmap empty.
void CBitmap::setImage(const BmpImage& image) {
  release();
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height)
    return;
  GdiImage* copy = GdiImage::create(image.width, image.height);
  if (!copy) return;
  // Pending GDI work has to end before the CPU writes into the section's memory.
  GdiFlush();
  // Source rows are packed, 4 bytes a pixel; the destination address is asked for row by row.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(copy->row(y), &image.pixels[size_t(y) * image.width], size_t(image.width) * 4);
  surface_ = copy;
  width_ = image.width;
  height_ = image.height;
}

CColor CBitmap::getPixel(int x, int y) const {
  // setSize can give a size without an image, so the surface is tested as well as the bounds.
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kBlackCColor;
  return surface_->pixel(x, y);
}

void CBitmap::paint(CDrawContext* context, KitImage* source, const CRect& dest, const CPoint& offset,
                    bool transparent) {
  if (!context || !source || dest.isEmpty()) return;
  // Only the image's own pixels are painted, never a repeat or an edge smear.
  CRect area = dest;
  // The image's rectangle in dest's coordinates. With dest (10, 10, 60, 40), offset (0, 20) and a
  // 50 × 40 image it is (10, -10, 60, 30), which leaves (10, 10, 60, 30) to paint.
  area.bound(CRect(dest.left - offset.x, dest.top - offset.y, dest.left - offset.x + width_,
                   dest.top - offset.y + height_));
  if (area.isEmpty()) return;
  HDC dc = static_cast<HDC>(context->prepareDC());
  if (!dc) return;
  context->touched();
  const CPoint& o = context->getOffset();
  // Where the clipped area starts in the image: (0, 20) in the example above.
  const int sx = area.left - dest.left + offset.x, sy = area.top - dest.top + offset.y;
  if (transparent) {
    TransparentBlt(dc, area.left + o.x, area.top + o.y, area.width(), area.height(), source->dc, sx, sy,
                   area.width(), area.height(), RGB(255, 0, 255));
  } else {
    BitBlt(dc, area.left + o.x, area.top + o.y, area.width(), area.height(), source->dc, sx, sy, SRCCOPY);
  }
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
  paint(context, surface_, dest, offset, false);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
  paint(context, surface_, dest, offset, true);
}

// The GDI backend draws at 100 % only: no high-density images.
bool CBitmap::loadHighDensityFromBmpFile(const std::string&, std::string* error) {
  if (error) *error = "not used on this platform";
  return false;
}
bool CBitmap::setHighDensityImage(const BmpImage&) { return false; }
bool CBitmap::hasHighDensity() const { return false; }

}  // namespace vorna

#endif  // _WIN32
