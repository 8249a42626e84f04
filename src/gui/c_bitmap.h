// Bitmaps: images drawn by views, shared by reference counting.
#pragma once

#include <string>
#include <vector>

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
  // The same picture drawn at twice the size, for zoomed windows; refused
  // (false, error says why) unless it is exactly twice this bitmap's size.
  // Without one, a zoomed window scales this bitmap smoothly. (Cairo only.)
  bool loadHighDensityFromBmpFile(const std::string& path, std::string* error = nullptr);
  bool setHighDensityImage(const BmpImage& image);
  bool hasHighDensity() const;

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  // Pixel at (x, y); black outside the image.
  CColor getPixel(int x, int y) const;

  // Copies the part of the image that starts at offset into dest (the
  // context's coordinates), dest's size.
  void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());
  // The same, leaving the pixels of the transparent colour, magenta (255, 0, 255), unpainted.
  void drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());

 protected:
  // The size of an image known before it is loaded (a bitmap whose file was checked); drawing waits
  // for the image.
  void setSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

 private:
  void release();
  void paint(CDrawContext* context, KitImage* source, const CRect& dest, const CPoint& offset,
             bool transparent = false);

  // The image to paint from on a context of this scale (window pixels per bitmap pixel).
  KitImage* source(double scale, bool transparent);

  KitImage* surface_ = nullptr;  // opaque image
  KitImage* masked_ = nullptr;   // the same with magenta see-through, made on first use (Cairo only)
#ifndef _WIN32
  KitImage* high_ = nullptr;        // twice the size, device scale 2
  KitImage* highMasked_ = nullptr;  // its see-through form
  // Made on first use for other scales: the best image scaled smoothly.
  struct Scaled {
    double scale;
    bool transparent;
    KitImage* image;
  };
  std::vector<Scaled> scaled_;
#endif
  int width_ = 0;
  int height_ = 0;
};

}  // namespace vorna
