#include "platform/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "platform/error_report.h"

namespace vorna {

std::vector<uint8_t> readWholeFile(const std::string& path) {
  // Read-only: a write-protected preset is still a preset.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    reportError(ErrorCode::kOpenError, kErrorCaption, path);
    return {};
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(st.st_size));
  } catch (const std::exception&) {  // bad_alloc, or a size beyond what a vector holds
    ::close(fd);
    reportError(ErrorCode::kOutOfMemory);
    return {};
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  if (done < bytes.size()) {
    reportError(ErrorCode::kReadError, kErrorCaption, path);
    return {};
  }
  return bytes;
}

}  // namespace vorna
