// The GUI kit on a real Win32 window: a press arrives as a window message and
// is handed to the views at the frame's idle; the drag that follows polls the
// system's mouse (GetAsyncKeyState, GetCursorPos). The mouse is moved with
// SendInput, whose button state and cursor Wine's null driver keeps.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "check.h"
#include "gui/c_bitmap.h"
#include "gui/c_control.h"
#include "gui/c_frame.h"
#include "gui/c_option_menu.h"
#include "gui/c_text_edit.h"

namespace vorna::wintest {
namespace {

class Listener : public CControlListener {
 public:
  void valueChanged(CDrawContext*, CControl* control) override { values.push_back(control->getValue()); }
  std::vector<float> values;
};

// Moves the system mouse to a screen pixel, or presses or releases the left button.
void mouseTo(int x, int y) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in.mi.dx = LONG((int64_t(x) * 65536 + w - 1) / w);  // rounds back to x
  in.mi.dy = LONG((int64_t(y) * 65536 + h - 1) / h);
  SendInput(1, &in, sizeof in);
}

void leftButton(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

CHECK_CASE(SliderDragPollsTheSystemMouse) {
  HWND parent = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  REQUIRE(parent);
  auto* frame = new CFrame(CRect(0, 0, 200, 40), parent, nullptr);
  if (!frame->isValid()) {
    delete frame;
    DestroyWindow(parent);
    REQUIRE(false);
  }
  Listener listener;
  auto* handle = new CBitmap(10, 10);
  // The handle's left edge travels from x = 10 to x = 100.
  auto* slider = new CHorizontalSlider(CRect(10, 10, 110, 20), &listener, 1, 10, 100, handle, nullptr);
  frame->addView(slider);
  frame->idle();
  POINT origin{0, 0};
  ClientToScreen(static_cast<HWND>(frame->getSystemWindow()), &origin);

  // The user: grabs the handle 5 pixels in, drags it 45 pixels right and lets go.
  std::atomic<bool> done{false};
  std::thread user([&] {
    mouseTo(origin.x + 15, origin.y + 15);
    Sleep(50);
    leftButton(true);
    Sleep(500);  // the press reaches the slider at an idle; its drag loop then polls
    for (int x = 15; x <= 60; x += 15) {
      mouseTo(origin.x + x, origin.y + 15);
      Sleep(60);
    }
    leftButton(false);
    Sleep(100);
    done = true;
  });
  // The host's side: messages and the editor's idle, as hosts run them.
  while (!done) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    frame->idle();
    Sleep(10);
  }
  user.join();
  EXPECT_CLOSE(slider->getValue(), 45.0 / 90.0, 1e-6);
  EXPECT_MSG(listener.values.size() >= 2, listener.values.size() << " reports");
  EXPECT_EQUAL(55, slider->getHandleRect().left);
  delete frame;  // the frame releases its views
  handle->forget();
  DestroyWindow(parent);
}

// A top-level window of the test with a frame filling it, both gone at the end.
class WindowFrame {
 public:
  WindowFrame() {
    parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (parent) frame = new CFrame(CRect(0, 0, 200, 60), parent, nullptr);
  }
  ~WindowFrame() {
    delete frame;
    if (parent) DestroyWindow(parent);
  }
  bool valid() const { return frame && frame->isValid(); }
  HWND window() const { return static_cast<HWND>(frame->getSystemWindow()); }

  HWND parent = nullptr;
  CFrame* frame = nullptr;
};

void pumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A text field takes the keyboard: characters and Return reach it through the
// window's messages, and the keys go back where they were when editing ends.
CHECK_CASE(TextFieldTakesKeysFromTheWindow) {
  WindowFrame w;
  REQUIRE(w.valid());
  Listener listener;
  auto* edit = new CTextEdit(CRect(5, 5, 100, 20), &listener, 611, "ab");
  w.frame->addView(edit);
  w.frame->idle();
  SetFocus(w.parent);
  const HWND before = GetFocus();
  edit->takeFocus();
  EXPECT(GetFocus() == w.window());
  PostMessageA(w.window(), WM_CHAR, 'c', 0);
  PostMessageA(w.window(), WM_KEYDOWN, VK_LEFT, 0);
  PostMessageA(w.window(), WM_CHAR, 'X', 0);
  PostMessageA(w.window(), WM_KEYDOWN, VK_RETURN, 0);
  for (int i = 0; i < 20 && edit->isEditing(); ++i) {
    pumpMessages();
    w.frame->idle();
    Sleep(5);
  }
  EXPECT(!edit->isEditing());
  EXPECT_EQUAL(std::string("abXc"), edit->getText());
  EXPECT_EQUAL(size_t(1), listener.values.size());
  EXPECT(GetFocus() == before);
}

// Escape pressed while a pop-up menu waits for its choice leaves the menu.
CHECK_CASE(EscapeLeavesAPopUpMenu) {
  WindowFrame w;
  REQUIRE(w.valid());
  Listener listener;
  auto* menu = new COptionMenu(CRect(5, 5, 60, 20), &listener, 1);
  menu->addEntry("One");
  menu->addEntry("Two");
  w.frame->addView(menu);
  w.frame->idle();
  std::atomic<bool> done{false};
  const HWND target = w.window();
  std::thread escape([&done, target] {
    for (int i = 0; i < 100 && !done; ++i) {  // until the menu has gone
      PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0);
      Sleep(50);
    }
  });
  menu->takeFocus();  // waits in the menu until Escape arrives
  done = true;
  escape.join();
  EXPECT(listener.values.empty());
  EXPECT_EQUAL(-1L, long(menu->getLastResult()));
}

}  // namespace
}  // namespace vorna::wintest
