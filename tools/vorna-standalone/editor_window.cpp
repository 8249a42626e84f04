#include "editor_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "icon.h"
#include "plugin_host.h"

namespace vorna {
namespace {

// Xlib's own handler ends the process on any protocol error; a window that
// the editor's connection has already destroyed is no reason to lose the
// user's state.
int tolerateXErrors(Display* display, XErrorEvent* error) {
  char text[160] = {0};
  XGetErrorText(display, error->error_code, text, sizeof text - 1);
  std::fprintf(stderr, "vorna: X11 error ignored: %s (request %d)\n", text, (int)error->request_code);
  return 0;
}

void setIcon(Display* display, Window window) {
  // _NET_WM_ICON: for each size its width, height and pixels, every value a
  // CARDINAL that Xlib takes as a long.
  std::vector<long> data;
  for (int size : {16, 32, 48, 64, 128}) {
    std::vector<uint32_t> pixels = iconPixels(size);
    if (pixels.empty()) continue;
    data.push_back(size);
    data.push_back(size);
    for (uint32_t p : pixels) data.push_back((long)p);
  }
  if (data.empty()) return;
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()), (int)data.size());
}

}  // namespace

EditorWindow::~EditorWindow() { close(); }

bool EditorWindow::open(PluginHost& host, const std::string& title, std::string& why) {
  host_ = &host;
  if (!(host.effect()->flags & vst::effFlagsHasEditor)) {
    why = "the plug-in has no editor";
    return false;
  }
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    const char* name = XDisplayName(nullptr);
    why = std::string("cannot open the display \"") + (name ? name : "") + "\"";
    return false;
  }
  XSetErrorHandler(tolerateXErrors);

  vst::ERect* rect = nullptr;
  host.dispatch(vst::effEditGetRect, 0, 0, &rect);
  int width = rect ? rect->right - rect->left : 0, height = rect ? rect->bottom - rect->top : 0;
  if (width <= 0 || height <= 0) width = 640, height = 480;  // the editor tells its size once it is open

  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, (unsigned)width,
                                (unsigned)height, 0, BlackPixel(display_, screen), BlackPixel(display_, screen));
  XStoreName(display_, window_, title.c_str());
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.c_str()), (int)title.size());
  // The class names the desktop entry's StartupWMClass.
  XClassHint* classHint = XAllocClassHint();
  if (classHint) {
    char name[] = "vorna", cls[] = "Vorna";
    classHint->res_name = name;
    classHint->res_class = cls;
    XSetClassHint(display_, window_, classHint);
    XFree(classHint);
  }
  const long pid = (long)getpid();
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  setIcon(display_, window_);
  deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display_, window_, &deleteWindow_, 1);
  setFixedSize(width, height);
  XSelectInput(display_, window_, StructureNotifyMask);
  XMapWindow(display_, window_);
  XSync(display_, False);

  if (!host.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>((uintptr_t)window_))) {
    why = "the plug-in's editor did not open";
    XDestroyWindow(display_, window_);
    window_ = 0;
    XCloseDisplay(display_);
    display_ = nullptr;
    return false;
  }
  editorOpen_ = true;
  // Editors may know their size only once they are open.
  rect = nullptr;
  host.dispatch(vst::effEditGetRect, 0, 0, &rect);
  if (rect && rect->right - rect->left > 0 && rect->bottom - rect->top > 0 &&
      (rect->right - rect->left != width || rect->bottom - rect->top != height))
    resize(rect->right - rect->left, rect->bottom - rect->top);
  XFlush(display_);
  return true;
}

void EditorWindow::setFixedSize(int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = width;
  hints->min_height = hints->max_height = height;
  XSetWMNormalHints(display_, window_, hints);
  XFree(hints);
}

bool EditorWindow::resize(int width, int height) {
  if (!display_ || !window_ || width <= 0 || height <= 0) return false;
  setFixedSize(width, height);
  XResizeWindow(display_, window_, (unsigned)width, (unsigned)height);
  XFlush(display_);
  return true;
}

int EditorWindow::fd() const { return display_ ? ConnectionNumber(display_) : -1; }

bool EditorWindow::pump() {
  if (!display_) return false;
  while (XPending(display_)) {
    XEvent e;
    XNextEvent(display_, &e);
    if (e.type == ClientMessage && (Atom)e.xclient.data.l[0] == deleteWindow_) closed_ = true;
    if (e.type == DestroyNotify && e.xdestroywindow.window == window_) closed_ = true;
  }
  if (closed_) return false;
  if (editorOpen_) host_->dispatch(vst::effEditIdle);
  return true;
}

void EditorWindow::close() {
  if (editorOpen_) {
    host_->dispatch(vst::effEditClose);
    editorOpen_ = false;
  }
  if (display_) {
    if (window_) XDestroyWindow(display_, window_);
    window_ = 0;
    XSync(display_, False);
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

}  // namespace vorna
