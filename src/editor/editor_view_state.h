// What the editor keeps of its view in the plug-in chunk: per oscillator page
// the envelope editor's zoom and view start and the curves the page's three
// editors show, and the page on screen.
#pragma once

#include <cstdint>

namespace vorna {

class Program;

class EditorViewState {
 public:
  static constexpr int kPages = 6;
  static constexpr int kSelectors = 3;  // envelope, key-tracking and velocity editors
  static constexpr int kBlockSize = (kPages * (2 + kSelectors) + 1) * 4;
  static constexpr float kMinZoom = 0.01f;
  static constexpr float kMaxZoom = 5.0f;

  EditorViewState() { reset(); }
  // Zoom 1, view start 0, first curves, bank page.
  void reset();

  // Big-endian words, kBlockSize bytes; p moves past them.
  void write(uint8_t*& p) const;
  static void writeDefault(uint8_t*& p);
  // Takes each value that is in range and keeps the old one otherwise. The view
  // start is held to twice the total time of the envelope the page shows, in
  // program.
  void read(const uint8_t*& p, const Program& program);

  // Curves the page's selector s chooses from.
  static int curveCount(int selector);
  // Object index of curve c of selector s on oscillator page o.
  static int curveObject(int page, int selector, int curve);

  bool setZoom(int page, float zoom);
  bool setViewStart(int page, float start, const Program& program);
  bool setSelection(int page, int selector, int32_t curve);
  bool setPage(int32_t page);

  float zoom(int page) const { return zoom_[page]; }
  float viewStart(int page) const { return viewStart_[page]; }
  int32_t selection(int page, int selector) const { return selection_[page][selector]; }
  int32_t page() const { return page_; }

 private:
  float zoom_[kPages];
  float viewStart_[kPages];
  int32_t selection_[kPages][kSelectors];
  int32_t page_;
};

}  // namespace vorna
