// Drawing helpers and the palette shared by the skin generator's parts.
#pragma once

#include <cairo.h>

#include <string>

namespace skingen {

struct Rgb {
  double r, g, b;
};

// One palette for the whole panel.
namespace palette {
inline constexpr Rgb kPanel{0.118, 0.129, 0.149};       // window body
inline constexpr Rgb kPanelLight{0.165, 0.180, 0.208};  // sections
inline constexpr Rgb kEdge{0.290, 0.314, 0.353};        // section borders
inline constexpr Rgb kEdgeDark{0.055, 0.063, 0.075};
inline constexpr Rgb kScreen{0.043, 0.055, 0.063};  // graph plots
inline constexpr Rgb kField{0.063, 0.071, 0.082};   // behind bitmap-font text (the glyphs' own ground)
inline constexpr Rgb kAccent{0.949, 0.627, 0.196};  // amber
inline constexpr Rgb kAccentDim{0.541, 0.380, 0.169};
inline constexpr Rgb kText{0.800, 0.820, 0.850};
inline constexpr Rgb kTextDim{0.510, 0.537, 0.580};
inline constexpr Rgb kGlyph{1.000, 0.800, 0.420};  // bitmap font
inline constexpr Rgb kGlyphDim{0.400, 0.420, 0.450};
}  // namespace palette

void setColor(cairo_t* cr, const Rgb& c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A raised section with a title in its top edge (no title: a plain section).
void section(cairo_t* cr, double x, double y, double w, double h, const char* title = nullptr);
// A sunken plot area for a graph control (the control's own rectangle).
void screen(cairo_t* cr, double x, double y, double w, double h);
// The dark ground of a bitmap-font field, exactly the control's rectangle.
void field(cairo_t* cr, double x, double y, double w, double h);
// A slider's read-out ground, 13 pixels above and 2 to the right of the slider at (x, y).
void readoutWell(cairo_t* cr, double x, double y, int chars = 16);
// Text in DejaVu Sans; align 0 left, 1 centre, 2 right of x; y is the baseline.
void text(cairo_t* cr, double x, double y, const char* s, double size, const Rgb& c, int align = 0,
          bool bold = false);
// A small caption beside a button at (x, y) (the button is 12 × 12).
void buttonLabel(cairo_t* cr, double x, double y, const char* s);

// Page backgrounds; each draws onto a surface of its own size.
void drawWindow(cairo_t* cr, int w, int h);
void drawBankPage(cairo_t* cr, int w, int h);
void drawOscPage(cairo_t* cr, int w, int h);
void drawFilterPage(cairo_t* cr, int w, int h);
void drawSequencerPage(cairo_t* cr, int w, int h);
void drawEffectsPage(cairo_t* cr, int w, int h);
void drawPitchPopup(cairo_t* cr, int w, int h);
void drawAdditivePopup(cairo_t* cr, int w, int h);

// Sizes the layouts rely on.
inline constexpr int kGlyphWidth = 7;
inline constexpr int kGlyphHeight = 8;
inline constexpr int kSliderWidth = 128;
inline constexpr int kSliderHeight = 9;
inline constexpr int kButtonSize = 12;
inline constexpr int kPageWidth = 760;
inline constexpr int kPageHeight = 378;
inline constexpr int kWindowWidth = 784;
inline constexpr int kWindowHeight = 566;

}  // namespace skingen
