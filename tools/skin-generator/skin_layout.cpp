// The backgrounds of the window and its pages: sections, plot areas, the grounds
// of the text fields and the captions, where the editor puts its controls.
#include <cmath>
#include <cstdio>

#include "skin_draw.h"

namespace skingen {

// Replaces the context's current source and leaves it set, so each helper sets its own colour
// before it paints and counts on nothing from the one before.
void setColor(cairo_t* cr, const Rgb& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Only builds the path; the caller fills or strokes it. Each cairo_arc first draws a line from the
// current point to its own start, so four quarter arcs taken clockwise from the top right also
// give the straight edges. r may be at most half of w and of h, or the arcs overlap.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Text drawn earlier leaves a current point behind. Without a new sub-path, a stray line would
  // run from there to the first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// Measures the string by its advance width to find the left edge: a word 30 wide with align 2 at x
// = 436 starts at 406. Face and size must be set before the measuring, as the extents depend on
// both.
void text(cairo_t* cr, double x, double y, const char* s, double size, const Rgb& c, int align, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  double left = x;
  if (align == 1) left = x - e.x_advance / 2;
  if (align == 2) left = x - e.x_advance;
  setColor(cr, c);
  // A whole-pixel start keeps centred and right-aligned words from beginning between two pixels. y
  // is passed on unrounded.
  cairo_move_to(cr, std::round(left), y);
  cairo_show_text(cr, s);
}

void section(cairo_t* cr, double x, double y, double w, double h, const char* title) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  // A line one pixel wide is centred on its path, so the half-pixel inset puts it on whole pixels
  // inside the rectangle. At x = 4, w = 428 the path runs from 4.5 to 431.5 and the border covers
  // pixels 4 and 431.
  roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.180, 0.196, 0.227);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.149, 0.161, 0.188);
  cairo_set_source(cr, g);
  // Keeps the path, as the border below strokes the same outline.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  setColor(cr, palette::kEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (title) {
    text(cr, x + 8, y + 11, title, 8.5, palette::kAccent, 0, true);
  }
}

// Paints from the outside in: a dark rim one pixel beyond the rectangle, a lighter line over the
// rim's bottom row, then the plot. The rim lies outside the control, so neighbours need room for
// it: 558 × 173 at (6, 28) paints from 5 to 565 across and 27 to 202 down.
void screen(cairo_t* cr, double x, double y, double w, double h) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  setColor(cr, palette::kEdgeDark);
  cairo_rectangle(cr, x - 1, y - 1, w + 2, h + 2);
  cairo_fill(cr);
  setColor(cr, palette::kEdge, 0.6);
  cairo_rectangle(cr, x - 1, y + h, w + 2, 1);
  cairo_fill(cr);
  setColor(cr, palette::kScreen);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  // Hard edges are wanted for the rectangles only; rounded sections and menu arrows drawn later
  // need smoothing again. This sets the default, whatever mode the caller had.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// Paints two pixels past the rectangle on each side: one of field colour, then one of dark rim. A
// 15 × 8 field therefore covers 19 × 12, and fields set closer than that overpaint each other.
void field(cairo_t* cr, double x, double y, double w, double h) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  setColor(cr, palette::kEdgeDark);
  cairo_rectangle(cr, x - 2, y - 2, w + 4, h + 4);
  cairo_fill(cr);
  setColor(cr, palette::kField);
  cairo_rectangle(cr, x - 1, y - 1, w + 2, h + 2);
  cairo_fill(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void readoutWell(cairo_t* cr, double x, double y, int chars) {
  // A character takes its glyph width plus one pixel, so the default 16 give 16 × 8 = 128, the
  // width of a slider. With its rim the ground covers y - 15 to y - 3, leaving three pixels clear
  // above the slider.
  field(cr, x + 2, y - 13, chars * (kGlyphWidth + 1), kGlyphHeight);
}

void buttonLabel(cairo_t* cr, double x, double y, const char* s) {
  text(cr, x + kButtonSize + 5, y + 9.5, s, 8, palette::kText);
}

namespace {

// White grain shows on rows 0, 6, 12 and so on; the rows visited between them get alpha 0 and keep
// the panel colour. It paints the whole surface, so it has to come first on a page.
void fillBody(cairo_t* cr, int w, int h) {
  setColor(cr, palette::kPanel);
  cairo_paint(cr);
  // A faint brushed grain keeps the large areas from looking flat.
  for (int y = 0; y < h; y += 2) {
    setColor(cr, {1, 1, 1}, (y / 2) % 3 == 0 ? 0.012 : 0.0);
    cairo_rectangle(cr, 0, y, w, 1);
    cairo_fill(cr);
  }
}

// The ground of a field in a tight column: its own rectangle only.
void plainField(cairo_t* cr, double x, double y, double w, double h) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  setColor(cr, palette::kField);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// A matrix cell: 24 × 8 on the field colour with a fine rim.
void cell(cairo_t* cr, double x, double y) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  setColor(cr, palette::kEdgeDark);
  cairo_rectangle(cr, x - 1, y - 1, 26, 10);
  cairo_fill(cr);
  setColor(cr, palette::kField);
  cairo_rectangle(cr, x, y, 24, 8);
  cairo_fill(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// A slider with its read-out above it.
void slider(cairo_t* cr, double x, double y) { readoutWell(cr, x, y); }

// A menu field (the effect, wave and filter-mode choosers).
void menuField(cairo_t* cr, double x, double y, double w, double h) {
  field(cr, x, y, w, h);
  setColor(cr, palette::kAccentDim);
  const double cx = x + w - 6, cy = y + h / 2.0;
  cairo_move_to(cr, cx - 3, cy - 1.5);
  cairo_line_to(cr, cx + 3, cy - 1.5);
  cairo_line_to(cr, cx, cy + 2);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Graph plots of the oscillator and filter pages.
void curveEditors(cairo_t* cr) {
  section(cr, 0, 205, 458, 173, nullptr);
  text(cr, 10, 220, "KEY TRACKING", 8.5, palette::kAccent, 0, true);
  text(cr, 324, 220, "VELOCITY / PRESSURE", 8.5, palette::kAccent, 0, true);
  screen(cr, 6, 227, 310, 135);
  screen(cr, 320, 227, 135, 135);
}

}  // namespace

void drawWindow(cairo_t* cr, int w, int h) {
  fillBody(cr, w, h);
  // Header strip behind the page buttons, and the logo.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 22);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.09, 0.10, 0.115);
  // The gradient ends on the same colour as kPanel, so the strip runs into the body without a
  // seam. Change the two together.
  cairo_pattern_add_color_stop_rgb(g, 1, 0.118, 0.129, 0.149);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, 0, 0, w, 22);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  text(cr, w - 10, 17, "VORNA", 14, palette::kAccent, 2, true);
  // The page area.
  setColor(cr, palette::kEdgeDark);
  // One pixel larger than a page on each side, which leaves a dark frame around a page placed at
  // (12, 22).
  cairo_rectangle(cr, 11, 21, kPageWidth + 2, kPageHeight + 2);
  cairo_fill(cr);

  // The frame of the page area ends at 22 + 378 + 1 = 401, so the lower sections start two pixels
  // below it. Their heights come from h and keep a margin of six at the bottom.
  const double top = 403;
  // Master: level, vibrato, voices, bend range.
  section(cr, 6, top, 152, h - top - 6, nullptr);
  slider(cr, 17, 420);
  slider(cr, 17, 464);
  text(cr, 14, 517, "VOICES", 8, palette::kText);
  field(cr, 46, 510, 15, 8);
  text(cr, 70, 517, "BEND", 8, palette::kText);
  field(cr, 102, 510, 15, 8);
  text(cr, 129, 517, "ST", 8, palette::kTextDim);
  text(cr, 14, 545, "KESTRUM", 8.5, palette::kTextDim, 0, true);

  // Modulation matrix and AM units.
  section(cr, 162, top, 302, h - top - 6, nullptr);
  static const char* const kRows[] = {"OSC 1", "OSC 2", "OSC 3", "OSC 4", "OSC 5", "OSC 6",
                                      "AM 1",  "AM 2",  "OUT 1", "OUT 2", "RAW"};
  for (int k = 0; k < 6; ++k) {
    char head[8];
    std::snprintf(head, sizeof head, "%d", k + 1);
    // Adding 12, half a cell's width, centres the number: for k = 2 the cell starts at 272 and the
    // head stands at 284. The AM columns at 400 and 432 carry on the same step of 32.
    text(cr, 208 + 32 * k + 12, top + 13, head, 8.5, palette::kAccent, 1, true);
  }
  text(cr, 166, top + 13, "FM / OUT", 8, palette::kAccent, 0, true);
  text(cr, 412, top + 13, "AM1", 8, palette::kAccent, 1, true);
  text(cr, 444, top + 13, "AM2", 8, palette::kAccent, 1, true);
  // The bound has to match the number of entries in kRows.
  for (int r = 0; r < 11; ++r) {
    const double y = 421 + 11 * r;
    // The stripe is as high as the row step and goes down before the label and cells, which lie on
    // top of it.
    if (r % 2 == 0) {
      setColor(cr, {1, 1, 1}, 0.025);
      cairo_rectangle(cr, 164, y - 1.5, 298, 11);
      cairo_fill(cr);
    }
    text(cr, 202, y + 7.5, kRows[r], 7.5, r >= 8 ? palette::kAccentDim : palette::kText, 2);
    for (int k = 0; k < 6; ++k) cell(cr, 208 + 32 * k, y);
    cell(cr, 400, y);
    cell(cr, 432, y);
  }
  // Divider between the FM rows and the outputs.
  setColor(cr, palette::kEdge);
  // Falls on y = 507, the one free pixel row: the rims of row 7 end there and those of row 8 begin
  // at 508.
  cairo_rectangle(cr, 166, 421 + 11 * 8 - 2, 292, 1);
  cairo_fill(cr);

  // User controls and MIDI.
  section(cr, 468, top, w - 468 - 6, h - top - 6, nullptr);
  for (int x : {476, 630})
    for (int y : {420, 459, 498}) slider(cr, x, y);
  buttonLabel(cr, 473, 528, "MIDI LEARN");
  buttonLabel(cr, 473, 542, "ASSIGN USER");
  buttonLabel(cr, 585, 528, "MIDI OUT");
  buttonLabel(cr, 585, 542, "GLIDE");
  buttonLabel(cr, 685, 528, "MPE");
  field(cr, 685, 541, 88, 13);
}

void drawBankPage(cairo_t* cr, int w, int h) {
  fillBody(cr, w, h);
  // Room for 24 characters plus six pixels: 8 × 24 + 6 = 198. The left column thus ends at 210,
  // clear of the right one's group marks at 221.
  const int entryWidth = (kGlyphWidth + 1) * 24 + 6, entryHeight = kGlyphHeight + 2;
  section(cr, 4, 2, 428, 370, nullptr);
  for (int column = 0; column < 2; ++column)
    for (int i = 0; i < 32; ++i) {
      const double x = column ? 224 : 12, y = 10 + 11 * i;
      plainField(cr, x, y, entryWidth, entryHeight);
      // Marks the start of each group of eight with a bar, one pixel clear of the field.
      if (i % 8 == 0) {
        setColor(cr, palette::kAccentDim);
        cairo_rectangle(cr, x - 3, y, 2, entryHeight);
        cairo_fill(cr);
      }
    }
  section(cr, 436, 2, w - 440, 370, nullptr);
  const double x = 445;
  text(cr, x, 24, "BANK FILE", 8.5, palette::kAccent, 0, true);
  field(cr, x, 30, 256, 11);
  text(cr, x, 89, "AUTHOR", 8.5, palette::kAccent, 0, true);
  field(cr, x, 95, 256, 11);
  text(cr, x, 154, "COMMENTS", 8.5, palette::kAccent, 0, true);
  field(cr, x, 160, 256, 43);
  text(cr, x, 247, "TUNING  (CLICK FOR A .TUN, .SCL OR .KBM FILE)", 8.5, palette::kAccent, 0, true);
  field(cr, x, 253, 256, 11);
  text(cr, x, 294, "FILES", 8.5, palette::kAccent, 0, true);
  buttonLabel(cr, 441, 302, "LOAD BANK");
  buttonLabel(cr, 441, 316, "SAVE BANK");
  buttonLabel(cr, 566, 302, "LOAD PATCH");
  buttonLabel(cr, 566, 316, "SAVE PATCH");
  text(cr, x, 348, "VORNA", 18, palette::kAccent, 0, true);
  text(cr, x + 74, 348, "six-operator PM synthesizer", 8.5, palette::kTextDim);
  text(cr, 726, 363, "v", 8, palette::kTextDim, 2);
}

void drawOscPage(cairo_t* cr, int w, int h) {
  fillBody(cr, w, h);
  section(cr, 0, 2, 568, 203, nullptr);
  text(cr, 122, 14, "ENVELOPES", 8.5, palette::kAccent, 0, true);
  text(cr, 190, 14, "drag points; right click: menu, add or remove", 7.5, palette::kTextDim);
  screen(cr, 6, 28, 558, 173);
  section(cr, 568, 2, 186, 203, nullptr);
  buttonLabel(cr, 572, 15, "WAVESHAPER");
  screen(cr, 572, 28, 172, 172);
  curveEditors(cr);
  section(cr, 458, 205, 302, 173, nullptr);
  text(cr, 466, 220, "WAVE", 8.5, palette::kAccent, 0, true);
  // Has to come before the plot: the field's lower surround reaches y = 244, while the plot's rim
  // starts at 241 and covers it.
  menuField(cr, 465, 229, 130, kSliderHeight + 4);
  screen(cr, 464, 242, 130, 41);
  text(cr, 552, 222, "LFO", 7.5, palette::kText, 2);
  text(cr, 571, 222, "PITCH", 7.5, palette::kTextDim);
  slider(cr, 464, 309);
  slider(cr, 464, 348);
  // Steps of 39 bring the last two level with the pair on the left at 309 and 348.
  for (int y : {231, 270, 309, 348}) slider(cr, 616, y);
  text(cr, 464, 291, "right click coarse: fixed pitch", 7, palette::kTextDim);
}

void drawFilterPage(cairo_t* cr, int w, int h) {
  fillBody(cr, w, h);
  section(cr, 0, 2, 754, 203, nullptr);
  text(cr, 122, 14, "FILTER ENVELOPE", 8.5, palette::kAccent, 0, true);
  screen(cr, 6, 28, 740, 173);
  curveEditors(cr);
  section(cr, 458, 205, 302, 173, nullptr);
  text(cr, 466, 220, "MODE", 8.5, palette::kAccent, 0, true);
  menuField(cr, 465, 229, 190, kSliderHeight + 4);
  for (int y : {270, 309, 348}) slider(cr, 464, y);
}

void drawSequencerPage(cairo_t* cr, int w, int h) {
  fillBody(cr, w, h);
  section(cr, 4, 2, 580, 370, nullptr);
  text(cr, 33, 24, "NOTE", 8, palette::kAccent, 0, true);
  text(cr, 220, 24, "VELOCITY", 8, palette::kAccent, 0, true);
  text(cr, 407, 24, "LENGTH", 8, palette::kAccent, 0, true);
  for (int i = 0; i < 16; ++i) {
    const double y = 33 + 19 * i;
    if (i % 2 == 0) {
      setColor(cr, {1, 1, 1}, 0.03);
      // The stripe is 19 high like the row step, so striped and plain rows meet without a gap. The
      // group bar is drawn after it to stay visible.
      cairo_rectangle(cr, 8, y - 3, 572, 19);
      cairo_fill(cr);
    }
    if (i % 4 == 0) {
      setColor(cr, palette::kAccentDim);
      cairo_rectangle(cr, 8, y - 3, 2, 19);
      cairo_fill(cr);
    }
    for (int x : {168, 355, 542}) field(cr, x, 35 + 19 * i, 3 * (kGlyphWidth + 1), kGlyphHeight);
  }
  buttonLabel(cr, 14, 338, "RANDOM ORDER");
  text(cr, 120, 347, "click a step light to set the pattern length", 7.5, palette::kTextDim);
  section(cr, 588, 2, 168, 80, nullptr);
  text(cr, 596, 24, "SPEED", 8, palette::kAccent, 0, true);
  field(cr, 596, 35, 128, kGlyphHeight);
}

void drawEffectsPage(cairo_t* cr, int w, int h) {
  fillBody(cr, w, h);
  for (int slot = 0; slot < 2; ++slot) {
    const double x = slot ? 207 : 16;
    section(cr, x, 14, 185, 330, slot ? "EFFECT 2" : "EFFECT 1");
    menuField(cr, x + 10, 45, kSliderWidth + 40, kSliderHeight + 4);
    for (int j = 0; j < 6; ++j) slider(cr, x + 9, 86 + 39 * j);
    // One more step of 39 after the last slider of the loop, 86 + 39 × 5 = 281.
    slider(cr, x + 9, 320);
  }
  section(cr, 396, 14, 140, 80, "ROUTING");
  buttonLabel(cr, 400, 30, "BYPASS");
  buttonLabel(cr, 400, 51, "SERIAL");
  buttonLabel(cr, 400, 72, "SWAP 1 / 2");
  text(cr, 404, 120, "serial: 1 into 2", 7.5, palette::kTextDim);
  text(cr, 404, 132, "parallel: 1 and 2 side by side", 7.5, palette::kTextDim);
}

void drawPitchPopup(cairo_t* cr, int w, int h) {
  // Floods the popup with the border colour; the panel then covers all but the outermost pixel,
  // which remains as a frame.
  setColor(cr, palette::kAccentDim);
  cairo_paint(cr);
  setColor(cr, palette::kPanel);
  cairo_rectangle(cr, 1, 1, w - 2, h - 2);
  cairo_fill(cr);
  text(cr, 8, 14, "OSCILLATOR PITCH", 8.5, palette::kAccent, 0, true);
  buttonLabel(cr, 15, 35, "RATIO");
  buttonLabel(cr, 102, 35, "FIXED HZ");
  field(cr, 19, 50, 7 * kGlyphWidth + 7, 8);
  field(cr, 107, 50, 7 * kGlyphWidth + 7, 8);
  // Right-aligned to end two pixels before the button at x = 42, the reverse of buttonLabel.
  text(cr, 40, 85, "OK", 8, palette::kText, 2);
  buttonLabel(cr, 42, 76, "");
  text(cr, 105, 85, "UNDO", 8, palette::kText);
}

void drawAdditivePopup(cairo_t* cr, int w, int h) {
  setColor(cr, palette::kAccentDim);
  cairo_paint(cr);
  setColor(cr, palette::kPanel);
  cairo_rectangle(cr, 1, 1, w - 2, h - 2);
  cairo_fill(cr);
  text(cr, 10, 18, "ADDITIVE WAVE", 10, palette::kAccent, 0, true);
  // The captions are centred on the columns below: 27 + 26 / 2 = 40, and likewise 72 and 104. Move
  // them together.
  text(cr, 40, 44, "HARM", 7.5, palette::kText, 1);
  text(cr, 72, 44, "AMP", 7.5, palette::kText, 1);
  text(cr, 104, 44, "PHASE", 7.5, palette::kText, 1);
  for (int i = 0; i < 16; ++i) {
    // Enough for two digits and the terminator; the highest number is 16.
    char n[4];
    std::snprintf(n, sizeof n, "%d", i + 1);
    text(cr, 22, 50 + 11 * i + 8, n, 7, palette::kTextDim, 2);
    for (int x : {27, 59, 91}) plainField(cr, x, 50 + 11 * i, 26, 10);
  }
  screen(cr, 126, 52, 340, 170);
  buttonLabel(cr, 30, 258, "LOAD");
  buttonLabel(cr, 100, 258, "SAVE");
  buttonLabel(cr, 440, 258, "");
  text(cr, 436, 267, "CLOSE", 8, palette::kText, 2);
}

}  // namespace skingen
