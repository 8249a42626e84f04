// Developer diagnostics: never shown to the user.
#pragma once

namespace vorna {

// printf-style message to standard error (on Windows to the debugger output,
// OutputDebugString), or appended to the file named by the environment variable
// VORNA_LOG when it is set (read at every call).
#ifdef _WIN32
void debugLog(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

}  // namespace vorna
