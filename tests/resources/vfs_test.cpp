/*
 * Tests the archive reader on archives made by the writer or byte by byte, written to a scratch
 * folder and mounted from there. Regular archives cover lookup, repeated names and the codings;
 * single damaged entries, truncations at each length and random byte changes then check that a
 * load reports failure and hands out no data. A test fills a VfsWriter, writes the file, mounts it
 * and only then looks up or loads. Entries that contradict their data come from addRaw, which
 * takes the header words from the caller.
 */
#include "resources/vfs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "resources/vfs_codec.h"
#include "resources/vfs_writer.h"
#include "temp_dir.h"
#include "wave_images.h"

namespace vorna {
namespace {

using test::TempDir;

// Writes only the first `length` bytes, which must not exceed the vector's size; the truncation
// test cuts its archives this way. Earlier content is dropped, so a loop can reuse one file name.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, size_t length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
}
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeBytes(path, bytes, bytes.size());
}

// A slow sine of about 126 samples per period, so neighbouring samples lie close together and the
// sample codec has something to gain.
std::vector<uint8_t> wavePayload(int16_t level, int samples = 64) {
  std::vector<int16_t> s;
  for (int i = 0; i < samples; ++i) s.push_back(int16_t(level * std::sin(i * 0.05)));
  return test::singleTable(s);
}

TEST(Vfs, StoredEntryOfFourBytes) {
  TempDir dir;
  const std::vector<uint8_t> data = {10, 20, 30, 40};
  VfsWriter w;
  // An uncoded entry has flags 0 and a stored size of 0; its data length is given by the size word
  // alone.
  w.addRaw("Tiny", 0, 4, 0, vfsChecksum(data.data(), 4), data);
  ASSERT_TRUE(w.writeFile(dir.file("a.vfs")));
  Vfs vfs;
  ASSERT_EQ(vfs.mount(dir.file("a.vfs")), Vfs::Result::kOk);
  VfsEntry entry;
  ASSERT_EQ(vfs.lookupEntry("Tiny", entry), Vfs::Result::kOk);
  EXPECT_EQ(entry.size, 4u);
  // The 4 bytes of the signature, 5 for the name (one more than its letters) and 16 for four
  // 32-bit header words put the data at 25.
  EXPECT_EQ(entry.dataOffset, 4u + 5u + 16u);
  std::vector<uint8_t> out;
  uint32_t size = 0;
  ASSERT_EQ(vfs.loadEntry("Tiny", out, size), Vfs::Result::kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(out, data);
  EXPECT_EQ(vfs.loadEntry("tiny", out, size), Vfs::Result::kNotFound) << "lookup is case-sensitive";
}

TEST(Vfs, MountAndLookupResults) {
  TempDir dir;
  // Differs from the signature in the fourth byte only. The bare signature further down is a valid
  // archive without entries.
  writeBytes(dir.file("wrong.vfs"), {'S', 'F', 'V', 'X', 0});
  writeBytes(dir.file("short.vfs"), {'S', 'F'});
  writeBytes(dir.file("bare.vfs"), {'S', 'F', 'V', 'T'});
  Vfs vfs;
  VfsEntry entry;
  std::vector<uint8_t> out;
  uint32_t size;
  EXPECT_EQ(vfs.lookupEntry("x", entry), Vfs::Result::kNotMounted);
  EXPECT_EQ(vfs.loadEntry("x", out, size), Vfs::Result::kNotMounted);
  EXPECT_EQ(vfs.mount(dir.file("missing.vfs")), Vfs::Result::kCannotOpen);
  EXPECT_EQ(vfs.mount(dir.file("wrong.vfs")), Vfs::Result::kNotAnArchive);
  EXPECT_EQ(vfs.mount(dir.file("short.vfs")), Vfs::Result::kNotAnArchive);
  // Failed mounts leave the object unmounted, and the same object can still mount a good file
  // afterwards.
  EXPECT_FALSE(vfs.mounted());
  ASSERT_EQ(vfs.mount(dir.file("bare.vfs")), Vfs::Result::kOk);
  EXPECT_TRUE(vfs.entries().empty());
  EXPECT_EQ(vfs.lookupEntry("x", entry), Vfs::Result::kNotFound);
  vfs.unmount();
  EXPECT_EQ(vfs.lookupEntry("x", entry), Vfs::Result::kNotMounted);
  // Distinct results, but the numbers the logs show keep opening and finding both at 3.
  EXPECT_NE(Vfs::Result::kCannotOpen, Vfs::Result::kNotFound);
  // Code that has to tell a missing file from a missing entry must compare results, as the number
  // 3 stands for both.
  const std::pair<Vfs::Result, int> numbers[] = {
      {Vfs::Result::kOk, 0},        {Vfs::Result::kOutOfMemory, 1}, {Vfs::Result::kNotAnArchive, 2},
      {Vfs::Result::kCannotOpen, 3}, {Vfs::Result::kNotFound, 3},    {Vfs::Result::kNotMounted, 4},
      {Vfs::Result::kBadEntry, 5}};
  for (const auto& [result, number] : numbers) EXPECT_EQ(Vfs::number(result), number);
}

TEST(Vfs, RepeatedNameResolvesToTheLastEntry) {
  TempDir dir;
  VfsWriter w;
  ASSERT_TRUE(w.add("Basic\\Saw", {1, 2, 3, 4}, VfsWriter::Coding::kStored));
  ASSERT_TRUE(w.add("Other", {9, 9}, VfsWriter::Coding::kByte));
  // The two entries of one name differ in length and coding, so a header taken from one and data
  // from the other would show up in the result.
  ASSERT_TRUE(w.add("Basic\\Saw", {5, 6, 7, 8, 9, 10}, VfsWriter::Coding::kSample));
  ASSERT_TRUE(w.writeFile(dir.file("a.vfs")));
  Vfs vfs;
  ASSERT_EQ(vfs.mount(dir.file("a.vfs")), Vfs::Result::kOk);
  // Three entries were added, but the index keeps one per name.
  EXPECT_EQ(vfs.entries().size(), 2u);
  std::vector<uint8_t> out;
  uint32_t size;
  ASSERT_EQ(vfs.loadEntry("Basic\\Saw", out, size), Vfs::Result::kOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(vfs.loadEntry("Other", out, size), Vfs::Result::kOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{9, 9}));
}

TEST(Vfs, EveryCodingLoadsBackExactly) {
  TempDir dir;
  // The wave is long enough for the savings to outweigh what a codec adds to the data.
  const std::vector<uint8_t> wave = wavePayload(12000, 4000);
  const std::pair<const char*, VfsWriter::Coding> codings[] = {{"stored", VfsWriter::Coding::kStored},
                                                               {"sample", VfsWriter::Coding::kSample},
                                                               {"byte", VfsWriter::Coding::kByte},
                                                               {"both", VfsWriter::Coding::kBoth},
                                                               {"smallest", VfsWriter::Coding::kSmallest}};
  VfsWriter w;
  for (const auto& [name, coding] : codings) ASSERT_TRUE(w.add(name, wave, coding)) << name;
  ASSERT_TRUE(w.writeFile(dir.file("a.vfs")));
  Vfs vfs;
  ASSERT_EQ(vfs.mount(dir.file("a.vfs")), Vfs::Result::kOk);
  for (const auto& [name, coding] : codings) {
    VfsEntry entry;
    ASSERT_EQ(vfs.lookupEntry(name, entry), Vfs::Result::kOk);
    std::vector<uint8_t> out;
    uint32_t size = 0;
    ASSERT_EQ(vfs.loadEntry(name, out, size), Vfs::Result::kOk) << name;
    EXPECT_EQ(out, wave) << name;
    // Stored data cannot shrink, and for the byte codec no gain is demanded on a sine; the other
    // codings must come out smaller.
    if (coding != VfsWriter::Coding::kStored && coding != VfsWriter::Coding::kByte) {
      EXPECT_LT(entry.storedSize, entry.size) << name;
    }
  }
  // Both codec bits: 1 for the sample codec and 2 for the byte codec.
  EXPECT_EQ(vfs.entries().at("both").flags, 3u);
}

// Builds one archive whose single entry "W" has the given header words and data.
Vfs::Result loadDamaged(uint32_t flags, uint32_t size, uint32_t storedSize, uint32_t checksum,
                        const std::vector<uint8_t>& data) {
  TempDir dir;
  VfsWriter w;
  w.addRaw("W", flags, size, storedSize, checksum, data);
  w.writeFile(dir.file("d.vfs"));
  Vfs vfs;
  // A failed mount gets a result that differs from kOk and kBadEntry, the two the callers expect,
  // so it cannot pass for either.
  if (vfs.mount(dir.file("d.vfs")) != Vfs::Result::kOk) return Vfs::Result::kNotAnArchive;
  std::vector<uint8_t> out;
  uint32_t got = 0;
  return vfs.loadEntry("W", out, got);
}

TEST(Vfs, DamagedEntriesFailWithResultFive) {
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  // The checksum covers the decoded bytes, which is why one value serves the stored entry and both
  // coded ones.
  const uint32_t sum = vfsChecksum(four.data(), 4);
  const std::vector<uint8_t> coded = encodeByteCodec(four.data(), 4);
  const std::vector<uint8_t> sampleCoded = encodeSampleCodec(four.data(), 4);
  struct Case {
    const char* what;
    uint32_t flags, size, storedSize, checksum;
    std::vector<uint8_t> data;
  };
  // Each case contradicts its data in one respect. The four coded bytes are declared as 6 and as
  // 3, so a decoded length on either side of the size must fail. The huge size has to end in
  // kBadEntry, not in kOutOfMemory. In the last case size and checksum are right, and the flag
  // value 4 alone must cause the failure.
  const Case cases[] = {
      {"checksum mismatch", 0, 4, 0, sum + 1, four},
      {"stored data past the end of the file", 0, 8, 0, sum, four},
      {"huge decoded size", 0, 0xFFFFFFFFu, 0, sum, four},
      {"coded data past the end of the file", 2, 4, 100, sum, coded},
      {"byte codec decodes to fewer bytes", 2, 6, uint32_t(coded.size()), sum, coded},
      {"byte codec decodes to more bytes", 2, 3, uint32_t(coded.size()), sum, coded},
      {"byte codec reference before the start", 2, 4, 3, sum, {0x80, 0x00, 0x00}},
      {"byte codec data ends inside a reference", 2, 4, 3, sum, {0x40, 1, 0x00}},
      {"sample codec count larger than the size", 1, 2, uint32_t(sampleCoded.size()), sum, sampleCoded},
      {"sample codec magnitude of 32768", 1, 2, 7, sum, {1, 0, 0, 0, 0x00, 0x00, 0x80}},
      {"sample codec stream cut short", 1, 4, 5, sum, {sampleCoded.begin(), sampleCoded.begin() + 5}},
      {"coded entry with nothing stored", 2, 4, 0, sum, four},
      {"unknown codec bit", 4, 4, 4, sum, four},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loadDamaged(c.flags, c.size, c.storedSize, c.checksum, c.data), Vfs::Result::kBadEntry) << c.what;
  }
  // The well-formed counterparts load.
  EXPECT_EQ(loadDamaged(0, 4, 0, sum, four), Vfs::Result::kOk);
  // Same data and checksum as in the failing cases, now with matching size words: this shows that
  // those failures come from the changed words and not from the helper.
  EXPECT_EQ(loadDamaged(2, 4, uint32_t(coded.size()), sum, coded), Vfs::Result::kOk);
  EXPECT_EQ(loadDamaged(1, 4, uint32_t(sampleCoded.size()), sum, sampleCoded), Vfs::Result::kOk);
}

TEST(Vfs, EveryTruncationOfASmallArchiveIsSafe) {
  TempDir dir;
  // Any payload will do: the archive does not look inside.
  std::vector<uint8_t> wave;
  for (int i = 0; i < 24; ++i) {
    const int16_t sample = int16_t(3000 * std::sin(i * 0.2));
    wave.push_back(uint8_t(sample & 255));
    wave.push_back(uint8_t((sample >> 8) & 255));
  }
  VfsWriter w;
  ASSERT_TRUE(w.add("A", wave, VfsWriter::Coding::kStored));
  ASSERT_TRUE(w.add("B", wave, VfsWriter::Coding::kSample));
  ASSERT_TRUE(w.add("C", wave, VfsWriter::Coding::kByte));
  ASSERT_TRUE(w.add("D", wave, VfsWriter::Coding::kBoth));
  // A reference into the writer, so nothing may be added to w while it is in use.
  const std::vector<uint8_t>& full = w.bytes();

  // Where each entry's data ends in the full archive.
  Vfs reference;
  writeBytes(dir.file("full.vfs"), full);
  // The entries of the whole archive tell where each payload ends; the cut archives are measured
  // against them.
  ASSERT_EQ(reference.mount(dir.file("full.vfs")), Vfs::Result::kOk);

  // Runs up to and including the full size, so the last round loads the whole archive.
  for (size_t length = 0; length <= full.size(); ++length) {
    writeBytes(dir.file("cut.vfs"), full, length);
    Vfs vfs;
    const Vfs::Result mounted = vfs.mount(dir.file("cut.vfs"));
    // The signature takes 4 bytes. From there on a cut archive still mounts, with whatever entries
    // can be read.
    if (length < 4) {
      EXPECT_EQ(mounted, Vfs::Result::kNotAnArchive) << length;
      continue;
    }
    ASSERT_EQ(mounted, Vfs::Result::kOk) << length;
    for (const auto& [name, entry] : reference.entries()) {
      // Uncoded entries occupy `size` bytes in the file, coded ones `storedSize`.
      const uint64_t end = entry.dataOffset + (entry.flags ? entry.storedSize : entry.size);
      std::vector<uint8_t> out;
      uint32_t size = 0;
      const Vfs::Result result = vfs.loadEntry(name, out, size);
      // An entry that lies wholly before the cut must load even when those behind it are damaged.
      if (length >= end) {
        EXPECT_EQ(result, Vfs::Result::kOk) << name << " at " << length;
        EXPECT_EQ(out, wave) << name << " at " << length;
      } else {
        // Which of the two it is depends on the cut: an entry can be missing from the index, or be
        // listed with its data incomplete.
        EXPECT_TRUE(result == Vfs::Result::kNotFound || result == Vfs::Result::kBadEntry) << name << " at " << length;
        EXPECT_TRUE(out.empty());
      }
    }
  }
}

TEST(Vfs, RandomDamageNeverEscapesTheBuffers) {
  TempDir dir;
  const std::vector<uint8_t> wave = wavePayload(9000, 300);
  VfsWriter w;
  ASSERT_TRUE(w.add("S", wave, VfsWriter::Coding::kSample));
  ASSERT_TRUE(w.add("B", wave, VfsWriter::Coding::kByte));
  ASSERT_TRUE(w.add("D", wave, VfsWriter::Coding::kBoth));
  uint32_t seed = 99;
  // A generator with a fixed seed, so each run makes the same damage; the shift drops the low
  // bits, which vary least.
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  int loaded = 0, failed = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = w.bytes();
    // One to three changes per round. Offsets start at 4 to spare the signature, so the mount
    // below must succeed, and the XOR value lies between 1 and 255, so each change really alters
    // its byte.
    for (int flips = 1 + int(next() % 3); flips > 0; --flips)
      bytes[4 + next() % (bytes.size() - 4)] ^= uint8_t(1 + next() % 255);
    writeBytes(dir.file("x.vfs"), bytes);
    Vfs vfs;
    ASSERT_EQ(vfs.mount(dir.file("x.vfs")), Vfs::Result::kOk);
    // Walks the index of the damaged archive, as a change may have hit a name. Names taken from
    // there must be found, which leaves only kOk and kBadEntry.
    for (const auto& [name, entry] : vfs.entries()) {
      std::vector<uint8_t> out;
      uint32_t size = 0;
      const Vfs::Result result = vfs.loadEntry(name, out, size);
      ASSERT_TRUE(result == Vfs::Result::kOk || result == Vfs::Result::kBadEntry) << Vfs::number(result);
      // An entry may load because the damage hit its name or another entry. It is therefore
      // checked against its own header and not against the original wave.
      if (result == Vfs::Result::kOk) {
        ++loaded;
        EXPECT_EQ(out.size(), entry.size);
        EXPECT_EQ(vfsChecksum(out.data(), out.size()), entry.checksum);
      } else {
        ++failed;
        EXPECT_TRUE(out.empty());
      }
    }
  }
  // Both counts must be above zero, or the damage would be too heavy or too light to test both
  // ways.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace vorna
