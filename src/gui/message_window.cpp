// Cairo and X11 only.
#ifndef _WIN32

#include "gui/message_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdio>
#include <vector>

#include "gui/c_draw_context.h"
#include "gui/x11_errors.h"
#include "platform/error_report.h"

namespace vorna {

namespace {

constexpr int kMargin = 16;
constexpr int kLineHeight = 16;
constexpr int kMaxTextWidth = 520;
constexpr CRect kButton(0, 0, 80, 24);

// Splits at line breaks and wraps long lines at spaces (or anywhere, for a long word).
std::vector<std::string> wrapLines(const std::string& text, CDrawContext& measure) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (measure.getStringWidth(paragraph.c_str()) > kMaxTextWidth && paragraph.size() > 1) {
      size_t cut = paragraph.size() - 1;
      while (cut > 1 && measure.getStringWidth(paragraph.substr(0, cut).c_str()) > kMaxTextWidth) --cut;
      const size_t space = paragraph.rfind(' ', cut);
      if (space != std::string::npos && space > 0) cut = space;
      lines.push_back(paragraph.substr(0, cut));
      paragraph.erase(0, cut);
      if (!paragraph.empty() && paragraph[0] == ' ') paragraph.erase(0, 1);
    }
    lines.push_back(paragraph);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void paint(cairo_surface_t* image, const std::vector<std::string>& lines, const CRect& button, bool pressed) {
  CDrawContext c(nullptr, image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  c.setFillColor(CColor{236, 236, 236, 0});
  c.fillRect(CRect(0, 0, w, h));
  c.setFont(kNormalFont);
  c.setFontColor(kBlackCColor);
  for (size_t i = 0; i < lines.size(); ++i)
    c.drawString(
        lines[i].c_str(),
        CRect(kMargin, kMargin + int(i) * kLineHeight, w - kMargin, kMargin + int(i + 1) * kLineHeight),
        false, kLeftText);
  c.setFillColor(pressed ? CColor{200, 200, 200, 0} : CColor{250, 250, 250, 0});
  c.fillRect(button);
  c.setFrameColor(CColor{96, 96, 96, 0});
  c.drawRect(CRect(button.left, button.top, button.right - 1, button.bottom - 1));
  c.drawString("OK", button, false, kCenterText);
  cairo_surface_flush(image);
}

}  // namespace

bool showMessageWindow(const std::string& caption, const std::string& text) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return false;
  }
  watchX11Errors(display);
  // Measure the text to size the window.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  std::vector<std::string> lines;
  int textWidth = 0;
  {
    CDrawContext measure(nullptr, scratch);
    measure.setFont(kNormalFont);
    lines = wrapLines(text, measure);
    for (const std::string& l : lines) textWidth = std::max(textWidth, measure.getStringWidth(l.c_str()));
  }
  cairo_surface_destroy(scratch);
  const int width = std::max(260, textWidth + 2 * kMargin);
  const int height = kMargin + int(lines.size()) * kLineHeight + kMargin + kButton.height() + kMargin;
  CRect button = kButton;
  button.moveTo((width - kButton.width()) / 2, height - kMargin - kButton.height());

  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Window window = XCreateSimpleWindow(display, root, 0, 0, unsigned(width), unsigned(height), 1,
                                            BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, caption.c_str());
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  const Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(display, window, windowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dialog), 1);
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize | PPosition;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  hints.x = (DisplayWidth(display, screen) - width) / 2;
  hints.y = (DisplayHeight(display, screen) - height) / 2;
  XSetWMNormalHints(display, window, &hints);
  XMoveWindow(display, window, hints.x, hints.y);
  XSelectInput(display, window, ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask);
  XMapRaised(display, window);

  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_t* screenSurface =
      cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), width, height);
  auto show = [&](bool pressed) {
    paint(image, lines, button, pressed);
    cairo_t* cr = cairo_create(screenSurface);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(screenSurface);
    XFlush(display);
  };

  bool pressed = false, done = false;
  while (!done) {
    XEvent e;
    XNextEvent(display, &e);
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) show(pressed);
        break;
      case ButtonPress:
        if (e.xbutton.button == Button1 && button.pointInside(CPoint(e.xbutton.x, e.xbutton.y))) {
          pressed = true;
          show(pressed);
        }
        break;
      case ButtonRelease:
        if (pressed && button.pointInside(CPoint(e.xbutton.x, e.xbutton.y))) done = true;
        if (pressed && !done) show(pressed = false);
        break;
      case KeyPress: {
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space) done = true;
        break;
      }
      case ClientMessage:
        if (Atom(e.xclient.data.l[0]) == deleteWindow) done = true;
        break;
      default: break;
    }
  }
  cairo_surface_destroy(screenSurface);
  cairo_surface_destroy(image);
  XDestroyWindow(display, window);
  XSync(display, False);
  unwatchX11Errors(display);
  XCloseDisplay(display);
  return true;
}

void installMessageWindowReporter() {
  setErrorReporter(
      [](const std::string& text, const std::string& caption) { showMessageWindow(caption, text); });
}

}  // namespace vorna

#endif  // !_WIN32
