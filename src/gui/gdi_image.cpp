#ifdef _WIN32

#include "gui/gdi_image.h"

namespace vorna {

GdiImage* GdiImage::create(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bitmap);
    return nullptr;
  }
  auto* image = new GdiImage();
  image->dc = dc;
  image->bitmap = bitmap;
  image->previous = SelectObject(dc, bitmap);
  image->bits = static_cast<uint32_t*>(bits);
  image->width = width;
  image->height = height;
  return image;
}

GdiImage::~GdiImage() {
  if (dc) {
    SelectObject(dc, previous);
    DeleteDC(dc);
  }
  if (bitmap) DeleteObject(bitmap);
}

CColor GdiImage::pixel(int x, int y) const {
  GdiFlush();
  const uint32_t p = bits[size_t(y) * width + x];
  return CColor{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0};
}

}  // namespace vorna

#endif  // _WIN32
