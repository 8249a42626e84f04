/*
 * Packs and unpacks the bytes of archive entries and computes the checksum that guards them. The
 * byte encoder finds earlier copies through hash chains, and its decoder rebuilds them from its
 * own output. The sample encoder and decoder step the same RiceState and the same wrapped 16-bit
 * prediction, so the stream carries no parameters; a change to either on one side alone makes
 * existing data unreadable.
 */
#include "resources/vfs_codec.h"

#include <algorithm>

namespace vorna {

namespace {

// A reference has 4 bits for length - 3 and 12 bits for distance - 1, hence the limits 15 + 3 = 18
// and 4096.
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr size_t kWindow = 4096;
constexpr int kMaxMagnitude = 32768;

// MSB-first bit reader that reports the end of the data instead of reading past it.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool bit(int& b) {
    if (pos_ >= size_) return false;
    b = (data_[pos_] >> (7 - shift_)) & 1;
    if (++shift_ == 8) {
      shift_ = 0;
      ++pos_;
    }
    return true;
  }
  bool bits(int n, int& v) {
    v = 0;
    for (int i = 0; i < n; ++i) {
      int b;
      if (!bit(b)) return false;
      v = (v << 1) | b;
    }
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int shift_ = 0;
};

// Appends a zero byte at the start of each eight bits and sets bits in it, so the last byte is
// padded with zeros. Nothing else may append to the vector while bits are being written.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void bit(int b) {
    if (shift_ == 0) out_.push_back(0);
    if (b) out_.back() |= uint8_t(0x80 >> shift_);
    shift_ = (shift_ + 1) & 7;
  }
  void bits(int n, int v) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }

 private:
  std::vector<uint8_t>& out_;
  int shift_ = 0;
};

int significantBits(int m) {
  int b = 0;
  while (m) {
    ++b;
    m >>= 1;
  }
  return b;
}

// Adaptive Rice parameter shared by both directions.
struct RiceState {
  int a = 3840;
  int k = 15;
  // a is a running mean of the magnitudes' bit counts, times 256, in which the newest counts half;
  // k is that mean in whole bits. From the start, m = 5 has 3 bits, so a = (3840 + 768) / 2 = 2304
  // and k = 9. While m stays below 32768, a cannot exceed 3840, nor k 15.
  void adapt(int m) {
    a = (a + 256 * significantBits(m)) >> 1;
    k = (a + 16) >> 8;
  }
};

}  // namespace

// The order of the bytes matters: 1, 2 gives 1 ^ 3 = 2, but 2, 1 gives 2 ^ 3 = 1. Empty data gives
// 0.
uint32_t vfsChecksum(const uint8_t* data, size_t size) {
  uint32_t s = 0, x = 0;
  for (size_t i = 0; i < size; ++i) {
    s += data[i];
    x ^= s;
  }
  return x;
}

bool decodeByteCodec(const uint8_t* in, size_t inSize, size_t capacity, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(capacity);
  size_t pos = 0;
  int flags = 0, flagsLeft = 0;
  while (pos < inSize) {
    if (flagsLeft == 0) {
      flags = in[pos++];
      flagsLeft = 8;
      // Goes back to the loop test, since the data may end right after a flag byte.
      continue;
    }
    const bool reference = flags & 0x80;
    flags <<= 1;
    --flagsLeft;
    if (!reference) {
      if (out.size() >= capacity) return false;
      out.push_back(in[pos++]);
      continue;
    }
    if (inSize - pos < 2) return false;
    const int b0 = in[pos], b1 = in[pos + 1];
    pos += 2;
    const size_t length = size_t(b0 >> 4) + kMinMatch;
    const size_t distance = (size_t(b0 & 15) << 8) + size_t(b1) + 1;
    if (distance > out.size() || capacity - out.size() < length) return false;
    // Copied byte by byte because source and output may overlap: distance 1 with length 5 repeats
    // the last byte five times.
    for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  }
  return true;
}

std::vector<uint8_t> encodeByteCodec(const uint8_t* in, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + size / 8 + 1);
  constexpr int kHashBits = 14;
  constexpr int kChainDepth = 64;
  std::vector<int32_t> head(size_t(1) << kHashBits, -1);
  std::vector<int32_t> prev(size, -1);
  auto hash = [&](size_t i) {
    const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t i) {
    if (i + kMinMatch > size) return;
    const uint32_t h = hash(i);
    // Links the position to the previous one with the same hash, so a chain runs from newest to
    // oldest.
    prev[i] = head[h];
    head[h] = int32_t(i);
  };

  size_t flagPos = 0;
  int itemCount = 8;
  size_t i = 0;
  while (i < size) {
    if (itemCount == 8) {
      flagPos = out.size();
      out.push_back(0);
      itemCount = 0;
    }
    size_t bestLength = 0, bestDistance = 0;
    if (i + kMinMatch <= size) {
      const size_t maxLength = std::min<size_t>(kMaxMatch, size - i);
      int32_t candidate = head[hash(i)];
      for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
        const size_t distance = i - size_t(candidate);
        // Distances only grow along a chain, so the remaining candidates are out of reach too.
        if (distance > kWindow) break;
        size_t length = 0;
        while (length < maxLength && in[size_t(candidate) + length] == in[i + length]) ++length;
        // The bytes themselves were compared, so a hash collision yields just a short match; on
        // equal lengths the nearer one stays.
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length == maxLength) break;
        }
        candidate = prev[size_t(candidate)];
      }
    }
    if (bestLength >= size_t(kMinMatch)) {
      out[flagPos] |= uint8_t(0x80 >> itemCount);
      const size_t d = bestDistance - 1;
      out.push_back(uint8_t(((bestLength - kMinMatch) << 4) | (d >> 8)));
      out.push_back(uint8_t(d & 255));
      // Positions inside the match are entered as well, so later matches can start there.
      for (size_t j = 0; j < bestLength; ++j) insert(i + j);
      i += bestLength;
    } else {
      out.push_back(in[i]);
      insert(i);
      ++i;
    }
    ++itemCount;
  }
  return out;
}

bool decodeSampleCodec(const uint8_t* in, size_t inSize, size_t capacity, std::vector<uint8_t>& out) {
  out.clear();
  if (inSize < 4) return false;
  const uint32_t count =
      uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
  // Tested before the resize, so a damaged count cannot make the output larger than the capacity.
  if (count > capacity / 2) return false;
  out.resize(size_t(count) * 2);
  BitReader reader(in + 4, inSize - 4);
  RiceState rice;
  int p = 0, d = 0;
  for (uint32_t n = 0; n < count; ++n) {
    int v;
    if (!reader.bits(rice.k, v)) return false;
    int q = 0;
    for (;;) {
      int b;
      if (!reader.bit(b)) return false;
      if (b) break;
      if ((++q << rice.k) >= kMaxMagnitude) return false;
    }
    const int m = v + (q << rice.k);
    if (m >= kMaxMagnitude) return false;
    int sign;
    if (!reader.bit(sign)) return false;
    const int r = sign ? -(m + 1) : m;
    rice.adapt(m);
    // The sum wraps to 16 bits. With p = 30000 and d = 10000 the prediction is 40000; for a sample
    // of -20000 the encoder's residual -60000 wraps to 5536, and here 45536 wraps back to -20000.
    const int y = int16_t(uint16_t(p + d + r));
    d = int16_t(uint16_t(y - p));
    p = y;
    out[2 * n] = uint8_t(y & 255);
    out[2 * n + 1] = uint8_t((y >> 8) & 255);
  }
  return true;
}

std::vector<uint8_t> encodeSampleCodec(const uint8_t* in, size_t size) {
  const uint32_t count = uint32_t(size / 2);
  std::vector<uint8_t> out = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                              uint8_t(count >> 24)};
  BitWriter writer(out);
  RiceState rice;
  int p = 0, d = 0;
  for (uint32_t n = 0; n < count; ++n) {
    const int y = int16_t(uint16_t(in[2 * n] | in[2 * n + 1] << 8));
    // The residual wraps to 16 bits as the decoder's sum does.
    const int r = int16_t(uint16_t(y - (p + d)));
    // Folds the sign away: 0 and -1 both get magnitude 0, and -32768 gets 32767, which is still
    // below the decoder's limit.
    const int m = r < 0 ? -r - 1 : r;
    writer.bits(rice.k, m & ((1 << rice.k) - 1));
    for (int q = m >> rice.k; q > 0; --q) writer.bit(0);
    writer.bit(1);
    writer.bit(r < 0);
    rice.adapt(m);
    d = int16_t(uint16_t(y - p));
    p = y;
  }
  return out;
}

}  // namespace vorna
