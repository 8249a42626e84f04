/*
 * Moves a file onto another name, replacing what stood there, through MoveFileExA on Windows and
 * std::rename elsewhere.
 */
#include "platform/replace_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#endif

namespace vorna {

bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // The write-through flag makes the call return only once the move has reached the disk.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace vorna
