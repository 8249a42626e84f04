// The CLAP plug-in's state loader: the bytes through the state extension's load, read from a stream
// that hands them over in pieces (the first byte sets the piece size, 1 to 256 bytes a call). A refused
// state changes nothing the host can see; an accepted one saves back to a state that loads again.
#include <cstring>

#include "clap/clap_entry.h"
#include "clap/clap_plugin.h"
#include "fuzz_util.h"

namespace {

struct Stream {
  const uint8_t* data;
  size_t size, position, piece;
};

int64_t readPiece(const clap::InputStream* s, void* out, uint64_t room) {
  auto* b = static_cast<Stream*>(s->ctx);
  size_t n = b->size - b->position;
  if (n > b->piece) n = b->piece;
  if (n > room) n = size_t(room);
  std::memcpy(out, b->data + b->position, n);
  b->position += n;
  return int64_t(n);
}

int64_t writeAll(const clap::OutputStream* s, const void* data, uint64_t size) {
  auto* out = static_cast<vorna::fuzz::Bytes*>(s->ctx);
  const auto* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + size);
  return int64_t(size);
}

const clap::Host kHost = {clap::kVersion, nullptr, "fuzz", "", "", "",
                          [](const clap::Host*, const char*) -> const void* { return nullptr; },
                          [](const clap::Host*) {}, [](const clap::Host*) {}, [](const clap::Host*) {}};

const clap::Plugin& plugin() {
  static const clap::Plugin* made = [] {
    vorna::fuzz::quietErrors();
    vorna::fuzz::useScratchSettings();
    const auto* factory = static_cast<const clap::PluginFactory*>(vorna::clapEntryFactory(clap::kPluginFactoryId));
    const clap::Plugin* p = factory->createPlugin(factory, &kHost, vorna::kClapDescriptor.id);
    FUZZ_CHECK(p && p->init(p));
    return p;
  }();
  return *made;
}

vorna::fuzz::Bytes save(const clap::Plugin& p, const clap::PluginState& state) {
  vorna::fuzz::Bytes out;
  clap::OutputStream stream{&out, writeAll};
  FUZZ_CHECK(state.save(&p, &stream));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const clap::Plugin& p = plugin();
  const auto* state = static_cast<const clap::PluginState*>(p.getExtension(&p, clap::kExtState));
  FUZZ_CHECK(state != nullptr);
  const vorna::fuzz::Bytes before = save(p, *state);
  Stream in{data + 1, size - 1, 0, size_t(data[0]) + 1};
  clap::InputStream stream{&in, readPiece};
  const bool loaded = state->load(&p, &stream);
  const vorna::fuzz::Bytes after = save(p, *state);
  if (!loaded) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  Stream again{after.data(), after.size(), 0, 4096};
  clap::InputStream stream2{&again, readPiece};
  FUZZ_CHECK(state->load(&p, &stream2));
  FUZZ_CHECK(save(p, *state) == after);
  return 0;
}
