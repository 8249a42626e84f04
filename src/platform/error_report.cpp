#include "platform/error_report.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorna {

namespace {

const char* const kMessages[] = {
    "An unknown error occurred",
    "Out of memory",
    "Bitmap could not be loaded",
    "Colors file could not be loaded",
    "Invalid patch/bank format",
    "This file was created with a more recent version of the program.\nPlease go to "
    "https://www.kestrum.com/vorna to download an upgrade.",
    "Error writing file",
    "Error opening file",
    "Error reading file",
};
constexpr int kMessageCount = static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0]));

std::mutex reporterMutex;
ErrorReporter currentReporter;  // empty: standard error

void reportToStandardError(const std::string& text, const std::string& caption) {
#ifdef _WIN32
  showSystemMessageBox(caption, text);
#else
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
#endif
}

void deliver(const std::string& text, const std::string& caption) {
  ErrorReporter reporter;
  {
    std::lock_guard<std::mutex> lock(reporterMutex);
    reporter = currentReporter;
  }
  // Called outside the lock: a modal reporter may take its time, and may report again.
  if (reporter) {
    reporter(text, caption);
  } else {
    reportToStandardError(text, caption);
  }
}

}  // namespace

#ifdef _WIN32
bool showSystemMessageBox(const std::string& caption, const std::string& text) {
  // Unattended runs (tests under Wine) name a file that collects the reports instead.
  const char* logPath = std::getenv("VORNA_ERROR_LOG");
  if (logPath && *logPath) {
    if (std::FILE* f = std::fopen(logPath, "ab")) {
      std::fprintf(f, "%s: %s\n", caption.c_str(), text.c_str());
      std::fclose(f);
    }
    return false;
  }
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
  return true;
}
#endif

const char* errorMessage(ErrorCode code) {
  int n = static_cast<int>(code);
  return (n >= 0 && n < kMessageCount) ? kMessages[n] : kMessages[0];
}

void reportError(ErrorCode code, const char* caption, const char* detail) {
  std::string text = errorMessage(code);
  if (detail && *detail) {
    text += '\n';
    text += detail;
  }
  deliver(text, caption ? caption : "");
}

void reportErrorBox(const char* text, const char* caption) {
  deliver(text ? text : "", caption ? caption : "");
}

ErrorReporter setErrorReporter(ErrorReporter reporter) {
  std::lock_guard<std::mutex> lock(reporterMutex);
  return std::exchange(currentReporter, std::move(reporter));
}

ErrorCapture::ErrorCapture() {
  previous_ = setErrorReporter([this](const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({text, caption});
  });
}

ErrorCapture::~ErrorCapture() { setErrorReporter(std::move(previous_)); }

std::vector<ErrorCapture::Report> ErrorCapture::reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_;
}

size_t ErrorCapture::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_.size();
}

void ErrorCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  reports_.clear();
}

}  // namespace vorna
