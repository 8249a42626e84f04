// vorna-wavegen: writes the factory wave archives into a folder, and optionally the wave list.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "resources/factory_waves.h"

// Builds the wave list once and feeds it to both outputs, archives first, so a failed archive
// write returns 1 before the markdown file is opened. Exit code 2 is kept for usage errors.
int main(int argc, char** argv) {
  std::string outDir, markdown;
  for (int i = 1; i < argc; ++i) {
    // A trailing --markdown with no value fails this test and, starting with '-', the next one
    // too.
    if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) {
      markdown = argv[++i];
    } else if (outDir.empty() && argv[i][0] != '-') {
      outDir = argv[i];
    } else {
      outDir.clear();
      break;
    }
  }
  if (outDir.empty() && markdown.empty()) {
    std::fprintf(stderr, "usage: vorna-wavegen [<waves folder>] [--markdown <file.md>]\n");
    return 2;
  }
  const std::vector<vorna::FactoryWave> waves = vorna::makeFactoryWaves();
  if (!outDir.empty()) {
    // The error_code overload reports failure without throwing, so control still reaches
    // writeFactoryArchives, whose result decides the exit code.
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    std::string error;
    if (!vorna::writeFactoryArchives(waves, outDir, &error)) {
      std::fprintf(stderr, "vorna-wavegen: %s\n", error.c_str());
      return 1;
    }
    std::printf("vorna-wavegen: %zu waves written to %s\n", waves.size(), outDir.c_str());
  }
  if (!markdown.empty()) {
    // Binary mode stops Windows from expanding newlines to CRLF.
    std::ofstream out(markdown, std::ios::binary);
    out << vorna::factoryWavesMarkdown(waves);
    if (!out) {
      std::fprintf(stderr, "vorna-wavegen: cannot write %s\n", markdown.c_str());
      return 1;
    }
  }
  return 0;
}
