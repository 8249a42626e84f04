// Drawing contexts: all drawing of the kit and its controls goes through these,
// onto the kit's images (the frame's backing image or an offscreen): Cairo
// image surfaces, or on Windows GDI device-independent bitmaps.
#pragma once

#include "gui/gui_types.h"
#include "gui/kit_image.h"

#ifndef _WIN32
typedef struct _cairo cairo_t;
#endif

namespace vorna {

class CFrame;

// Pixel rules: a line or outline covers the pixels of both its end points (an
// outline rectangle covers columns left to right and rows top to bottom, both
// included); a filled rectangle covers left to right - 1 and top to bottom - 1.
// Drawing is not antialiased unless the draw mode is kAntialias; text always is.
class CDrawContext {
 public:
  // Draws onto surface; frame answers the mouse and may be null.
  CDrawContext(CFrame* frame, KitImage* surface);
  virtual ~CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  // Everything drawn is moved by the offset, the origin in the surface of the
  // coordinates the caller uses; mouse locations are answered in the same ones.
  void setOffset(const CPoint& offset) { offset_ = offset; }
  const CPoint& getOffset() const { return offset_; }
  // Limits drawing to a rectangle in the caller's coordinates.
  void setClipRect(const CRect& clip);
  void resetClipRect();
  // The same in surface coordinates, bounded by the surface.
  void setSurfaceClipRect(const CRect& clip);
  const CRect& getClipRect() const { return clipInSurface_; }  // in surface coordinates

  // Lines with the frame colour, line width, line style and draw mode.
  void moveTo(const CPoint& point);
  void lineTo(const CPoint& point);
  void drawLine(const CPoint& from, const CPoint& to);
  void polyLine(const CPoint* points, int count);
  // Polygons: outline in the frame colour, fill in the fill colour.
  void drawPolygon(const CPoint* points, int count);
  void fillPolygon(const CPoint* points, int count);
  void drawRect(const CRect& rect);
  void fillRect(const CRect& rect);
  // The ellipse inside rect.
  void drawEllipse(const CRect& rect);
  void fillEllipse(const CRect& rect);
  // Part of the ellipse inside rect, from startAngle to endAngle in degrees,
  // 0 at three o'clock, growing clockwise on screen.
  void drawArc(const CRect& rect, float startAngle, float endAngle);
  void drawPoint(const CPoint& point, const CColor& color);
  CColor getPoint(const CPoint& point) const;

  // Lines are one pixel wide (one unit of the skin at every zoom), drawn over what is there.
  void setLineStyle(CLineStyle style) { lineStyle_ = style; }
  void setFrameColor(const CColor& color) { frameColor_ = color; }
  void setFillColor(const CColor& color) { fillColor_ = color; }
  void setFontColor(const CColor& color) { fontColor_ = color; }

  // A numbered font; size 0 takes its standard size.
  void setFont(CFont font, int size = 0, int style = 0);
  int getFontSize() const { return fontSize_; }
  // Width in pixels of text in the current font.
  int getStringWidth(const char* text);
  // Text in the font colour, vertically centred in rect and aligned as asked;
  // opaque fills rect with the fill colour first. Clipped to rect.
  void drawString(const char* text, const CRect& rect, bool opaque = false,
                  CHoriTxtAlign align = kCenterText);

  // Mouse buttons and modifiers (CButton bits) and position, as the frame has them now.
  long getMouseButtons();
  void getMouseLocation(CPoint& point);

  CFrame* getFrame() const { return frame_; }
  // Surface pixels per unit of the coordinates drawn in (the window's zoom:
  // 1, 1.5 or 2). Coordinates stay those of the skin at every zoom.
  double getScale() const { return scale_; }
  // Tells the frame that its image changed (done by every drawing operation;
  // code that draws through getCairo or the DC calls it itself).
  void touched();
#ifdef _WIN32
  // The memory DC of the image (an HDC), with the context's clip applied.
  void* prepareDC();
#else
  cairo_t* getCairo() const { return cr_; }
#endif

 protected:
#ifdef _WIN32
  void strokePolyline(const CPoint* points, int count, bool closed);
  // Lets go of the image before a derived context deletes it.
  void detach();
#else
  void beginShape();
  void strokeShape();
  void setSourceColor(const CColor& color);
#endif

  CFrame* frame_;
  KitImage* surface_;
  double scale_ = 1.0;
#ifndef _WIN32
  cairo_t* cr_;
#endif
  CPoint offset_;
  CPoint pen_;
  CRect clipInSurface_;
  CLineStyle lineStyle_ = kLineSolid;
  CColor frameColor_ = kBlackCColor;
  CColor fillColor_ = kWhiteCColor;
  CColor fontColor_ = kBlackCColor;
  CFont font_ = kSystemFont;
  int fontSize_ = 12;
  int fontStyle_ = 0;  // bit 0: bold
};

// A context on an image of its own, for drawing out of sight and copying in one piece.
class COffscreenContext : public CDrawContext {
 public:
  COffscreenContext(CFrame* frame, int width, int height, const CColor& background = kBlackCColor);
  ~COffscreenContext() override;

  bool isValid() const;
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  // Copies this image, from srcOffset on, into dest at destRect (dest's coordinates).
  void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset = CPoint());

 private:
  int width_;
  int height_;
};

}  // namespace vorna
