// The two codecs of wave archive entries and the entry checksum.
//
// Byte codec: LZSS. Items go in groups of eight behind a flag byte whose bits are used from the most
// significant down; flag 0 is a literal byte, flag 1 a two-byte reference b0 b1 with
// length (b0 >> 4) + 3 and distance ((b0 & 15) << 8) + b1 + 1.
//
// Sample codec: a 32-bit little-endian sample count, then an MSB-first bit stream of adaptive Rice codes
// of the residual against the linear prediction p + d (previous sample plus previous step).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorna {

// s += b, x ^= s over the bytes in order; the answer is x.
uint32_t vfsChecksum(const uint8_t* data, size_t size);

// Decoders write at most `capacity` bytes into `out` (resized to the decoded length). They answer false,
// without touching memory outside the buffers, when the data is malformed: ends inside an item, refers
// before the start of the output, overflows the capacity, or (sample codec) holds a magnitude of 32768
// or more.
bool decodeByteCodec(const uint8_t* in, size_t inSize, size_t capacity, std::vector<uint8_t>& out);
bool decodeSampleCodec(const uint8_t* in, size_t inSize, size_t capacity, std::vector<uint8_t>& out);

std::vector<uint8_t> encodeByteCodec(const uint8_t* in, size_t size);
// Codes size / 2 little-endian 16-bit samples (an odd trailing byte cannot be coded: size must be even).
std::vector<uint8_t> encodeSampleCodec(const uint8_t* in, size_t size);

}  // namespace vorna
