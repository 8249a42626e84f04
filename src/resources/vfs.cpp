/*
 * Mounting walks an archive once and keeps just the header words and data position of its entries;
 * wave data stays on disk until loadEntry asks for it. Loading looks the entry up, reads its
 * bytes, undoes the codecs its flags name and checks size and checksum. Loads share one open file,
 * whose position fileMutex_ guards, but they read the entry map without a lock, so no mount or
 * unmount may run beside them.
 */
#include "resources/vfs.h"

#include <new>

#include "resources/vfs_codec.h"

namespace vorna {

namespace {

// The bytes are widened before shifting, so a top byte of 0x80 or more does not shift into the
// sign bit of an int.
uint32_t littleWord(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

int Vfs::number(Result result) {
  switch (result) {
    case Result::kOk: return 0;
    case Result::kOutOfMemory: return 1;
    case Result::kNotAnArchive: return 2;
    case Result::kCannotOpen:
    case Result::kNotFound: return 3;
    case Result::kNotMounted: return 4;
    case Result::kBadEntry: return 5;
  }
  return 5;
}

Vfs::Result Vfs::mount(const std::string& path) {
  unmount();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return Result::kCannotOpen;
  path_ = path;
  uint8_t magic[4];
  if (std::fread(magic, 1, 4, file_) != 4 || magic[0] != 'S' || magic[1] != 'F' || magic[2] != 'V' ||
      magic[3] != 'T') {
    return Result::kNotAnArchive;
  }
  if (fseeko(file_, 0, SEEK_END) != 0) return Result::kNotAnArchive;
  fileSize_ = uint64_t(ftello(file_));
  fseeko(file_, 4, SEEK_SET);
  std::fputs("=== MOUNT VFS ===\n", stdout);

  // The walk goes from header to header. If the first entry is named "A" and has stored size 10,
  // its name takes bytes 4 and 5, its header 6 to 21, its data starts at 22 and the next entry at
  // 32. A name or header cut short ends the walk, and the entries found before it stay usable.
  uint64_t position = 4;
  while (position < fileSize_) {
    std::string name;
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != 0) name.push_back(char(c));
    if (c == EOF) break;
    uint8_t header[16];
    if (std::fread(header, 1, 16, file_) != 16) break;
    VfsEntry entry;
    entry.flags = littleWord(header);
    entry.size = littleWord(header + 4);
    entry.storedSize = littleWord(header + 8);
    entry.checksum = littleWord(header + 12);
    entry.dataOffset = uint64_t(ftello(file_));
    // A repeated name replaces the earlier entry, so the last one in the file counts.
    entries_[name] = entry;
    position = entry.dataOffset + (entry.storedSize ? entry.storedSize : entry.size);
    if (position >= fileSize_ || fseeko(file_, off_t(position), SEEK_SET) != 0) break;
  }
  mounted_ = true;
  std::fputs("=== CATALOG ===\n", stdout);
  for (const auto& [name, entry] : entries_) {
    std::printf("%s (%d/%d)\n", name.c_str(), int(entry.storedSize), int(entry.size));
  }
  std::fflush(stdout);
  return Result::kOk;
}

Vfs::Result Vfs::lookupEntry(const std::string& name, VfsEntry& entry) const {
  if (!mounted_) return Result::kNotMounted;
  const auto it = entries_.find(name);
  if (it == entries_.end()) return Result::kNotFound;
  entry = it->second;
  return Result::kOk;
}

Vfs::Result Vfs::loadEntry(const std::string& name, std::vector<uint8_t>& wave, uint32_t& size) {
  wave.clear();
  VfsEntry entry;
  if (const Result result = lookupEntry(name, entry); result != Result::kOk) return result;
  if (entry.size > kMaxEntrySize || (entry.flags & ~(kSampleCodec | kByteCodec))) return Result::kBadEntry;
  const bool coded = entry.flags != 0;
  const uint64_t dataBytes = coded ? entry.storedSize : entry.size;
  // Mounting records an entry even when its data runs past the end, so the range is tested here;
  // testing the offset first keeps the subtraction from wrapping.
  if (entry.dataOffset > fileSize_ || dataBytes > fileSize_ - entry.dataOffset) return Result::kBadEntry;
  // A coded entry whose stored size is 0 has nothing to decode; a stored one must hold exactly `size`.
  if (coded && entry.storedSize == 0 && entry.size != 0) return Result::kBadEntry;

  std::vector<uint8_t> data, work;
  try {
    data.resize(size_t(dataBytes));
    // Seek and read share one file position and must stay under one lock; decoding runs after it
    // is released.
    std::lock_guard<std::mutex> lock(fileMutex_);
    if (fseeko(file_, off_t(entry.dataOffset), SEEK_SET) != 0 ||
        std::fread(data.data(), 1, data.size(), file_) != data.size()) {
      return Result::kBadEntry;
    }
  } catch (const std::bad_alloc&) {
    return Result::kOutOfMemory;
  }

  try {
    if (entry.flags & kByteCodec) {
      // The byte codec's output is held in a buffer of `size` bytes, also when the sample codec follows.
      if (!decodeByteCodec(data.data(), data.size(), entry.size, work)) return Result::kBadEntry;
      data.swap(work);
    }
    if (entry.flags & kSampleCodec) {
      if (!decodeSampleCodec(data.data(), data.size(), entry.size, work)) return Result::kBadEntry;
      data.swap(work);
    }
  } catch (const std::bad_alloc&) {
    return Result::kOutOfMemory;
  }
  if (data.size() != entry.size) return Result::kBadEntry;
  if (vfsChecksum(data.data(), data.size()) != entry.checksum) return Result::kBadEntry;
  // The outputs are set only after the last check: on failure wave is empty and size keeps its old
  // value.
  size = entry.size;
  wave.swap(data);
  return Result::kOk;
}

void Vfs::unmount() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  fileSize_ = 0;
  mounted_ = false;
  entries_.clear();
}

}  // namespace vorna
