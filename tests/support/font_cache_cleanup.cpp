// At the end of the run, drop the caches Cairo and fontconfig keep for the
// whole process, so that leak checkers see only what the kit leaves behind.
#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

class FontCacheCleanup : public testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    // fontconfig comes in with Cairo; its clean-up is looked up rather than linked.
    if (auto fini = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "FcFini"))) fini();
  }
};

const testing::Environment* const gCleanup = testing::AddGlobalTestEnvironment(new FontCacheCleanup);

}  // namespace
