#include "platform/read_whole_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#include "platform/error_report.h"

namespace vorna {

#ifdef _WIN32

std::vector<uint8_t> readWholeFile(const std::string& path) {
  // Read-only, and others may keep reading or writing it meanwhile.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size{};
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    reportError(ErrorCode::kOpenError, kErrorCaption, path);
    return {};
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    if (static_cast<uint64_t>(size.QuadPart) != bytes.size()) throw std::bad_alloc();
  } catch (const std::exception&) {
    CloseHandle(file);
    reportError(ErrorCode::kOutOfMemory);
    return {};
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30)), got = 0;
    if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  if (done < bytes.size()) {
    reportError(ErrorCode::kReadError, kErrorCaption, path);
    return {};
  }
  return bytes;
}

#else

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

#endif

}  // namespace vorna
