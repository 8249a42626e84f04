/*
 * Lays out archive bytes in the order Vfs::mount reads them: the magic from the constructor, then
 * a name, four header words and the data for each entry. add codes the data and passes it to
 * addRaw, which appends without checks; nothing reaches the disk before writeFile.
 */
#include "resources/vfs_writer.h"

#include <cstdio>

#include "resources/vfs.h"
#include "resources/vfs_codec.h"

namespace vorna {

namespace {

void putWord(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

}  // namespace

VfsWriter::VfsWriter() : bytes_{'S', 'F', 'V', 'T'} {}

bool VfsWriter::encode(const std::vector<uint8_t>& data, Coding coding, uint32_t& flags,
                       std::vector<uint8_t>& stored) {
  const bool even = data.size() % 2 == 0;
  switch (coding) {
    case Coding::kStored:
      flags = 0;
      stored = data;
      return true;
    case Coding::kSample:
      if (!even) return false;
      flags = Vfs::kSampleCodec;
      stored = encodeSampleCodec(data.data(), data.size());
      return true;
    case Coding::kByte:
      flags = Vfs::kByteCodec;
      stored = encodeByteCodec(data.data(), data.size());
      return true;
    case Coding::kBoth: {
      if (!even) return false;
      const std::vector<uint8_t> samples = encodeSampleCodec(data.data(), data.size());
      // The loader undoes the byte codec into a buffer of the decoded size, so a longer sample
      // stream could not be read back. Empty data fails here, as its sample stream is still the
      // 4-byte count.
      if (samples.size() > data.size()) return false;
      flags = Vfs::kSampleCodec | Vfs::kByteCodec;
      stored = encodeByteCodec(samples.data(), samples.size());
      return true;
    }
    case Coding::kSmallest: {
      flags = 0;
      stored = data;
      for (Coding c : {Coding::kSample, Coding::kByte, Coding::kBoth}) {
        uint32_t f;
        std::vector<uint8_t> s;
        // Only a strictly smaller form replaces the plain bytes, so ties and empty data remain
        // stored as is.
        if (encode(data, c, f, s) && s.size() < stored.size()) {
          flags = f;
          stored.swap(s);
        }
      }
      return true;
    }
  }
  return false;
}

bool VfsWriter::add(const std::string& name, const std::vector<uint8_t>& data, Coding coding) {
  uint32_t flags;
  std::vector<uint8_t> stored;
  if (!encode(data, coding, flags, stored)) return false;
  // Plain data gets stored size 0, and mounting then steps over size bytes instead.
  addRaw(name, flags, uint32_t(data.size()), flags ? uint32_t(stored.size()) : 0,
         vfsChecksum(data.data(), data.size()), stored);
  return true;
}

void VfsWriter::addRaw(const std::string& name, uint32_t flags, uint32_t size, uint32_t storedSize,
                       uint32_t checksum, const std::vector<uint8_t>& data) {
  // The name must hold no zero byte, since the first one ends it on reading.
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  bytes_.push_back(0);
  putWord(bytes_, flags);
  putWord(bytes_, size);
  putWord(bytes_, storedSize);
  putWord(bytes_, checksum);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

bool VfsWriter::writeFile(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace vorna
