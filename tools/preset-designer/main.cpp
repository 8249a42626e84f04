// vorna-preset-designer: builds the factory programs and writes them as patch
// text files, the sources of the factory bank.
//
//   vorna-preset-designer OUTPUT_FOLDER
//
// Writes NN-name.txt for each of the 64 programs (NN its number), after
// removing the NN-*.txt files already there, so renamed programs leave nothing
// stale behind.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "factory_programs.h"
#include "patch_writer.h"

namespace fs = std::filesystem;

namespace {

bool isProgramFile(const fs::path& path) {
  std::string name = path.filename().string();
  return name.size() > 7 && std::isdigit((unsigned char)name[0]) && std::isdigit((unsigned char)name[1]) &&
         name[2] == '-' && path.extension() == ".txt";
}

std::string fileNameOf(int i, const char* programName) {
  char number[8];
  std::snprintf(number, sizeof(number), "%02d-", i);
  std::string name = number;
  bool dash = false;
  for (const char* c = programName; *c; ++c) {
    if (std::isalnum((unsigned char)*c)) {
      if (dash && name.size() > 3) name += '-';
      name += (char)std::tolower((unsigned char)*c);
      dash = false;
    } else {
      dash = true;
    }
  }
  return name + ".txt";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "Usage: vorna-preset-designer OUTPUT_FOLDER\n");
    return 2;
  }
  fs::path folder = argv[1];
  std::error_code error;
  fs::create_directories(folder, error);
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (isProgramFile(entry.path())) fs::remove(entry.path(), error);
  for (int i = 0; i < vorna::kFactoryPrograms; ++i) {
    vorna::Program program;
    vorna::SoundDesigner designer(program);
    vorna::designFactoryProgram(i, designer);
    fs::path path = folder / fileNameOf(i, program.name());
    std::ofstream out(path, std::ios::binary);
    out << vorna::patchTextOf(program);
    out.close();
    if (!out) {
      std::fprintf(stderr, "vorna-preset-designer: cannot write %s\n", path.c_str());
      return 3;
    }
  }
  std::printf("vorna-preset-designer: %d programs into %s\n", vorna::kFactoryPrograms, folder.c_str());
  return 0;
}
