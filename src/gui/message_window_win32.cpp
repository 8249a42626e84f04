// Reports to the user on Windows: the system's message box.
#ifdef _WIN32

#include "gui/message_window.h"
#include "platform/error_report.h"

namespace vorna {

bool showMessageWindow(const std::string& caption, const std::string& text) {
  return showSystemMessageBox(caption, text);
}

void installMessageWindowReporter() {
  setErrorReporter(
      [](const std::string& text, const std::string& caption) { showMessageWindow(caption, text); });
}

}  // namespace vorna

#endif  // _WIN32
