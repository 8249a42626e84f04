// A modal message window for reports to the user.
#pragma once

#include <string>

namespace vorna {

// Shows text under caption in a small window of its own with an "OK" button and
// returns when the user closes it (the button, Return, Escape or the window
// manager's close). Without a display the message goes to standard error as
// "caption: text". On Windows it is the system's message box (see
// showSystemMessageBox). Answers whether a window was shown.
bool showMessageWindow(const std::string& caption, const std::string& text);

// Makes showMessageWindow the reporter of the instrument's error messages.
void installMessageWindowReporter();

}  // namespace vorna
