// The LV2 UI as a host embeds it: the editor under the host's parent window through instance access,
// its size asked of the host, stepped from the host's idle calls, and the values the instrument changes
// on its own written to the host's ports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <map>

#include "lv2/lilv_host.h"
#include "patch/param_index.h"
#include "patch/param_table.h"
#if VORNA_HAVE_XTEST
#include "editor/bitmap_font.h"
#include "editor/editor_tags.h"
#include "editor/synth_editor.h"
#include "instrument/instrument.h"
#endif
// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include "support/x_server.h"
#if VORNA_HAVE_XTEST
#include <atomic>
#include <thread>

#include "support/x_user.h"
#endif

namespace vorna::test {
namespace {

struct UiHost {
  std::map<uint32_t, float> writes;
  std::vector<std::pair<uint32_t, bool>> touches;
  int width = 0, height = 0;

  static void write(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format == 0 && size == sizeof(float))
      static_cast<UiHost*>(c)->writes[port] = *static_cast<const float*>(buffer);
  }
  static int resize(LV2UI_Feature_Handle h, int w, int hgt) {
    static_cast<UiHost*>(h)->width = w;
    static_cast<UiHost*>(h)->height = hgt;
    return 0;
  }
  static void touch(LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
    static_cast<UiHost*>(h)->touches.push_back({port, grabbed});
  }
};

TEST(Lv2Ui, OpensUnderTheHostWindowAndWritesTheInstrumentsOwnChangesToThePorts) {
  REQUIRE_X();
  LilvBundle bundle(VORNA_LV2_BUNDLE_DIR);
  Lv2Instance lv2(bundle, 48000.0, 256);
  ASSERT_TRUE(lv2.ok());
  ASSERT_TRUE(lv2.loadPreset("urn:kestrum:vorna#preset05"));
  std::vector<float> l, r;
  lv2.render(l, r, 256);

  void* module = dlopen(VORNA_LV2_BUNDLE_DIR "/vorna.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
  ASSERT_NE(entry, nullptr);
  const LV2UI_Descriptor* ui = entry(0);
  ASSERT_NE(ui, nullptr);
  EXPECT_STREQ(ui->URI, "urn:kestrum:vorna#ui");

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);

  UiHost host;
  LV2UI_Resize resize{&host, UiHost::resize};
  LV2UI_Touch touch{&host, UiHost::touch};
  const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(lv2.instance())};
  const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))};
  const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
  const LV2_Feature touchFeature{LV2_UI__touch, &touch};
  const LV2_Feature mapFeature{LV2_URID__map, bundle.map()};
  const LV2_Feature* features[] = {&mapFeature, &access, &parentFeature, &resizeFeature, &touchFeature, nullptr};
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle handle = ui->instantiate(ui, "urn:kestrum:vorna", VORNA_LV2_BUNDLE_DIR, UiHost::write, &host,
                                        &widget, features);
  ASSERT_NE(handle, nullptr);
  // A second UI on the same instance is refused: it has one editor.
  LV2UI_Widget second = nullptr;
  EXPECT_EQ(ui->instantiate(ui, "urn:kestrum:vorna", VORNA_LV2_BUNDLE_DIR, UiHost::write, &host, &second, features),
            nullptr);

  // The widget is the editor's window, a child of the parent, of the size asked of the host.
  const Window child = Window(reinterpret_cast<uintptr_t>(widget));
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(display, child, &root, &up, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(up, parent);
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(display, child, &root, &x, &y, &w, &h, &border, &depth));
  EXPECT_GT(host.width, 400);
  EXPECT_EQ(int(w), host.width);
  EXPECT_EQ(int(h), host.height);

  // The first idle writes every parameter as the instrument has it: the preset's values.
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->idle(handle), 0);
  EXPECT_EQ(host.writes.size(), size_t(kNumParams));
  EXPECT_FLOAT_EQ(host.writes[3 + param::kLevel], lv2.control(3 + param::kLevel));
  // The host hears them as port values; nothing more to write while nothing changes.
  for (const auto& [port, value] : host.writes) {
    lv2.control(port) = value;
    ui->port_event(handle, port, sizeof(float), 0, &value);
  }
  host.writes.clear();
  lv2.render(l, r, 256);
  EXPECT_EQ(idle->idle(handle), 0);
  EXPECT_TRUE(host.writes.empty());

  // A program change by MIDI: the values that differ reach the ports at the next idle, as the preset of
  // that program has them.
  lv2.sendMidi({0xc0, 9});
  lv2.render(l, r, 256);
  EXPECT_EQ(idle->idle(handle), 0);
  ASSERT_FALSE(host.writes.empty());
  Lv2Instance reference(bundle, 48000.0, 256);
  ASSERT_TRUE(reference.loadPreset("urn:kestrum:vorna#preset10"));
  for (const auto& [port, value] : host.writes) {
    if (port == 3 + param::kBendRange) continue;  // the port's range is narrower than the value's
    EXPECT_FLOAT_EQ(value, reference.control(port)) << "port " << port;
  }
  EXPECT_TRUE(host.touches.empty());

  ui->cleanup(handle);
  XSync(display, False);
  // The editor's window is gone with the UI; the parent is the host's and stays.
  children = nullptr;
  count = 0;
  XQueryTree(display, parent, &root, &up, &children, &count);
  if (children) XFree(children);
  EXPECT_EQ(count, 0u);
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
  dlclose(module);
}

#if VORNA_HAVE_XTEST
// A user drags the main level in the embedded editor: the host hears a touch, the values as they move
// and the release, on the level's port; the value the host writes back leaves the sound as the editor
// made it.
TEST(Lv2Ui, AnEditInTheEditorReachesTheHostAsATouchedPortWrite) {
  REQUIRE_X();
  XUser user;
  if (!user.ok()) GTEST_SKIP() << "the X server has no XTEST extension";
  // Both the plug-in and the editor of this test (which only tells where the level is) read the
  // build's plug-in folder, at zoom 100.
  const std::string settings = std::string(VORNA_BINARY_DIR) + "/test-settings/lv2-ui-" + std::to_string(getpid());
  std::system(("mkdir -p '" + std::string(VORNA_BINARY_DIR) + "/test-settings'").c_str());
  if (FILE* f = std::fopen(settings.c_str(), "w")) {
    std::fprintf(f, "path=%s/\nZoom=100\n", VORNA_BUNDLE_DIR);
    std::fclose(f);
  }
  const char* previous = std::getenv("VORNA_SETTINGS");
  const std::string previousSettings = previous ? previous : "";
  setenv("VORNA_SETTINGS", settings.c_str(), 1);
  CPoint level;
  {
    registerSynthEditor();
    Instrument layout;
    auto* editor = dynamic_cast<SynthEditor*>(layout.editorLink());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->open(nullptr));  // headless: the controls are made when it opens
    const CControl* control = editor->registry().at(tag::kSecondControl + param::kLevel);
    ASSERT_NE(control, nullptr);
    const CRect r = control->getFrameRect();
    const int advance = BitmapFont::slot(0).glyphWidth() + 1;
    level = CPoint(r.left + (16 - 2) * advance + advance / 2, (r.top + r.bottom) / 2);
    editor->close();
  }

  LilvBundle bundle(VORNA_LV2_BUNDLE_DIR);
  Lv2Instance lv2(bundle, 48000.0, 256);
  ASSERT_TRUE(lv2.ok());
  std::vector<float> l, r;
  lv2.render(l, r, 256);
  void* module = dlopen(VORNA_LV2_BUNDLE_DIR "/vorna.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  const LV2UI_Descriptor* ui = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"))(0);
  Display* display = XOpenDisplay(nullptr);
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  UiHost host;
  LV2UI_Resize resize{&host, UiHost::resize};
  LV2UI_Touch touch{&host, UiHost::touch};
  const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(lv2.instance())};
  const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))};
  const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
  const LV2_Feature touchFeature{LV2_UI__touch, &touch};
  const LV2_Feature* features[] = {&access, &parentFeature, &resizeFeature, &touchFeature, nullptr};
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle handle =
      ui->instantiate(ui, "urn:kestrum:vorna", VORNA_LV2_BUNDLE_DIR, UiHost::write, &host, &widget, features);
  ASSERT_NE(handle, nullptr);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
  auto idleFor = [&](int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      idle->idle(handle);
      XUser::pause(5);
    }
  };
  idleFor(100);
  // The first idle told the host every value; the level as it was.
  const uint32_t port = 3 + param::kLevel;
  ASSERT_EQ(host.writes.count(port), 1u);
  const float before = host.writes[port];
  host.writes.clear();

  const Window w = Window(reinterpret_cast<uintptr_t>(widget));
  std::atomic<bool> done{false};
  std::thread person([&] {
    user.drag(w, level.x, level.y, level.x, level.y + 30, 8, 15);  // down: 0.01 a pixel
    done = true;
  });
  while (!done) {
    idle->idle(handle);
    XUser::pause(5);
  }
  person.join();
  idleFor(100);

  ASSERT_EQ(host.writes.count(port), 1u) << "no write to the level's port";
  EXPECT_LT(host.writes[port], before - 0.1f);
  ASSERT_GE(host.touches.size(), 2u);
  EXPECT_EQ(host.touches.front(), std::make_pair(port, true));
  EXPECT_EQ(host.touches.back(), std::make_pair(port, false));
  // The host takes the value into the port, as hosts do with a UI's writes; it does not come back.
  lv2.control(port) = host.writes[port];
  ui->port_event(handle, port, sizeof(float), 0, &host.writes[port]);
  host.writes.clear();
  lv2.render(l, r, 256);
  idleFor(50);
  EXPECT_TRUE(host.writes.empty());

  ui->cleanup(handle);
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
  dlclose(module);
  std::remove(settings.c_str());
  if (previous)
    setenv("VORNA_SETTINGS", previousSettings.c_str(), 1);
  else
    unsetenv("VORNA_SETTINGS");
}
#endif

}  // namespace
}  // namespace vorna::test
