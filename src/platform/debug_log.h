// Developer diagnostics: never shown to the user.
#pragma once

namespace vorna {

// printf-style message to standard error, or appended to the file named by the
// environment variable VORNA_LOG when it is set (read at every call).
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vorna
