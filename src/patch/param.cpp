/*
 * Supplies the default text form and assignment on top of the virtual save, load, dataSize and
 * validate. Reading text and copying both fill a temporary buffer that must pass validate before
 * load runs, so refused content leaves the object as it was.
 */
#include "patch/param.h"

#include <cctype>
#include <vector>

namespace vorna {

// Checks the length alone and accepts a longer buffer.
int Param::validate(const uint8_t* data, size_t size) const {
  int n = dataSize();
  return static_cast<size_t>(n) <= size ? n : -1;
}

void writeHexDump(FILE* f, const uint8_t* data, int n) {
  for (int i = 0; i < n; ++i) {
    std::fprintf(f, " %02X", data[i]);
    if (i % 32 == 31) std::fputc('\n', f);
  }
  // Written even when n is a multiple of 32, so 64 bytes end with an empty line. readHexDump
  // relies on it, as it fetches another line after every 32nd byte.
  std::fputc('\n', f);
}

bool Param::readLine(FILE* f, char (&line)[1024]) { return std::fgets(line, sizeof line, f) != nullptr; }

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One item: blanks skipped, then one or two hex digits. Advances past them.
bool parseHexByte(const char*& pos, uint8_t& out) {
  while (*pos == ' ' || *pos == '\t') ++pos;
  int hi = hexDigit(pos[0]);
  if (hi < 0) return false;
  int lo = hexDigit(pos[1]);
  // A single digit is a whole item: "7" gives 7.
  if (lo < 0) {
    out = static_cast<uint8_t>(hi);
    pos += 1;
  } else {
    out = static_cast<uint8_t>(hi * 16 + lo);
    pos += 2;
  }
  return true;
}

}  // namespace

bool readHexDump(FILE* f, uint8_t* out, int n) {
  char line[1024];
  if (std::fgets(line, sizeof line, f) == nullptr) return false;
  bool ok = true;
  const char* pos = line;
  for (int i = 0; i < n; ++i) {
    // After a bad item the loop goes on fetching lines without parsing, so the file position still
    // ends up behind the dump.
    if (ok && !parseHexByte(pos, out[i])) ok = false;
    if (i % 32 == 31) {
      if (std::fgets(line, sizeof line, f) == nullptr) return false;
      pos = line;
    }
  }
  return ok;
}

void Param::writeText(FILE* f) const {
  std::vector<uint8_t> buffer(static_cast<size_t>(dataSize()));
  uint8_t* p = buffer.data();
  save(p);
  writeHexDump(f, buffer.data(), static_cast<int>(buffer.size()));
}

bool Param::readText(FILE* f, int size) {
  if (size < 0 || size > kMaxTextSize) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  if (!readHexDump(f, buffer.data(), size)) return false;
  if (validate(buffer.data(), buffer.size()) < 0) return false;
  const uint8_t* p = buffer.data();
  load(p);
  return true;
}

Param& Param::assign(const Param& other) {
  if (&other != this) copyFrom(other);
  return *this;
}

void Param::copyFrom(const Param& other) {
  // Sized by the other object's content, so a larger object of another kind
  // cannot write past the buffer; content this object cannot take is refused.
  std::vector<uint8_t> buffer(static_cast<size_t>(other.dataSize()));
  // save and load advance the pointer they are given, so each gets its own, set to the start of
  // the buffer.
  uint8_t* w = buffer.data();
  other.save(w);
  if (validate(buffer.data(), buffer.size()) < 0) return;
  const uint8_t* r = buffer.data();
  load(r);
}

}  // namespace vorna
