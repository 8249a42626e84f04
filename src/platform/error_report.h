// Error messages for the user, and the replaceable reporter that shows them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorna {

// Numbered failures; the numbers are part of what the user sees.
enum class ErrorCode : int {
  kUnknownError = 0,     // "An unknown error occurred"
  kOutOfMemory = 1,      // "Out of memory"
  kBitmapNotLoaded = 2,  // "Bitmap could not be loaded"
  kColorsNotLoaded = 3,  // "Colors file could not be loaded"
  kInvalidFormat = 4,    // "Invalid patch/bank format"
  kNewerVersion = 5,     // "This file was created with a more recent version..."
  kWriteError = 6,       // "Error writing file"
  kOpenError = 7,        // "Error opening file"
  kReadError = 8,        // "Error reading file"
};

// The caption every report of the instrument carries.
inline constexpr const char* kErrorCaption = "Vorna Error";

// The message of a code; codes outside the table give the message of kUnknownError.
const char* errorMessage(ErrorCode code);

// Shows the code's message, or "%s\n%s" of message and detail when there is a
// (non-empty) detail such as a file path. Returns when the reporter returns.
void reportError(ErrorCode code, const char* caption = kErrorCaption, const char* detail = nullptr);
inline void reportError(ErrorCode code, const char* caption, const std::string& detail) {
  reportError(code, caption, detail.c_str());
}

// A plain message box with the text and caption as they stand.
void reportErrorBox(const char* text, const char* caption);

// Shows a message to the user and returns once it has been seen. The default
// writes "caption: text" to standard error (on Windows it shows the system's
// message box); the GUI kit installs a modal window.
using ErrorReporter = std::function<void(const std::string& text, const std::string& caption)>;

// Installs a reporter (an empty one restores the default) and answers the previous one.
ErrorReporter setErrorReporter(ErrorReporter reporter);

#ifdef _WIN32
// The system's modal message box with the exclamation icon and no owner window.
// When the environment variable VORNA_ERROR_LOG names a file, "caption: text"
// is appended there instead and no box appears (unattended runs). Answers
// whether a box was shown.
bool showSystemMessageBox(const std::string& caption, const std::string& text);
#endif

// Collects every report while it lives, in place of the reporter it replaced.
class ErrorCapture {
 public:
  struct Report {
    std::string text;
    std::string caption;
  };

  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  std::vector<Report> reports() const;
  size_t count() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
  ErrorReporter previous_;
};

}  // namespace vorna
