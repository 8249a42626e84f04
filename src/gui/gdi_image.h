// The kit's image on Windows: a 32-bit top-down device-independent bitmap
// (pixels 0x00RRGGBB, as the Cairo images elsewhere) selected into a memory DC.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <cstdint>

#include "gui/gui_types.h"

namespace vorna {

struct GdiImage {
  // Null when the size is not positive or the system has no room for it.
  static GdiImage* create(int width, int height);
  ~GdiImage();
  GdiImage(const GdiImage&) = delete;
  GdiImage& operator=(const GdiImage&) = delete;

  uint32_t* row(int y) { return bits + size_t(y) * width; }
  // The pixel at (x, y), which must lie inside; GDI drawing is flushed first.
  CColor pixel(int x, int y) const;

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;  // the DC's bitmap before ours
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;

 private:
  GdiImage() = default;
};

}  // namespace vorna

#endif  // _WIN32
