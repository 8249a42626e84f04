#include "platform/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorna {

namespace {
std::mutex logMutex;
}

void debugLog(const char* format, ...) {
  char small[512];
  std::string text;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, n);
  } else {
    text.resize(n + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(n);
  }
  va_end(again);

  std::lock_guard<std::mutex> lock(logMutex);
  const char* logPath = std::getenv("VORNA_LOG");
  if (logPath && *logPath) {
    if (std::FILE* f = std::fopen(logPath, "a")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      return;
    }
  }
#ifdef _WIN32
  OutputDebugStringA(text.c_str());
#else
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
#endif
}

}  // namespace vorna
