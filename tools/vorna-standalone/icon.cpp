#include "icon.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "common/math_constants.h"

namespace vorna {
namespace {

void roundedSquare(cairo_t* cr, double x, double y, double s, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + s - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + s - r, y + s - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + s - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Drawn in a unit square scaled to the surface.
void draw(cairo_t* cr, int size) {
  cairo_scale(cr, size, size);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

  roundedSquare(cr, 0.04, 0.04, 0.92, 0.18);
  cairo_pattern_t* body = cairo_pattern_create_linear(0, 0.04, 0, 0.96);
  cairo_pattern_add_color_stop_rgb(body, 0, 0.200, 0.216, 0.251);
  cairo_pattern_add_color_stop_rgb(body, 1, 0.090, 0.098, 0.114);
  cairo_set_source(cr, body);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(body);
  cairo_set_line_width(cr, 0.02);
  cairo_set_source_rgb(cr, 0.290, 0.314, 0.353);
  cairo_stroke(cr);

  // Six operators on a ring; the full modulation matrix as faint chords.
  double x[6], y[6];
  for (int i = 0; i < 6; ++i) {
    const double a = -kPi / 2 + i * kPi / 3;
    x[i] = 0.5 + 0.29 * std::cos(a);
    y[i] = 0.5 + 0.29 * std::sin(a);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 0.018);
  cairo_set_source_rgba(cr, 0.949, 0.627, 0.196, 0.45);
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j) {
      cairo_move_to(cr, x[i], y[i]);
      cairo_line_to(cr, x[j], y[j]);
    }
  cairo_stroke(cr);
  for (int i = 0; i < 6; ++i) {
    cairo_arc(cr, x[i], y[i], 0.075, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.118, 0.129, 0.149);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.03);
    cairo_set_source_rgb(cr, 0.949, 0.627, 0.196);
    cairo_stroke(cr);
  }
  // A sine through the middle: what they make together.
  cairo_set_line_width(cr, 0.035);
  cairo_set_source_rgb(cr, 1.0, 0.800, 0.420);
  for (int k = 0; k <= 48; ++k) {
    const double t = k / 48.0;
    const double px = 0.30 + 0.40 * t, py = 0.5 - 0.09 * std::sin(2 * kPi * t);
    if (k == 0)
      cairo_move_to(cr, px, py);
    else
      cairo_line_to(cr, px, py);
  }
  cairo_stroke(cr);
}

cairo_surface_t* render(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  draw(cr, size);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

std::vector<uint32_t> iconPixels(int size) {
  std::vector<uint32_t> pixels;
  if (size <= 0) return pixels;
  cairo_surface_t* surface = render(size);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    pixels.reserve((size_t)size * (size_t)size);
    for (int row = 0; row < size; ++row) {
      const uint32_t* line = reinterpret_cast<const uint32_t*>(data + (size_t)row * (size_t)stride);
      for (int col = 0; col < size; ++col) {
        // Cairo keeps premultiplied colour; the window manager wants it straight.
        const uint32_t p = line[col];
        const uint32_t a = p >> 24;
        if (a == 0) {
          pixels.push_back(0);
          continue;
        }
        auto straight = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        pixels.push_back(a << 24 | straight((p >> 16) & 0xff) << 16 | straight((p >> 8) & 0xff) << 8 |
                         straight(p & 0xff));
      }
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

bool writeIconPng(int size, const std::string& path) {
  cairo_surface_t* surface = render(size);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                  cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace vorna
