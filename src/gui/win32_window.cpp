// The Win32 backend: a child window of the host's window, shown from the
// frame's image. Input the window receives is queued and handed to the frame
// at its next idle; drag loops poll the mouse with GetAsyncKeyState and
// GetCursorPos. Everything runs on the host's user-interface thread.
#ifdef _WIN32

#include <windows.h>
#include <windowsx.h>

#include <chrono>
#include <deque>
#include <thread>

#include "gui/c_frame.h"
#include "gui/gdi_image.h"
#include "gui/platform_window.h"

namespace vorna {

namespace {

constexpr const char* kClassName = "VornaFrameWindow";
int classUsers = 0;  // windows of the class alive in this module

HINSTANCE moduleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&moduleInstance), &module);
  return module;
}

long modifierBits() {
  long b = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) b |= kShift;
  if (GetKeyState(VK_CONTROL) & 0x8000) b |= kControl;
  if (GetKeyState(VK_MENU) & 0x8000) b |= kAlt;
  return b;
}

// The keys the kit knows by their virtual key; characters arrive as WM_CHAR.
bool virtualKey(WPARAM vk, LPARAM flags, KeyCode& k) {
  switch (vk) {
    case VK_BACK: k.virt = VKEY_BACK; break;
    case VK_TAB: k.virt = VKEY_TAB; break;
    case VK_RETURN: k.virt = (HIWORD(flags) & KF_EXTENDED) ? VKEY_ENTER : VKEY_RETURN; break;
    case VK_ESCAPE: k.virt = VKEY_ESCAPE; break;
    case VK_HOME: k.virt = VKEY_HOME; break;
    case VK_END: k.virt = VKEY_END; break;
    case VK_LEFT: k.virt = VKEY_LEFT; break;
    case VK_RIGHT: k.virt = VKEY_RIGHT; break;
    case VK_UP: k.virt = VKEY_UP; break;
    case VK_DOWN: k.virt = VKEY_DOWN; break;
    case VK_DELETE: k.virt = VKEY_DELETE; break;
    default: return false;
  }
  const long m = modifierBits();
  if (m & kShift) k.modifier |= MODIFIER_SHIFT;
  if (m & kAlt) k.modifier |= MODIFIER_ALTERNATE;
  if (m & kControl) k.modifier |= MODIFIER_CONTROL;
  return true;
}

class Win32Window : public PlatformWindow {
 public:
  Win32Window(const CRect& size, void* parent) {
    HWND parentWindow = static_cast<HWND>(parent);
    if (!parentWindow || !IsWindow(parentWindow) || size.width() <= 0 || size.height() <= 0) return;
    if (!holdClass()) return;
    hwnd_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                            0, size.width(), size.height(), parentWindow, nullptr, moduleInstance(), this);
  }

  ~Win32Window() override {
    if (hwnd_ && IsWindow(hwnd_)) {
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    if (holdsClass_ && --classUsers == 0) UnregisterClassA(kClassName, moduleInstance());
  }

  bool isValid() const override { return hwnd_ && IsWindow(hwnd_); }

  void processEvents(CFrame& frame) override {
    std::deque<Input> pending;
    pending.swap(input_);  // input that arrives while these are handled waits for the next idle
    for (Input& in : pending) {
      if (!isValid()) return;
      switch (in.kind) {
        case Input::kPress: frame.onMouseDown(in.where, in.buttons); break;
        case Input::kWheel: frame.onWheel(in.where, in.distance, in.buttons); break;
        case Input::kKeyDown: frame.onKeyDown(in.key); break;
        case Input::kKeyUp: frame.onKeyUp(in.key); break;
      }
    }
  }

  void idleInLoop(CFrame& frame) override {
    if (!isValid()) return;
    // Paints and timers of this window go on; its mouse and key input is what the loop polls.
    MSG msg;
    while (hwnd_ && PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        cancelRequest_ = true;
      } else if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                 (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)) {
        continue;
      } else {
        DispatchMessageA(&msg);
      }
    }
    pace();
  }

  void present(KitImage* image, const CRect& area) override {
    image_ = image;
    if (!isValid() || !image) return;
    HDC dc = GetDC(hwnd_);
    if (!dc) return;
    BitBlt(dc, area.left, area.top, area.width(), area.height(), image->dc, area.left, area.top, SRCCOPY);
    ReleaseDC(hwnd_, dc);
  }

  long mouseButtons() override {
    if (!isValid()) return 0;
    // The physical buttons; with swapped buttons the right one is the primary.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    long b = modifierBits();
    if (GetAsyncKeyState(swapped ? VK_RBUTTON : VK_LBUTTON) & 0x8000) b |= kLButton;
    if (GetAsyncKeyState(VK_MBUTTON) & 0x8000) b |= kMButton;
    if (GetAsyncKeyState(swapped ? VK_LBUTTON : VK_RBUTTON) & 0x8000) b |= kRButton;
    return b;
  }

  CPoint mouseLocation() override {
    pace();
    POINT p{};
    if (!isValid() || !GetCursorPos(&p)) return where_;
    ScreenToClient(hwnd_, &p);
    where_ = CPoint(p.x, p.y);
    return where_;
  }

  bool inputEnded() const override { return !isValid(); }

  bool takeCancelRequest() override {
    const bool requested = cancelRequest_;
    cancelRequest_ = false;
    return requested;
  }

  void takeKeyboardFocus() override {
    if (!isValid()) return;
    HWND focus = GetFocus();
    if (focus != hwnd_) previousFocus_ = focus;
    SetFocus(hwnd_);
  }

  void releaseKeyboardFocus() override {
    if (!isValid()) return;
    if (GetFocus() == hwnd_ && previousFocus_ && IsWindow(previousFocus_)) SetFocus(previousFocus_);
    previousFocus_ = nullptr;
  }

  void* systemWindow() const override { return hwnd_; }

  void* outerWindow() const override {
    if (!isValid()) return nullptr;
    for (HWND w = GetParent(hwnd_); w; w = GetParent(w))
      if (GetWindowLongPtrA(w, GWL_STYLE) & WS_CAPTION) return w;
    return GetAncestor(hwnd_, GA_ROOT);
  }

 private:
  struct Input {
    enum Kind { kPress, kWheel, kKeyDown, kKeyUp } kind = kPress;
    CPoint where;
    long buttons = 0;  // with the modifiers
    float distance = 0;
    KeyCode key;
  };

  bool holdClass() {
    if (classUsers == 0) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &Win32Window::windowProc;
      wc.hInstance = moduleInstance();
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      wc.lpszClassName = kClassName;
      if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    ++classUsers;
    holdsClass_ = true;
    return true;
  }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->handle(message, wParam, lParam, result)) return result;
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

  bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        if (dc && image_) {
          const RECT& r = ps.rcPaint;
          BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, image_->dc, r.left, r.top, SRCCOPY);
        }
        EndPaint(hwnd_, &ps);
        return true;
      }
      case WM_PRINTCLIENT:  // a copy of the window's content into the caller's DC
        if (image_)
          BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, image_->width, image_->height, image_->dc, 0, 0,
                 SRCCOPY);
        return true;
      case WM_ERASEBKGND: result = 1; return true;  // the image covers the window
      case WM_LBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_RBUTTONDOWN: {
        Input in;
        in.where = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        in.buttons = (modifierBits() & ~kMouseButtonMask) | (message == WM_LBUTTONDOWN   ? kLButton
                                                             : message == WM_MBUTTONDOWN ? kMButton
                                                                                         : kRButton);
        input_.push_back(in);
        return true;
      }
      case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};  // screen coordinates
        ScreenToClient(hwnd_, &p);
        Input in;
        in.kind = Input::kWheel;
        in.where = CPoint(p.x, p.y);
        in.distance = float(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
        in.buttons = modifierBits();
        input_.push_back(in);
        return true;
      }
      case WM_KEYDOWN:
      case WM_KEYUP: {
        Input in;
        in.kind = message == WM_KEYDOWN ? Input::kKeyDown : Input::kKeyUp;
        if (!virtualKey(wParam, lParam, in.key)) return false;  // a character follows as WM_CHAR
        input_.push_back(in);
        return true;
      }
      case WM_CHAR:
        if (wParam >= 32 && wParam != 127) {
          Input in;
          in.kind = Input::kKeyDown;
          in.key.character = int32_t(wParam & 0xFF);
          input_.push_back(in);
        }
        return true;
      case WM_GETDLGCODE: result = DLGC_WANTALLKEYS | DLGC_WANTCHARS; return true;
      case WM_NCDESTROY:
        // Gone with the host's window; the frame ends quietly at its next idle.
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        return false;
      default: return false;
    }
  }

  // Polling loops run at most every few milliseconds.
  void pace() {
    using Clock = std::chrono::steady_clock;
    const auto next = lastPoll_ + std::chrono::milliseconds(4);
    const auto now = Clock::now();
    if (now < next) std::this_thread::sleep_for(next - now);
    lastPoll_ = Clock::now();
  }

  HWND hwnd_ = nullptr;
  HWND previousFocus_ = nullptr;  // where the keys went before a text field took them
  bool holdsClass_ = false;
  bool cancelRequest_ = false;  // Escape pressed during a modal loop
  KitImage* image_ = nullptr;   // the frame's image, for repainting exposed areas
  std::deque<Input> input_;
  CPoint where_;
  std::chrono::steady_clock::time_point lastPoll_;
};

}  // namespace

std::unique_ptr<PlatformWindow> createWin32Window(const CRect& size, void* parent) {
  return std::make_unique<Win32Window>(size, parent);
}

}  // namespace vorna

#endif  // _WIN32
