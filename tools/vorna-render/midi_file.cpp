/*
 * Turns the bytes of a MIDI file into sorted channel messages and tempo changes. parseMidiFile
 * reads the header, then walks the chunks and hands each track to parseTrack, which appends to the
 * shared MidiFile and raises its endTick. Reads go through Cursor, whose checks throw through
 * fail, so a short file ends in an error instead of a read past the data. Sorting comes last, once
 * the declared tracks are in.
 */
#include "midi_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "render_error.h"

namespace vorna {
namespace {

constexpr size_t kMaxFileBytes = 16u << 20;
// Not implied by the size limit: with running status an event can take two bytes, so 16 MiB could
// hold about 8.39 million.
constexpr size_t kMaxEvents = 8000000;

[[noreturn]] void fail(const std::string& what) { throw RenderError(ExitCode::kFile, what); }

// A read cursor over [pos, end) that refuses to step past end.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t left() const { return (size_t)(end_ - p_); }
  bool atEnd() const { return p_ == end_; }
  size_t offset(const uint8_t* base) const { return (size_t)(p_ - base); }
  const uint8_t* here() const { return p_; }

  uint8_t byte(const char* what) {
    if (p_ == end_) fail(std::string("unexpected end of data in ") + what);
    return *p_++;
  }
  uint8_t peek(const char* what) const {
    if (p_ == end_) fail(std::string("unexpected end of data in ") + what);
    return *p_;
  }
  // Reads n bytes, highest first; n may be at most 4, or the first bytes are shifted out.
  uint32_t be(int n, const char* what) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | byte(what);
    return v;
  }
  // Variable-length quantity: at most four bytes, 28 bits.
  uint32_t vlq(const char* what) {
    // Each byte adds seven bits, and a clear top bit ends the number: 0x81 0x48 gives 1 * 128 + 72
    // = 200.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = byte(what);
      v = (v << 7) | (b & 0x7f);
      if (!(b & 0x80)) return v;
    }
    fail(std::string("variable-length number longer than four bytes in ") + what);
  }
  void skip(size_t n, const char* what) {
    // Compares with the bytes left before moving, so a huge n never forms a pointer past end_.
    if (n > left()) fail(std::string("unexpected end of data in ") + what);
    p_ += n;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

int channelMessageSize(uint8_t status) {
  switch (status & 0xf0) {
    case 0xc0:
    case 0xd0: return 2;
    default: return 3;
  }
}

// The cursor is a copy limited to this chunk. The caller skips the chunk by its own length, so
// stopping early here does no harm.
void parseTrack(Cursor c, uint16_t track, MidiFile& file) {
  uint64_t tick = 0;
  uint8_t running = 0;
  std::string where = "track " + std::to_string(track + 1);
  const char* w = where.c_str();
  while (!c.atEnd()) {
    tick += c.vlq(w);
    // Only peeked at: under running status this is already the first data byte and must stay
    // unread for the message loop below.
    uint8_t status = c.peek(w);
    if (status & 0x80) {
      c.byte(w);
    } else if (running) {
      status = running;
    } else {
      fail("data byte without a status byte in " + where);
    }

    if (status == 0xff) {
      // Meta and system exclusive events cancel running status, so the next channel message must
      // bring its own status byte.
      running = 0;
      uint8_t type = c.byte(w);
      uint32_t length = c.vlq(w);
      if (length > c.left()) fail("meta event runs past the end of " + where);
      const uint8_t* data = c.here();
      c.skip(length, w);
      if (type == 0x2f) break;  // end of track; anything after it is ignored
      if (type == 0x51) {
        if (length != 3) fail("tempo event of " + std::to_string(length) + " bytes in " + where);
        // The bytes 07 A1 20 give 500000 microseconds per quarter, which is 120 BPM.
        uint32_t micros = ((uint32_t)data[0] << 16) | ((uint32_t)data[1] << 8) | data[2];
        if (micros == 0) fail("tempo of zero in " + where);
        file.tempos.push_back({tick, micros});
      }
    } else if (status == 0xf0 || status == 0xf7) {
      running = 0;
      c.skip(c.vlq(w), w);
      ++file.skippedSysex;
    } else if (status >= 0xf0) {
      char text[64];
      std::snprintf(text, sizeof text, "status byte 0x%02X is not allowed in a file (", status);
      fail(text + where + ")");
    } else {
      running = status;
      MidiFileEvent e;
      e.tick = tick;
      e.track = track;
      e.size = (uint8_t)channelMessageSize(status);
      e.bytes[0] = status;
      for (int i = 1; i < e.size; ++i) {
        uint8_t d = c.byte(w);
        if (d & 0x80) fail("status byte where a data byte belongs in " + where);
        e.bytes[i] = d;
      }
      if (file.events.size() >= kMaxEvents) fail("more than 8 million events");
      file.events.push_back(e);
    }
  }
  // tick includes the delta before the end-of-track event, so silence written there lengthens the
  // song.
  file.endTick = std::max(file.endTick, tick);
}

}  // namespace

MidiFile parseMidiFile(const std::vector<uint8_t>& data) {
  MidiFile file;
  Cursor c(data.data(), data.size());
  if (data.size() < 4 || c.be(4, "header") != 0x4d546864u) fail("not a standard MIDI file (no MThd header)");
  uint32_t headerLength = c.be(4, "header");
  if (headerLength < 6) fail("header chunk too short");
  if (headerLength > c.left()) fail("unexpected end of data in header");
  // The fields get their own cursor while c moves over the whole header, so a header longer than
  // six bytes is accepted and its extra bytes ignored.
  Cursor header(c.here(), headerLength);
  c.skip(headerLength, "header");
  file.format = (int)header.be(2, "header");
  int declaredTracks = (int)header.be(2, "header");
  uint16_t division = (uint16_t)header.be(2, "header");
  if (file.format > 1)
    fail("MIDI file format " + std::to_string(file.format) + " is not supported (only 0 and 1)");
  if (declaredTracks == 0) fail("the file declares no tracks");
  if (file.format == 0 && declaredTracks != 1) fail("a format 0 file must hold exactly one track");
  // With the top bit set, the high byte is the negative frame rate and the low byte the ticks per
  // frame: 0xE728 means 25 * 40 = 1000 ticks a second. ticksPerQuarter then stays 0.
  if (division & 0x8000) {
    int fps = -(int8_t)(division >> 8);
    int ticksPerFrame = division & 0xff;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
      fail("invalid SMPTE time division");
    double rate = fps == 29 ? 29.97 : fps;
    file.secondsPerTick = 1.0 / (rate * ticksPerFrame);
  } else {
    if (division == 0) fail("time division of zero ticks per quarter note");
    file.ticksPerQuarter = division;
  }

  // Chunks of other types are skipped without being counted, and data after the last declared
  // track is not read.
  while (file.trackCount < declaredTracks) {
    if (c.atEnd()) {
      fail("the file ends after " + std::to_string(file.trackCount) + " of " +
           std::to_string(declaredTracks) + " tracks");
    }
    uint32_t type = c.be(4, "chunk header");
    uint32_t length = c.be(4, "chunk header");
    if (length > c.left()) fail("chunk runs past the end of the file (truncated file?)");
    if (type == 0x4d54726bu) {  // MTrk
      parseTrack(Cursor(c.here(), length), (uint16_t)file.trackCount, file);
      ++file.trackCount;
    }
    c.skip(length, "chunk");
  }

  // Simultaneous events keep track order and, within a track, file order.
  std::stable_sort(file.events.begin(), file.events.end(),
                   [](const MidiFileEvent& a, const MidiFileEvent& b) {
                     if (a.tick != b.tick) return a.tick < b.tick;
                     return a.track < b.track;
                   });
  // Stable, so tempo changes on one tick keep the order in which they were read.
  std::stable_sort(file.tempos.begin(), file.tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  return file;
}

MidiFile readMidiFile(const std::string& path) {
  std::vector<uint8_t> bytes = readFileBytes(path, kMaxFileBytes);
  try {
    return parseMidiFile(bytes);
  } catch (const RenderError& e) {
    fail(path + ": " + e.what());
  }
}

}  // namespace vorna
