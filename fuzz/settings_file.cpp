// The settings file: reading every kind of value from any bytes, and a write
// that changes its own entry only.
#include <cmath>

#include "fuzz_util.h"
#include "platform/settings_store.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const names[] = {"path",      "MidiOut",    "DefaultGain", "midicfg", "BankPath",
                                      "PatchPath", "TuningPath", "importPath",  "EnvPath", "additivePath"};
  std::string path = fuzz::writeScratch("input.conf", data, size);
  SettingsStore store(path);
  std::optional<std::string> before[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) {
    before[i] = store.getString(names[i]);
    store.getInt(names[i], 7);
    FUZZ_CHECK(std::isfinite(store.getFloat(names[i], 1.0f)));
  }

  // A value with every character the escapes cover, written and read back.
  const std::string value = "a\\b\nc\rd\\n=#\xff";
  FUZZ_CHECK(store.setString("BankPath", value));
  FUZZ_CHECK(store.getString("BankPath") == value);
  for (size_t i = 0; i < std::size(names); ++i) {
    if (std::string(names[i]) != "BankPath") FUZZ_CHECK(store.getString(names[i]) == before[i]);
  }
  FUZZ_CHECK(store.removeValue("BankPath"));
  FUZZ_CHECK(!store.getString("BankPath"));
  return 0;
}
