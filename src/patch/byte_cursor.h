// Big-endian byte forms: 32-bit words (floats as their IEEE-754 bit pattern,
// signed values as two's complement) and raw bytes, written and read through a
// cursor, a reference to a byte pointer that every primitive advances.
//
// The cursor primitives do no bounds checks: the writer sizes its buffer with
// dataSize or storedSize, and a reader of outside data checks it first with a
// ByteReader (or an object's validate), which never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorna {

inline void putWord(uint8_t*& p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
  p += 4;
}
inline void putWord(uint8_t*& p, int32_t v) { putWord(p, static_cast<uint32_t>(v)); }
inline void putWord(uint8_t*& p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  putWord(p, bits);
}

inline uint32_t getWord(const uint8_t*& p) {
  uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  p += 4;
  return v;
}
inline void getWord(const uint8_t*& p, uint32_t& out) { out = getWord(p); }
inline void getWord(const uint8_t*& p, int32_t& out) { out = static_cast<int32_t>(getWord(p)); }
inline void getWord(const uint8_t*& p, float& out) {
  uint32_t bits = getWord(p);
  std::memcpy(&out, &bits, 4);
}
inline int32_t getInt(const uint8_t*& p) { return static_cast<int32_t>(getWord(p)); }
inline float getFloat(const uint8_t*& p) {
  float f;
  getWord(p, f);
  return f;
}

// putWord / getWord over n values in index order (int32_t, uint32_t or float).
template <class T>
inline void putWords(uint8_t*& p, const T* values, int n) {
  for (int i = 0; i < n; ++i) putWord(p, values[i]);
}
template <class T>
inline void getWords(const uint8_t*& p, T* values, int n) {
  for (int i = 0; i < n; ++i) getWord(p, values[i]);
}

inline void putBytes(uint8_t*& p, const void* src, size_t n) {
  std::memcpy(p, src, n);
  p += n;
}
inline void getBytes(const uint8_t*& p, void* dst, size_t n) {
  std::memcpy(dst, p, n);
  p += n;
}

// Bounds-checked reading over [p, end) for data from outside (chunks, files).
// Every read first checks that the bytes are there; a failed read leaves the
// position where it was and returns false.
struct ByteReader {
  const uint8_t* p;
  const uint8_t* end;

  ByteReader(const uint8_t* data, size_t size) : p(data), end(data + size) {}

  size_t remaining() const { return static_cast<size_t>(end - p); }
  bool need(size_t n) const { return remaining() >= n; }
  bool skip(size_t n) {
    if (!need(n)) return false;
    p += n;
    return true;
  }
  bool word(int32_t& out) {
    if (!need(4)) return false;
    getWord(p, out);
    return true;
  }
  bool word(uint32_t& out) {
    if (!need(4)) return false;
    getWord(p, out);
    return true;
  }
  bool word(float& out) {
    if (!need(4)) return false;
    getWord(p, out);
    return true;
  }
  bool bytes(void* dst, size_t n) {
    if (!need(n)) return false;
    getBytes(p, dst, n);
    return true;
  }
};

}  // namespace vorna
