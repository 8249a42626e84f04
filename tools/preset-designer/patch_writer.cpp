#include "patch_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorna {

namespace {

// The plug-in's id ("VNK3" as a number) and the data version its export writes.
constexpr int kUniqueId = ('V' << 24) | ('N' << 16) | ('K' << 8) | '3';
constexpr int kDataVersion = 7;

std::vector<uint8_t> bytesOf(const Param& object) {
  std::vector<uint8_t> bytes(static_cast<size_t>(object.dataSize()));
  uint8_t* p = bytes.data();
  object.save(p);
  return bytes;
}

// The object's text form through a memory stream, as the export writes it.
std::string textOf(const Param& object) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  object.writeText(f);
  std::fclose(f);
  std::string text(data, size);
  std::free(data);
  return text;
}

std::string valueText(float v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", v);
  return text;
}

}  // namespace

std::string patchTextOf(const Program& program) {
  Program fresh;
  std::string out;
  char line[256];
  std::snprintf(line, sizeof(line), "Synth Id/Version: %d/%d\n", kUniqueId, kDataVersion);
  out += line;
  out += program.name();
  out += "\n";
  for (int i = 0; i < kNumParams; ++i) {
    std::string v = valueText(program.value(i));
    if (v == valueText(fresh.value(i))) continue;
    std::snprintf(line, sizeof(line), "%s\n%d:%s\n", paramInfo(i).name, i, v.c_str());
    out += line;
  }
  for (int k = 0; k < kNumObjects; ++k) {
    const Param& object = program.object(k);
    if (bytesOf(object) == bytesOf(fresh.object(k))) continue;
    std::snprintf(line, sizeof(line), "%s\nM%d:%d\n", object.name(), k, object.dataSize());
    out += line;
    out += textOf(object);
  }
  return out;
}

}  // namespace vorna
