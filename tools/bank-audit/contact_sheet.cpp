// The contact sheet: one spectrogram per program's reference phrase, eight
// across, log frequency 30 Hz to 22 kHz upwards, time across, level in colour
// from -110 dBFS (black) through blue, red and yellow to 0 dBFS (white).
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "bank_audit.h"
#include "common/fft.h"
#include "common/math_constants.h"

namespace vorna::audit {

namespace {

constexpr int kCellW = 300, kCellH = 180, kLabelH = 18, kColumns = 8;

// Splits the 110 dB range into thirds: blue rises in the first, red replaces it in the second,
// green and blue rise together over full red in the third. -55 dB gives x = 0.5, half red and half
// blue, 0xff7f007f. Levels outside the range clamp.
uint32_t colourOf(double db) {
  double x = std::clamp((db + 110.0) / 110.0, 0.0, 1.0);
  double r = std::clamp(3.0 * x - 1.0, 0.0, 1.0), g = std::clamp(3.0 * x - 2.0, 0.0, 1.0);
  double b =
      x < 1.0 / 3.0 ? 3.0 * x : std::clamp(2.0 - 3.0 * x, 0.0, 1.0) + std::clamp(3.0 * x - 2.0, 0.0, 1.0);
  return 0xff000000u | (uint32_t)(r * 255) << 16 | (uint32_t)(g * 255) << 8 |
         (uint32_t)(std::min(b, 1.0) * 255);
}

void drawCell(cairo_surface_t* surface, int x0, int y0, const Figures& f) {
  const size_t n = 2048;
  std::vector<float> mono(f.phrase.frames());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (f.phrase.left[i] + f.phrase.right[i]);
  uint32_t* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  // A sine of amplitude 1 on a bin centre gives a magnitude of half the window's sum, so p * 2 /
  // window below reads 1, which is 0 dB.
  double window = 0.0;
  for (size_t i = 0; i < n; ++i) window += 0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)n);
  for (int column = 0; column < kCellW; ++column) {
    // Spreads the window starts evenly over the take. A take shorter than the window starts at 0
    // in each column and is padded with zeros.
    size_t from = (size_t)((double)column / kCellW * (double)(mono.size() > n ? mono.size() - n : 0));
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
      a[i] = from + i < mono.size()
                 ? (0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)n)) * mono[from + i]
                 : 0.0;
    fft(a);
    for (int row = 0; row < kCellH; ++row) {
      double lo = 30.0 * std::pow(22050.0 / 30.0, (double)row / kCellH),
             hi = 30.0 * std::pow(22050.0 / 30.0, (double)(row + 1) / kCellH);
      const double rate = f.phrase.rate;
      // Low rows are narrower than a bin, so at least one is read: at 44.1 kHz row 0 spans 30 to
      // 31.1 Hz, both edges truncate to bin 1, and k1 becomes 2.
      size_t k0 = (size_t)(lo * n / rate), k1 = std::max(k0 + 1, (size_t)(hi * n / rate));
      double p = 0.0;
      // The strongest bin, not the sum, sets the row, so a lone partial keeps its level however
      // many bins the row covers.
      for (size_t k = k0; k < k1 && k <= n / 2; ++k) p = std::max(p, std::abs(a[k]));
      pixels[(size_t)(y0 + kLabelH + kCellH - 1 - row) * stride + (size_t)(x0 + column)] =
          colourOf(20.0 * std::log10(std::max(p * 2.0 / window, 1e-12)));
    }
  }
}

}  // namespace

bool writeContactSheet(const std::vector<Figures>& bank, const std::string& path) {
  // Rounds up: 64 programs fill 8 rows, 65 need a ninth.
  const int rows = ((int)bank.size() + kColumns - 1) / kColumns;
  const int width = kColumns * (kCellW + 4), height = rows * (kCellH + kLabelH + 4);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_paint(cr);
  // Cairo must finish pending drawing before drawCell writes the pixels directly, and must be told
  // of those writes by the mark_dirty call before the labels are drawn on top.
  cairo_surface_flush(surface);
  for (size_t i = 0; i < bank.size(); ++i)
    drawCell(surface, (int)(i % kColumns) * (kCellW + 4), (int)(i / kColumns) * (kCellH + kLabelH + 4),
             bank[i]);
  cairo_surface_mark_dirty(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12.0);
  for (size_t i = 0; i < bank.size(); ++i) {
    const Figures& f = bank[i];
    int x = (int)(i % kColumns) * (kCellW + 4), y = (int)(i / kColumns) * (kCellH + kLabelH + 4);
    std::string label = std::to_string(f.program) + " " + f.name + (f.failures.empty() ? "" : "  (fails)");
    cairo_set_source_rgb(cr, f.failures.empty() ? 0.9 : 1.0, f.failures.empty() ? 0.9 : 0.45, 0.4);
    cairo_move_to(cr, x + 3, y + kLabelH - 5);
    cairo_show_text(cr, label.c_str());
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace vorna::audit
