// The one error type of the renderer: a message for the user and the exit code
// that tells a script what went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace vorna {

enum class ExitCode : int {
  kOk = 0,
  kUsage = 2,   // a bad argument or option value
  kFile = 3,    // a file that cannot be read, parsed or written
  kPlugin = 4,  // the plug-in cannot be loaded or refuses what it is given
};

class RenderError : public std::runtime_error {
 public:
  RenderError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace vorna
