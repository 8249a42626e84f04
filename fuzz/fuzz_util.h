// Shared pieces of the fuzz targets: invariant checks that stop the run, a
// scratch folder for readers that take a path, quiet error reports and a
// plug-in instance with silent voices.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/error_report.h"

// A broken invariant is a crash for libFuzzer: it keeps the input that caused it.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

namespace vorna::fuzz {

using Bytes = std::vector<uint8_t>;

// A folder of this process for scratch files and the instance's settings
// ("path" points here, so no start-up bank or wave archive is found and the
// bank written at exit stays here). Made on first use.
inline const std::string& scratchFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string f = base + "/vorna-fuzz-" + std::to_string(getpid()) + "/";
    std::string cmd = "mkdir -p '" + f + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return f;
  }();
  return folder;
}

// Writes the bytes to a scratch file of that name and answers its path.
inline std::string writeScratch(const char* name, const uint8_t* data, size_t size) {
  std::string path = scratchFolder() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

inline Bytes readScratch(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return out;
}

// Error reports are expected by the thousand; they are counted, not shown.
inline int& reportCount() {
  static int count = 0;
  return count;
}
inline void quietErrors() {
  static bool done = false;
  if (done) return;
  done = true;
  setErrorReporter([](const std::string&, const std::string&) { ++reportCount(); });
}

// The settings file of the fuzzed instances: "path" is the scratch folder.
inline void useScratchSettings() {
  std::string settings = scratchFolder() + "settings.conf";
  FILE* f = std::fopen(settings.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "path=%s\n", scratchFolder().c_str());
  std::fclose(f);
  setenv("VORNA_SETTINGS", settings.c_str(), 1);
}

}  // namespace vorna::fuzz
