// The image every frame, offscreen and bitmap draws into: a Cairo image surface,
// or on Windows a GDI device-independent bitmap selected into a memory DC.
#pragma once

#ifdef _WIN32
namespace vorna {
struct GdiImage;
using KitImage = GdiImage;
}  // namespace vorna
#else
typedef struct _cairo_surface cairo_surface_t;
namespace vorna {
using KitImage = cairo_surface_t;
}  // namespace vorna
#endif
