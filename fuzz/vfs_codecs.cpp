// The two entry codecs' decoders, fed directly. Input: a selector byte (bit 0:
// sample codec, else byte codec), a capacity byte (times 64 bytes), then the
// coded data.
#include "fuzz_util.h"
#include "resources/vfs_codec.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool sample = data[0] & 1;
  const size_t capacity = size_t(data[1]) * 64;
  fuzz::Bytes coded(data + 2, data + size);
  fuzz::Bytes out;
  bool ok = sample ? decodeSampleCodec(coded.data(), coded.size(), capacity, out)
                   : decodeByteCodec(coded.data(), coded.size(), capacity, out);
  if (!ok) return 0;
  FUZZ_CHECK(out.size() <= capacity);
  // What decodes, codes again and decodes to the same bytes.
  if (sample) FUZZ_CHECK(out.size() % 2 == 0);
  fuzz::Bytes again =
      sample ? encodeSampleCodec(out.data(), out.size()) : encodeByteCodec(out.data(), out.size());
  fuzz::Bytes back;
  bool ok2 = sample ? decodeSampleCodec(again.data(), again.size(), out.size(), back)
                    : decodeByteCodec(again.data(), again.size(), out.size(), back);
  FUZZ_CHECK(ok2);
  FUZZ_CHECK(back == out);
  return 0;
}
