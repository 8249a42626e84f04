// vorna-icon: writes the standalone program's icon as PNG files for the
// desktop's icon theme.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "icon.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "Usage: vorna-icon SIZE FILE.png [SIZE FILE.png ...]\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "vorna-icon: %s is not a size from 8 to 1024\n", argv[i]);
      return 2;
    }
    if (!vorna::writeIconPng(size, argv[i + 1])) {
      std::fprintf(stderr, "vorna-icon: cannot write %s\n", argv[i + 1]);
      return 3;
    }
  }
  return 0;
}
