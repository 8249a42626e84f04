// Bitmaps: images drawn by views, shared by reference counting.
#pragma once

#include <string>

#include "gui/c_base_object.h"
#include "gui/gui_types.h"
#include "gui/kit_image.h"

namespace vorna {

class CDrawContext;
struct BmpImage;

class CBitmap : public CBaseObject {
 public:
  // An empty bitmap (not loaded) until an image is set or loaded.
  CBitmap();
  // A bitmap of the given size, all black.
  CBitmap(int width, int height);
  ~CBitmap() override;

  // Loads a Windows bitmap file (on Windows with the system's loader, as a
  // device-independent bitmap); on failure the bitmap stays as it was and
  // error (when given) says why.
  bool loadFromBmpFile(const std::string& path, std::string* error = nullptr);
  void setImage(const BmpImage& image);
  bool isLoaded() const { return surface_ != nullptr; }

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  // Pixel at (x, y); black outside the image.
  CColor getPixel(int x, int y) const;

  // Copies the part of the image that starts at offset into dest (the
  // context's coordinates), dest's size.
  void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());
  // The same, leaving the pixels of the transparent colour, magenta (255, 0, 255), unpainted.
  void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());

  KitImage* getSurface() const { return surface_; }

 private:
  void release();
  void paint(CDrawContext* context, KitImage* source, const CRect& dest, const CPoint& offset,
             bool transparent = false);

  KitImage* surface_ = nullptr;  // opaque image
  KitImage* masked_ = nullptr;   // the same with magenta see-through, made on first use (Cairo only)
  int width_ = 0;
  int height_ = 0;
};

}  // namespace vorna
