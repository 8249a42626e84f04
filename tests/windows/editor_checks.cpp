// The editor on Windows: a child window of the host's window, drawn with GDI
// from the skin's device-independent bitmaps.
#include <windows.h>

#include <string>
#include <vector>

#include "check.h"
#include "plugin_host.h"

namespace vorna::wintest {
namespace {

using test::PluginHost;

// Runs the host's side of the user interface for a while: messages, then the editor's idle.
void pumpAndIdle(PluginHost& host, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    host.dispatch(vst::effEditIdle);
    Sleep(5);
  }
}

// The window's content as the window itself paints it (WM_PRINTCLIENT).
std::vector<COLORREF> capture(HWND window, int width, int height) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < width; x += 4) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

COLORREF filePixel(const std::string& path, int x, int y, int* width, int* height) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) return CLR_INVALID;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  *width = info.bmWidth;
  *height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  const COLORREF pixel = GetPixel(dc, x, y);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return pixel;
}

CHECK_CASE(EditorOpensAsChildWindow) {
  int width = 0, height = 0;
  const COLORREF corner = filePixel(bundleFolder() + "skin\\bg.bmp", 0, 0, &width, &height);
  REQUIRE(corner != CLR_INVALID);

  PluginHost host(bundleFolder() + "vorna.dll");
  REQUIRE(host.loaded());
  vst::ERect* rect = nullptr;
  EXPECT_EQUAL(1, host.dispatch(vst::effEditGetRect, 0, 0, &rect));
  REQUIRE(rect);
  EXPECT_EQUAL(width, rect->right - rect->left);
  EXPECT_EQUAL(height, rect->bottom - rect->top);

  HWND parent = CreateWindowExA(0, "STATIC", "Vorna check host", WS_OVERLAPPEDWINDOW, 0, 0, width + 40,
                                height + 60, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  REQUIRE(parent);
  EXPECT_EQUAL(1, host.dispatch(vst::effEditOpen, 0, 0, parent));
  HWND editor = GetWindow(parent, GW_CHILD);
  EXPECT(editor != nullptr);
  if (editor) {
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_EQUAL(width, int(client.right));
    EXPECT_EQUAL(height, int(client.bottom));
    EXPECT(GetWindowLongPtrA(editor, GWL_STYLE) & WS_CHILD);
    pumpAndIdle(host, 5);
    // The skin's background shows where no control sits.
    const std::vector<COLORREF> bankPage = capture(editor, width, height);
    EXPECT_EQUAL(corner, bankPage[0]);
    pumpAndIdle(host, 2);
    EXPECT(capture(editor, width, height) == bankPage);  // nothing changes by itself
    // A click on the second page button reaches it at the next idle: another page shows.
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 14));
    PostMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(100, 14));
    pumpAndIdle(host, 3);
    const std::vector<COLORREF> otherPage = capture(editor, width, height);
    EXPECT(otherPage != bankPage);
    EXPECT_EQUAL(corner, otherPage[0]);
    // A wheel step over the editor is taken at the next idle without harm.
    PostMessageA(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(width / 2, height / 2));
    pumpAndIdle(host, 3);
    EXPECT(IsWindow(editor));
  }
  host.dispatch(vst::effEditClose);
  EXPECT(GetWindow(parent, GW_CHILD) == nullptr);
  // Open again after closing, then let the host destroy its window first.
  EXPECT_EQUAL(1, host.dispatch(vst::effEditOpen, 0, 0, parent));
  pumpAndIdle(host, 2);
  DestroyWindow(parent);
  pumpAndIdle(host, 2);
  host.dispatch(vst::effEditClose);
}

}  // namespace
}  // namespace vorna::wintest
