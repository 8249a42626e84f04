// vorna-fuzz-seeds: writes the seed corpora of the fuzz targets into
// <folder>/<target>/, each made by the instrument's own writers (chunks, preset
// files, patch text, object files, archives, codecs, settings, MIDI) or, where
// the instrument only reads a format (".tun", Scala files, tuning messages, BMP, wave images),
// written here.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_plugin.h"
#include "midi_writer.h"
#include "patch/byte_cursor.h"
#include "patch/program.h"
#include "platform/settings_store.h"
#include "resources/vfs_codec.h"
#include "resources/vfs_writer.h"
#ifdef VORNA_FUZZ_OBJECT_FILES
#include "instrument/object_files.h"
#endif

using namespace vorna;
using namespace vorna::fuzz;

namespace {

// Builds the starting inputs for the fuzz targets, one subfolder per target. main puts the corpus
// folder in this string, which folder() reads for every path, so it must be set before the seed
// functions run. They build bytes or text in memory and pass them to write(), or let the
// instrument save straight into a target's folder. A failed write, or a writer that reports
// failure, ends the run with status 1, so a finished run means those seeds exist.
std::string root;

// Creates the subfolder on each call and ignores the result, because after the first call it
// already exists. The returned path ends in a slash so a file name can be appended directly.
std::string folder(const char* target) {
  std::string f = root + "/" + target;
  mkdir(f.c_str(), 0755);
  return f + "/";
}

// An empty seed is valid and leaves an empty file: the size test skips fwrite, as the data pointer
// of an empty vector may be null. A short write counts as a failure.
void write(const char* target, const std::string& name, const Bytes& bytes) {
  std::string path = folder(target) + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
    std::fprintf(stderr, "vorna-fuzz-seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

// Writes the string's exact length with no terminator, so an embedded zero byte survives; the
// "bp_with_kbm" seed depends on that.
void write(const char* target, const std::string& name, const std::string& text) {
  write(target, name, Bytes(text.begin(), text.end()));
}

// Reads back a file that the instrument's own writer produced. An empty result is taken as a
// failed save, which is how plugInSeeds checks the bank and patch files.
Bytes copyFile(const std::string& path) {
  Bytes b = readScratch(path);
  if (b.empty()) {
    std::fprintf(stderr, "vorna-fuzz-seeds: %s was not written\n", path.c_str());
    std::exit(1);
  }
  return b;
}

// Low byte first, whatever the host's byte order: 0x12345678 is appended as 78 56 34 12.
void putLe(Bytes& b, uint32_t w) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
}
void putLe16(Bytes& b, uint16_t w) {
  b.push_back(uint8_t(w));
  b.push_back(uint8_t(w >> 8));
}
// Copies the bit pattern instead of casting the pointer, which would break the aliasing rules;
// 0.25f gives 0x3E800000.
uint32_t floatBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// A wave image of `tables` sine tables of `samples` samples, the note map
// spreading them over the keys.
Bytes waveImage(int tables, uint32_t samples, uint32_t loopStart) {
  Bytes b;
  // Size of one table in 32-bit words: four header words, then two 16-bit samples per word. 64
  // samples give 4 + 32 = 36 words. An odd sample count would not fill the last word, so callers
  // pass even ones.
  uint32_t tableWords = 4 + samples / 2;
  // Each map entry is the word offset of a table from the start of the image, and the map itself
  // takes the first 128 words. With three tables of 256 samples (132 words each), entry 64 picks
  // table 64 * 3 / 128 = 1, at word 128 + 132 = 260.
  for (int j = 0; j < 128; ++j) putLe(b, 128 + uint32_t(j * tables / 128) * tableWords);
  for (int t = 0; t < tables; ++t) {
    putLe(b, samples);
    putLe(b, loopStart);
    putLe(b, floatBits(float(samples / 2) / 22050.0f));
    putLe(b, floatBits(0.25f));
    // Table t holds t + 1 whole sine cycles, so the tables differ from each other. The peak of
    // 20000 stays inside the 16-bit range.
    for (uint32_t i = 0; i < samples; ++i)
      putLe16(b, uint16_t(int16_t(20000.0 * std::sin(6.283185307 * (t + 1) * i / samples))));
  }
  return b;
}

// An uncompressed bitmap: 24 bits per pixel, or 8 with a grey palette.
Bytes bitmap(int width, int height, int bits, bool topDown) {
  // Bitmap rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which
  // round up to 16 bytes; 7 pixels of 8 bits round up to 8.
  int rowBytes = ((width * bits + 31) / 32) * 4;
  int palette = bits == 8 ? 256 * 4 : 0;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and the palette: 54
  // without a palette, 54 + 1024 = 1078 with one.
  uint32_t offset = 14 + 40 + palette;
  Bytes b = {'B', 'M'};
  putLe(b, offset + uint32_t(rowBytes * height));
  putLe(b, 0);
  putLe(b, offset);
  putLe(b, 40);
  putLe(b, uint32_t(width));
  // A negative height marks rows stored from the top down; -2 is written as 0xFFFFFFFE.
  putLe(b, uint32_t(topDown ? -height : height));
  putLe16(b, 1);
  putLe16(b, uint16_t(bits));
  putLe(b, 0);
  putLe(b, uint32_t(rowBytes * height));
  putLe(b, 2835);
  putLe(b, 2835);
  putLe(b, bits == 8 ? 256 : 0);
  putLe(b, 0);
  // Multiplying by 0x010101 repeats the index in the three colour bytes and leaves the fourth
  // zero: entry 0x80 becomes 0x00808080.
  for (int i = 0; i < palette / 4; ++i) putLe(b, uint32_t(i * 0x010101));
  for (int y = 0; y < height; ++y) {
    // The loop runs over the padded row, so the padding bytes carry the pattern too and the file
    // has exactly the size its header states.
    for (int x = 0; x < rowBytes; ++x) b.push_back(uint8_t(x * 7 + y * 13));
  }
  return b;
}

// The buffer is allocated with storedSize() and cut to dataSize() after saving, as the
// program_load target does, so the seed ends where the program's data ends.
Bytes programBytes(const Program& program) {
  Bytes b((size_t)program.storedSize());
  uint8_t* p = b.data();
  program.save(p);
  b.resize((size_t)program.dataSize());
  return b;
}

// The order matters: every step works on the one shared plug-in, so the default chunks have to be
// taken before the parameters, name and author are changed.
void plugInSeeds() {
  FuzzPlugin& p = plugin();
  write("bank_chunk", "default.chunk", chunkOf(p, false));
  // The CLAP state: a piece-size byte (here 7 + 1 bytes a read), then the bank chunk.
  Bytes state = chunkOf(p, false);
  state.insert(state.begin(), uint8_t(7));
  write("clap_state", "default.state", state);
  write("program_chunk", "default.chunk", chunkOf(p, true));
  // A program with changed values and objects, as a chunk and in the files.
  for (int i = 0; i < kNumParams; i += 7) p.setParameter(i, 0.37f);
  p.setProgramName(const_cast<char*>("Seed Program"));
  // A reference to the plug-in's own program, so the author text set through it is in the chunks
  // and files written afterwards.
  Program& edited = p.editedProgram();
  edited.objectAs<TextParam>(obj::kAuthor).setText("fuzz seed");
  write("program_chunk", "edited.chunk", chunkOf(p, true));
  write("bank_chunk", "edited.chunk", chunkOf(p, false));

  // The preset files are saved once in their own corpus, checked by reading them back, and then
  // copied to render_preset, so both targets start from identical bytes.
  std::string fxb = folder("preset_file") + "seed.fxb";
  p.presetFiles().saveBankFile(fxb);
  copyFile(fxb);
  std::string fxp = folder("preset_file") + "seed.fxp";
  p.presetFiles().savePatchFile(fxp);
  copyFile(fxp);
  write("render_preset", "seed.fxb", copyFile(fxb));
  write("render_preset", "seed.fxp", copyFile(fxp));

  std::string text = folder("patch_text") + "seed.txt";
  if (!p.presetFiles().exportPatchText(text)) std::exit(1);

  write("program_load", "edited.program", programBytes(edited));
  write("program_load", "default.program", programBytes(Program()));
  Bank bank;
  Bytes bankBytes((size_t)bank.storedSize());
  uint8_t* q = bankBytes.data();
  bank.save(q);
  bankBytes.resize((size_t)bank.dataSize());
  write("bank_load", "default.bank", bankBytes);

  // The text form of every object: index, stated size, text.
  for (int k = 0; k < kNumObjects; ++k) {
    const Param& object = edited.object(k);
    char* out = nullptr;
    size_t outSize = 0;
    FILE* f = open_memstream(&out, &outSize);
    object.writeText(f);
    // Closing the stream must come before out and outSize are used, because open_memstream only
    // guarantees them after a flush or close. The buffer is then the caller's to free.
    std::fclose(f);
    int size = object.dataSize();
    // The stated size goes in as 16 bits, high byte first: 300 is written as 1, 44.
    Bytes b = {uint8_t(k), uint8_t(size >> 8), uint8_t(size)};
    b.insert(b.end(), out, out + outSize);
    std::free(out);
    write("param_text", "object" + std::to_string(k), b);
  }

#ifdef VORNA_FUZZ_OBJECT_FILES
  if (!saveObjectFile(ObjectFileKind::kEnvelope, folder("object_file") + "level.env",
                      edited.object(obj::kOscLevel)) ||
      !saveObjectFile(ObjectFileKind::kEnvelope, folder("object_file") + "curve.env",
                      edited.object(obj::kKtLevel)) ||
      !saveObjectFile(ObjectFileKind::kAdditive, folder("object_file") + "partials.add",
                      edited.object(obj::kAdditive)))
    std::exit(1);
#endif
}

// The same two images feed three targets: as they are, packed into an archive with each of four
// codings, and run through each codec.
void resourceSeeds() {
  Bytes small = waveImage(1, 64, 0);
  Bytes looped = waveImage(3, 256, 32);
  write("wave_set", "one_table.wave", small);
  write("wave_set", "three_tables.wave", looped);

  VfsWriter archive;
  if (!archive.add("Seed\\Stored", small, VfsWriter::Coding::kStored) ||
      !archive.add("Seed\\Sample", looped, VfsWriter::Coding::kSample) ||
      !archive.add("Seed\\Byte", small, VfsWriter::Coding::kByte) ||
      !archive.add("Seed\\Both", looped, VfsWriter::Coding::kBoth))
    std::exit(1);
  write("vfs_archive", "seed.vfs", archive.bytes());

  // Selector, capacity in 64-byte units, coded data.
  auto codec = [](bool sample, const Bytes& data) {
    Bytes coded =
        sample ? encodeSampleCodec(data.data(), data.size()) : encodeByteCodec(data.data(), data.size());
    // Capacity is rounded up to whole 64-byte units so the decoded data fits: the small image has
    // (128 + 36) * 4 = 656 bytes, giving 11 units or 704 bytes. One byte can state at most 255
    // units, or 16320 bytes.
    Bytes b = {uint8_t(sample ? 1 : 0), uint8_t((data.size() + 63) / 64)};
    b.insert(b.end(), coded.begin(), coded.end());
    return b;
  };
  write("vfs_codecs", "byte_small", codec(false, small));
  write("vfs_codecs", "byte_looped", codec(false, looped));
  write("vfs_codecs", "sample_small", codec(true, small));
  write("vfs_codecs", "sample_looped", codec(true, looped));
}

void textSeeds() {
  // Exact cents, a few notes, a comment and a base frequency.
  write("tuning_file", "exact.tun",
        "; just intonation\n[Tuning]\nbasefreq=16.3516\nnote 0=0\nnote 1=111.731\nnote 2=203.91\n"
        "Note 3=315.641\nnote 4=386.314\nnote 5=498.045\nnote 6=590.224\nnote 7=701.955\n"
        "note 8=813.686\nnote 9=884.359\nnote 10=1017.596\nnote 11=1088.269\nnote 12=1200\n");
  // Carriage-return line ends: integer cents, all 128 notes.
  std::string integer = "[Tuning]\r";
  for (int i = 0; i < 128; ++i) integer += "note " + std::to_string(i) + "=" + std::to_string(i * 100) + "\r";
  write("tuning_file", "integer.tun", integer);

  // Scala scales: cents, ratios and a non-octave scale with a keyboard mapping after a zero byte.
  write("scala_file", "tet.scl",
        "! 12-TET.scl\n!\n12 tone equal temperament\n 12\n!\n 100.0\n 200.0\n 300.0\n 400.0\n 500.0\n"
        " 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 2/1\n");
  write("scala_file", "just.scl", "Just\r\n12\r\n16/15\r\n9/8 tone\r\n6/5\r\n5/4\r\n4/3\r\n45/32\r\n3/2\r\n"
        "8/5\r\n5/3\r\n9/5\r\n15/8\r\n2\r\n");
  // Twelve map entries follow the seven header values; an "x" leaves that key without a scale
  // degree, so only seven of the twelve are mapped.
  const std::string whiteKeys = "! white keys\n12\n21\n108\n60\n62\n297.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
  // The zero is added as a char, since a zero inside the literal would end the string there. The
  // scala_file target splits its input at this byte.
  write("scala_file", "bp_with_kbm",
        std::string("Bohlen-Pierce\n13\n27/25\n25/21\n9/7\n7/5\n75/49\n5/3\n9/5\n49/25\n15/7\n7/3\n63/25\n"
                    "25/9\n3/1\n") + '\0' + whiteKeys);
  write("keyboard_mapping_file", "white.kbm", whiteKeys);
  write("keyboard_mapping_file", "linear.kbm", "! linear\n0\n0\n127\n69\n69\n432.0\n0\n");
  // Tuning messages: a single-note change and a bulk dump with its checksum.
  write("mts_message", "single", Bytes{0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 60, 60, 0x20, 0x00, 61, 0x7F,
                                       0x7F, 0x7F, 0xF7});
  Bytes dump = {0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00};
  for (char c : std::string("Quarter tones   ")) dump.push_back(uint8_t(c));
  // Three bytes per key: a semitone number and a 14-bit fraction, high part first. 0x40 is half a
  // semitone, so keys 60 and 61 get 60.0 and 60.5, a quarter-tone step.
  for (int k = 0; k < 128; ++k) dump.insert(dump.end(), {uint8_t(k / 2 + 30), uint8_t(k % 2 ? 0x40 : 0), 0});
  uint8_t sum = 0;
  // The checksum starts at index 1 because the 0xF0 start byte is not part of it; the mask below
  // keeps the result a legal 7-bit data byte.
  for (size_t i = 1; i < dump.size(); ++i) sum ^= dump[i];
  dump.push_back(sum & 0x7F);
  dump.push_back(0xF7);
  write("mts_message", "bulk", dump);
  // MPE: an upper zone by its configuration message, a member bend range, an NRPN, notes bent and pressed.
  write("mpe_stream", "zones_and_notes",
        Bytes{15, 0, 0xBF, 101, 0, 0xBF, 100, 6, 0xBF, 6, 4, 0xB1, 101, 0, 0xB1, 100, 0, 0xB1, 6, 24, 0xB2, 99, 1,
              0xB2, 98, 2, 0xB2, 6, 9, 0xE1, 0, 80, 0x91, 60, 100, 0xD1, 90, 0, 0xB1, 74, 20, 0xE0, 127, 127, 0x81,
              60, 0});

  // The store writes this file itself. The last value holds a line break and a trailing backslash,
  // so the seed contains text that needs escaping.
  std::string conf = folder("settings_file") + "seed.conf";
  SettingsStore store(conf);
  if (!store.setString("path", "/opt/vorna/") || !store.setString("MidiOut", "1") ||
      !store.setString("DefaultGain", "0.75") || !store.setString("midicfg", "7:1,10:2,") ||
      !store.setString("importPath", "/home/user/patches\nwith a line break\\"))
    std::exit(1);

  MidiTrack conductor, notes;
  conductor.tempo(0, 120.0);
  conductor.tempo(960, 90.0);
  conductor.name(0, "seed");
  notes.program(0, 0, 5);
  notes.note(0, 240, 0, 60, 100);
  notes.controller(120, 0, 7, 90);
  notes.pitchBend(240, 1, 10000);
  notes.channelPressure(300, 2, 64);
  notes.note(480, 480, 3, 64, 80);
  // Format 1 carries the tempo track beside the notes; at 480 ticks per quarter note the change to
  // 90 falls after two quarters. Format 0 allows a single track, so it gets the notes alone.
  write("midi_file", "format1.mid", writeMidiFile(1, 480, {conductor, notes}));
  write("midi_file", "format0.mid", writeMidiFile(0, 96, {notes}));

  std::string colors = "; curve, handles, bounds...\n";
  // The factors keep each component within a byte for all 22 rows: the last row is 231, 234, 147.
  for (int i = 0; i < 22; ++i)
    colors += std::to_string(i * 11) + " " + std::to_string(255 - i) + " " + std::to_string(i * 7) + " 0\n";
  write("skin_colors", "colors.txt", colors);
  write("bmp", "rgb.bmp", bitmap(5, 3, 24, false));
  write("bmp", "grey.bmp", bitmap(7, 2, 8, true));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorna-fuzz-seeds <corpus folder>\n");
    return 2;
  }
  // Has to come before the seed functions, which build their paths from it. mkdir makes one level
  // only, so the parent folder must already exist.
  root = argv[1];
  mkdir(root.c_str(), 0755);
  plugInSeeds();
  resourceSeeds();
  textSeeds();
  return 0;
}
