/*
 * Adapts the Instrument to the CLAP plug-in interface. The host calls through a table of C
 * callbacks that lead back to the object; init creates the instrument, activate prepares it, and
 * process turns host events into instrument events and renders the block in pieces. Edits made in
 * the editor travel the other way, through a lock-free ring that process or flush empties into the
 * host's output events. State, presets and the editor window all work on the same instrument, so
 * its presence is what shows that init succeeded.
 */
#include "clap/clap_plugin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "clap/factory_bank.h"
#include "effects/effect.h"
#include "patch/param_index.h"
#include "patch/param_table.h"
#include "platform/settings_store.h"

namespace vorna {

namespace {

// The list has no count: the closing null is what ends it for the host, so new entries go before
// it.
const char* const kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};

// A function-local static is built on first use, so the folder does not depend on the order in
// which other files' globals are initialised.
std::string& moduleFolderStore() {
  static std::string folder;
  return folder;
}

// Covers two effect slots lying side by side in the parameter numbering, each kParameterCount
// long. valueToText uses it to find parameters whose text depends on the loaded effect.
bool isEffectParameter(int index) {
  return index >= param::kEffectParam && index < param::kEffectParam + 2 * Effect::kParameterCount;
}

// The largest state a host may hand back: far above any bank the instrument writes.
constexpr uint64_t kMaxStateSize = 64u << 20;

// How often the editor is driven from the host's timer.
constexpr uint32_t kEditorTimerMs = 20;

}  // namespace

// The id here is what the plug-in factory compares with a host's request and what the preset
// metadata names, so it must stay the same for hosts to find the plug-in again.
const clap::PluginDescriptor kClapDescriptor = {
    clap::kVersion,
    "com.kestrum.vorna",
    "Vorna",
    "Kestrum",
    "",
    "",
    "",
    "1.04",
    "Polyphonic FM and additive synthesizer",
    kFeatures,
};

// Keeps everything up to and including the last separator, of either kind: "/plugins/vorna.clap"
// gives "/plugins/". A bare file name has no separator and gives an empty folder. The settings
// store is told the same folder, so both stay in step.
void setClapModulePath(const char* pluginPath) {
  std::string path = pluginPath ? pluginPath : "";
  size_t separator = path.find_last_of("/\\");
  moduleFolderStore() = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  SettingsStore::setModuleFolder(moduleFolderStore());
}

const std::string& clapModuleFolder() { return moduleFolderStore(); }

// ---- the plug-in object's function table ---------------------------------------------------

ClapPlugin::ClapPlugin(const clap::Host* host) : host_(host) {
  // The lambdas capture nothing and so convert to plain function pointers. Each gets back to its
  // object through self(p), which is why pluginData is filled in here, before the host sees the
  // table.
  plugin_.desc = &kClapDescriptor;
  plugin_.pluginData = this;
  plugin_.init = [](const clap::Plugin* p) { return self(p)->init(); };
  // The host's destroy call ends the object itself, so neither the table nor the object may be
  // touched afterwards.
  plugin_.destroy = [](const clap::Plugin* p) { delete self(p); };
  plugin_.activate = [](const clap::Plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
    return self(p)->activate(rate, minFrames, maxFrames);
  };
  plugin_.deactivate = [](const clap::Plugin* p) { self(p)->deactivate(); };
  // Processing may start only between activate and deactivate; there is nothing else to prepare,
  // and so stopProcessing is empty.
  plugin_.startProcessing = [](const clap::Plugin* p) { return self(p)->active_; };
  plugin_.stopProcessing = [](const clap::Plugin*) {};
  plugin_.reset = [](const clap::Plugin* p) {
    // The instrument exists only after a successful init, so a reset before that does nothing.
    if (Instrument* instrument = self(p)->instrument_.get()) instrument->releaseAllVoices();
  };
  plugin_.process = [](const clap::Plugin* p, const clap::Process* process) { return self(p)->process(process); };
  plugin_.getExtension = [](const clap::Plugin* p, const char* id) { return self(p)->extension(id); };
  plugin_.onMainThread = [](const clap::Plugin* p) { self(p)->onMainThread(); };
}

ClapPlugin::~ClapPlugin() {
  // The editor is reached through the instrument, so the window and its host registrations must go
  // before the instrument does.
  guiDestroy();
  instrument_.reset();
}

// Fetches the host's extensions, then builds the instrument. A repeated call finds the instrument
// and returns true without building a second one. Host extensions may not be queried earlier than
// init in CLAP, so these lookups cannot move to the constructor. Each may come back null, and the
// users of these pointers test them.
bool ClapPlugin::init() {
  if (instrument_) return true;
  hostParams_ = hostExtension<clap::HostParams>(clap::kExtParams);
  hostState_ = hostExtension<clap::HostState>(clap::kExtState);
  hostGui_ = hostExtension<clap::HostGui>(clap::kExtGui);
  hostTimer_ = hostExtension<clap::HostTimerSupport>(clap::kExtTimerSupport);
  hostFd_ = hostExtension<clap::HostPosixFdSupport>(clap::kExtPosixFdSupport);
  hostThreads_ = hostExtension<clap::HostThreadCheck>(clap::kExtThreadCheck);
  // The event buffer is allocated once here, so that process can fill it without allocating on the
  // audio thread.
  events_.reset(new (std::nothrow) InstrumentEvent[kMaxEvents]);
  if (!events_) return false;
  instrument_.reset(new (std::nothrow) Instrument(this));
  if (!instrument_ || !instrument_->isInitialised()) {
    // Dropping a half-built instrument keeps the rule that a non-null instrument_ means init
    // succeeded; activate and extension rely on it.
    instrument_.reset();
    return false;
  }
  return true;
}

bool ClapPlugin::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
  if (!instrument_ || active_) return false;
  // Writing the range test as a negated "inside" check also turns away NaN, for which both
  // comparisons are false. The block limit is 1048576 frames, well inside an int, so the cast
  // below cannot overflow.
  if (!(sampleRate >= 1000.0 && sampleRate <= 1536000.0) || maxFrames == 0 || maxFrames > (1u << 20) ||
      minFrames > maxFrames)
    return false;
  // Rate and block size are set while the instrument is still suspended, and resume follows them.
  // active_ is set last, so process refuses to render until all of this is done.
  instrument_->setSampleRate(float(sampleRate));
  instrument_->setBlockSize(int(maxFrames));
  instrument_->resume();
  active_ = true;
  return true;
}

void ClapPlugin::deactivate() {
  // Makes the call harmless when nothing is active and keeps each suspend paired with an earlier
  // resume.
  if (!active_) return;
  instrument_->suspend();
  active_ = false;
}

// ---- processing ----------------------------------------------------------------------------

bool ClapPlugin::applyParamValue(const clap::EventHeader* event) {
  // The event's own size is checked before the cast, since reading a shorter event as a parameter
  // value would run past its end.
  if (event->size < sizeof(clap::EventParamValue)) return false;
  const auto* e = reinterpret_cast<const clap::EventParamValue*>(event);
  // Comparing as unsigned needs one test, because an id has no negative values. Infinite and NaN
  // values are dropped here; finite ones outside 0 to 1 are clamped below.
  if (e->paramId >= uint32_t(Instrument::parameterCount()) || !std::isfinite(e->value)) return false;
  instrument_->setParameter(int(e->paramId), float(std::clamp(e->value, 0.0, 1.0)));
  return true;
}

// Converts one host event into an InstrumentEvent and appends it to events_. The frame is counted
// from the start of the piece being gathered, not from the start of the host's block. Events that
// are too short, out of range or of no use to the instrument return early and leave the queue
// unchanged. Parameter values do not come here, because process applies them itself.
void ClapPlugin::translate(const clap::EventHeader* event, int frame) {
  InstrumentEvent out;
  switch (event->type) {
    case clap::kEventNoteOn:
    case clap::kEventNoteOff:
    case clap::kEventNoteChoke: {
      if (event->size < sizeof(clap::EventNote)) return;
      const auto* e = reinterpret_cast<const clap::EventNote*>(event);
      if (e->key < 0 || e->key > 127 || e->channel > 15) return;
      const bool on = event->type == clap::kEventNoteOn;
      const double v = std::isfinite(e->velocity) ? std::clamp(e->velocity, 0.0, 1.0) : 0.0;
      // CLAP velocities run from 0 to 1 and the instrument's from 0 to 127: 0.5 gives 63.5, which
      // rounds to 64.
      int velocity = int(std::lround(v * 127.0));
      // In MIDI a note-on with velocity 0 means note-off, so a very soft note is held at 1: 0.003
      // gives 0.381, rounds to 0 and is raised to 1.
      if (on) velocity = std::max(velocity, 1);
      out = InstrumentEvent::note(on, frame, e->channel < 0 ? 0 : e->channel, e->key, velocity, e->noteId);
      break;
    }
    case clap::kEventNoteExpression: {
      if (event->size < sizeof(clap::EventNoteExpression)) return;
      const auto* e = reinterpret_cast<const clap::EventNoteExpression*>(event);
      using X = InstrumentEvent::NoteExpression;
      X expression;
      switch (e->expressionId) {
        case clap::kExpressionTuning: expression = X::kTuning; break;
        case clap::kExpressionVolume: expression = X::kVolume; break;
        case clap::kExpressionPan: expression = X::kPan; break;
        case clap::kExpressionPressure: expression = X::kPressure; break;
        case clap::kExpressionBrightness: expression = X::kBrightness; break;
        default: return;  // vibrato and expression: the instrument has no such per-note input
      }
      // Only the upper limits are checked: a negative key or channel is CLAP's wildcard and passes
      // on to the instrument, along with the note id.
      if (!std::isfinite(e->value) || e->key > 127 || e->channel > 15) return;
      out = InstrumentEvent::noteExpression(frame, expression, float(e->value), e->noteId, e->channel, e->key);
      break;
    }
    case clap::kEventMidi: {
      if (event->size < sizeof(clap::EventMidi)) return;
      const auto* e = reinterpret_cast<const clap::EventMidi*>(event);
      if (!InstrumentEvent::fromMidi(e->data, frame, out)) return;
      break;
    }
    case clap::kEventMidiSysex: {
      if (event->size < sizeof(clap::EventMidiSysex)) return;
      const auto* e = reinterpret_cast<const clap::EventMidiSysex*>(event);
      if (!e->buffer || e->size == 0) return;
      out = InstrumentEvent::sysex(frame, e->buffer, e->size);
      break;
    }
    default: return;  // modulation, transport changes inside the block, MIDI 2, other spaces
  }
  // The buffer has a fixed size; once it is full, further events of this piece are dropped rather
  // than written past the end. renderTo sets the count back to zero after each piece.
  if (eventCount_ < kMaxEvents) events_[eventCount_++] = out;
}

// Reader side of the gesture ring. Takes entries in the order they were queued and pushes each as
// a host event at time 0, so a begin, its values and its end reach the host in sequence.
void ClapPlugin::sendQueuedGestures(const clap::OutputEvents* out) {
  if (!out || !out->tryPush) return;
  uint32_t read = gestureRead_.load(std::memory_order_relaxed);
  // The acquire load pairs with the release store in queueGesture, so every entry below this index
  // is completely written before it is read.
  const uint32_t write = gestureWrite_.load(std::memory_order_acquire);
  for (; read != write; ++read) {
    const Gesture& g = gestures_[read % kGestureRing];
    bool pushed;
    if (g.type == clap::kEventParamValue) {
      clap::EventParamValue e{};
      e.header = {sizeof e, 0, clap::kCoreEventSpace, g.type, 0};
      e.paramId = g.param;
      // In CLAP, -1 in these fields matches everything, so the value applies to the parameter as a
      // whole and not to a single note.
      e.noteId = -1;
      e.portIndex = e.channel = e.key = -1;
      e.value = g.value;
      pushed = out->tryPush(out, &e.header);
    } else {
      clap::EventParamGesture e{};
      e.header = {sizeof e, 0, clap::kCoreEventSpace, g.type, 0};
      e.paramId = g.param;
      pushed = out->tryPush(out, &e.header);
    }
    if (!pushed) break;  // the rest go with the next block
  }
  // Publishing the new read index hands the slots back to the writer, so it must come after the
  // entries have been read. An entry the host refused is not counted and is tried again next time.
  gestureRead_.store(read, std::memory_order_release);
}

// Renders one host block into the first output's two float channels. Queued editor gestures go out
// first. Then events are read in order: notes and MIDI are gathered, and a parameter value closes
// the current piece. With 512 frames, a note at 64, a value at 128 and a note at 200, the first
// piece has 128 frames with a note at offset 64; after the value is applied, the second has 384
// frames with a note at offset 72.
int32_t ClapPlugin::process(const clap::Process* process) {
  // The check runs only in builds with assertions on, and only if the host offers its thread-check
  // extension.
  assert(!hostThreads_ || !hostThreads_->isAudioThread || hostThreads_->isAudioThread(host_));
  if (!active_ || !process) return clap::kProcessError;
  const int frames = int(process->framesCount);
  if (process->audioOutputsCount < 1 || !process->audioOutputs) return clap::kProcessError;
  const clap::AudioBuffer& output = process->audioOutputs[0];
  if (output.channelCount < 2 || !output.data32 || !output.data32[0] || !output.data32[1])
    return clap::kProcessError;
  float* left = output.data32[0];
  float* right = output.data32[1];

  sendQueuedGestures(process->outEvents);

  Transport transport;
  // Stays null when the host sends no transport, so the instrument can tell that apart from a
  // stopped one.
  const Transport* transportOfBlock = nullptr;
  if (const clap::EventTransport* t = process->transport) {
    transport.tempoValid = (t->flags & clap::kTransportHasTempo) != 0;
    transport.tempo = t->tempo;
    transport.positionValid = (t->flags & clap::kTransportHasBeatsTimeline) != 0;
    // CLAP gives the song position as a fixed-point integer; dividing by the factor gives beats,
    // so a value of one and a half times the factor becomes 1.5.
    transport.beatPosition = double(t->songPosBeats) / double(clap::kBeatTimeFactor);
    transport.playing = (t->flags & clap::kTransportIsPlaying) != 0;
    transportOfBlock = &transport;
  }

  // The block is rendered in pieces that end where a parameter value comes: the value acts from its
  // own sample.
  int start = 0;
  eventCount_ = 0;
  // Renders from start up to end with the events gathered so far, then begins a new piece there.
  // An empty piece is skipped only if it has no events: events left at the very end of the block
  // still go to the instrument, in a piece of zero frames.
  auto renderTo = [&](int end) {
    if (end <= start && eventCount_ == 0) return;
    ProcessBlock block;
    block.left = left + start;
    block.right = right + start;
    block.frames = end - start;
    block.events = events_.get();
    block.eventCount = eventCount_;
    // The transport describes the block's first sample, so only the piece that starts there gets
    // it; handing it to a later piece would move the position back.
    block.transport = start == 0 ? transportOfBlock : nullptr;
    instrument_->process(block);
    eventCount_ = 0;
    start = end;
  };
  const clap::InputEvents* in = process->inEvents;
  const uint32_t count = in && in->size && in->get ? in->size(in) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const clap::EventHeader* event = in->get(in, i);
    // Event types are numbered within their space, so an event from another space could carry the
    // same number with a different layout.
    if (!event || event->spaceId != clap::kCoreEventSpace || event->size < sizeof(clap::EventHeader)) continue;
    // The time is limited as an unsigned number first, since a huge one would turn negative as an
    // int. The lower limit is start: with 100 frames already rendered, an event stamped 64 acts at
    // 100.
    const int at = std::clamp(int(std::min<uint32_t>(event->time, uint32_t(frames))), start, frames);
    if (event->type == clap::kEventParamValue) {
      // A value at the piece's own start needs no rendering, so several values on the same sample
      // cost no extra pieces.
      if (at > start) renderTo(at);
      applyParamValue(event);
    } else {
      translate(event, at - start);
    }
  }
  // Renders what follows the last parameter value, or the whole block if there was none.
  renderTo(frames);
  return clap::kProcessContinue;
}

// ---- params --------------------------------------------------------------------------------

bool ClapPlugin::paramInfo(uint32_t index, clap::ParamInfo* info) {
  if (!info || index >= uint32_t(Instrument::parameterCount())) return false;
  *info = {};
  const int i = int(index);
  info->id = index;  // the parameter's index is its id, fixed for good
  // A parameter is offered either as automatable or as hidden, so hosts keep the others out of
  // their lists.
  info->flags = Instrument::isAutomatable(i) ? clap::kParamIsAutomatable : clap::kParamIsHidden;
  instrument_->getParameterName(i, info->name, Instrument::kNameSize);
  info->minValue = 0.0;
  info->maxValue = 1.0;
  // The method has the same name as the table lookup, so the lookup is written with its namespace;
  // without it the member would be found instead.
  info->defaultValue = std::clamp(double(vorna::paramInfo(i).defaultValue), 0.0, 1.0);
  return true;
}

// Writes a value as text for the host without changing the parameter. The instrument can show only
// its current value, so any other value goes through the parameter table's display function, which
// is enough for all but the effect parameters. A false return means that no text can be given.
bool ClapPlugin::valueToText(clap::Id id, double value, char* out, uint32_t capacity) {
  if (!out || capacity == 0 || id >= uint32_t(Instrument::parameterCount()) || !std::isfinite(value)) return false;
  const int i = int(id);
  const float v = float(std::clamp(value, 0.0, 1.0));
  char display[64] = {};
  // Exact comparison works here: a current value read by the host goes from float to double and
  // back without loss.
  if (v == instrument_->getParameter(i)) {
    instrument_->getParameterDisplay(i, display, sizeof display);
  } else if (!isEffectParameter(i)) {
    vorna::paramInfo(i).display(v, display);
  } else {
    return false;  // an effect's display depends on the effect in its slot: only its own value shows
  }
  char label[16] = {};
  instrument_->getParameterLabel(i, label, sizeof label);
  const char* start = display;
  while (*start == ' ') ++start;
  // Some parameters have a single space as their label, which counts as none. Leading spaces of
  // the display go too, so " 12.5" with label "Hz" becomes "12.5 Hz".
  const bool hasLabel = label[0] && std::strcmp(label, " ") != 0;
  std::snprintf(out, capacity, hasLabel ? "%s %s" : "%s", start, label);
  return true;
}

bool ClapPlugin::textToValue(clap::Id id, const char* text, double* value) {
  if (!text || !value || id >= uint32_t(Instrument::parameterCount())) return false;
  // The parser writes to a local, so the caller's value stays as it was when the text cannot be
  // understood.
  float v = 0.0f;
  if (!instrument_->parameterFromText(int(id), text, v)) return false;
  *value = v;
  return true;
}

// Exchanges parameter values with the host without rendering audio. Incoming values take effect at
// once and their times are ignored, since there is no block to split; queued editor gestures then
// go out as they do in process.
void ClapPlugin::flush(const clap::InputEvents* in, const clap::OutputEvents* out) {
  const uint32_t count = in && in->size && in->get ? in->size(in) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const clap::EventHeader* event = in->get(in, i);
    if (event && event->spaceId == clap::kCoreEventSpace && event->type == clap::kEventParamValue)
      applyParamValue(event);
  }
  sendQueuedGestures(out);
}

// ---- state ---------------------------------------------------------------------------------

bool ClapPlugin::save(const clap::OutputStream* stream) {
  if (!stream || !stream->write) return false;
  int size = 0;
  std::unique_ptr<uint8_t[]> chunk = instrument_->makeChunk(false, size);
  if (!chunk || size <= 0) return false;
  int64_t written = 0;
  // A stream may accept fewer bytes than offered, so writing goes on from where it stopped: 10000
  // bytes to a host that takes 4096 at a time need three calls, the last of 1808. Zero counts as
  // failure, as the loop would otherwise never end.
  while (written < size) {
    const int64_t n = stream->write(stream, chunk.get() + written, uint64_t(size - written));
    if (n <= 0) return false;
    written += n;
  }
  return true;
}

// Reads the whole stream before touching the instrument, so a read error or an oversized state
// leaves the current sound as it was. The chunk flag is false as in save, and the two must match.
bool ClapPlugin::load(const clap::InputStream* stream) {
  if (!stream || !stream->read) return false;
  std::vector<uint8_t> data;
  uint8_t piece[4096];
  for (;;) {
    const int64_t n = stream->read(stream, piece, sizeof piece);
    // A count larger than the buffer cannot be true, and copying that many bytes would read past
    // piece.
    if (n < 0 || uint64_t(n) > sizeof piece) return false;
    if (n == 0) break;
    // The limit is 67108864 bytes, checked before the data grows; it also keeps the size within
    // the int that setChunk takes.
    if (data.size() + uint64_t(n) > kMaxStateSize) return false;
    data.insert(data.end(), piece, piece + n);
  }
  if (data.empty() || !instrument_->setChunk(data.data(), int(data.size()), false)) return false;
  // The host holds its own copy of values and texts, so after a load it has to be told to read
  // them all again.
  if (hostParams_ && hostParams_->rescan) hostParams_->rescan(host_, clap::kParamRescanValues | clap::kParamRescanText);
  return true;
}

// ---- gui -----------------------------------------------------------------------------------

namespace {
#ifdef _WIN32
const char* const kOwnWindowApi = clap::kWindowApiWin32;
#else
const char* const kOwnWindowApi = clap::kWindowApiX11;
#endif
}  // namespace

// Only records that a window was asked for; the editor opens in guiSetParent, once there is a
// parent to open it in. Floating windows and other window systems are refused.
bool ClapPlugin::guiCreate(const char* api, bool floating) {
  if (!instrument_ || !instrument_->editorLink() || floating || !api || std::strcmp(api, kOwnWindowApi) != 0)
    return false;
  guiCreated_ = true;
  return true;
}

void ClapPlugin::guiDestroy() {
  // Both registrations are withdrawn before the editor closes, so the host no longer watches a
  // descriptor of a connection that is about to go. Each field returns to its "none" value, which
  // makes a second call, such as the destructor's, do nothing.
  if (timerId_ != clap::kInvalidId && hostTimer_ && hostTimer_->unregisterTimer)
    hostTimer_->unregisterTimer(host_, timerId_);
  timerId_ = clap::kInvalidId;
  if (watchedFd_ >= 0 && hostFd_ && hostFd_->unregisterFd) hostFd_->unregisterFd(host_, watchedFd_);
  watchedFd_ = -1;
  if (guiOpen_ && instrument_ && instrument_->editorLink()) instrument_->editorLink()->close();
  guiOpen_ = false;
  guiCreated_ = false;
}

// Works before the window is open, since a host usually asks for the size first in order to make
// the parent. The outputs are written only when the editor reports a positive size.
bool ClapPlugin::guiSize(uint32_t* width, uint32_t* height) {
  if (!guiCreated_ || !width || !height) return false;
  int w = 0, h = 0;
  instrument_->editorLink()->getSize(w, h);
  if (w <= 0 || h <= 0) return false;
  *width = uint32_t(w);
  *height = uint32_t(h);
  return true;
}

bool ClapPlugin::guiSetParent(const clap::Window* window) {
  if (!guiCreated_ || guiOpen_ || !window || !window->api || std::strcmp(window->api, kOwnWindowApi) != 0)
    return false;
#ifdef _WIN32
  void* parent = window->win32;
#else
  // An X11 window is a number and not an address; it is carried in the pointer-sized argument that
  // open takes on both platforms.
  void* parent = reinterpret_cast<void*>(uintptr_t(window->x11));
#endif
  if (!parent) return false;
  EditorLink* editor = instrument_->editorLink();
  if (!editor->open(parent)) return false;
  // Set as soon as the editor is open, because guiIdle and guiDestroy test it before they touch
  // the window.
  guiOpen_ = true;
  // Driven by whichever the host offers: a timer, the display connection's descriptor, or both.
  if (hostTimer_ && hostTimer_->registerTimer) {
    clap::Id id = clap::kInvalidId;
    // The id is kept only if the host accepts the timer; otherwise timerId_ stays invalid and
    // guiDestroy has nothing to withdraw.
    if (hostTimer_->registerTimer(host_, kEditorTimerMs, &id)) timerId_ = id;
  }
#ifndef _WIN32
  const int fd = editor->connectionFd();
  if (fd >= 0 && hostFd_ && hostFd_->registerFd && hostFd_->registerFd(host_, fd, clap::kFdRead)) watchedFd_ = fd;
#endif
  return true;
}

void ClapPlugin::guiIdle() {
  if (guiOpen_ && instrument_ && instrument_->editorLink()) instrument_->editorLink()->idle();
}

// ---- preset-load ---------------------------------------------------------------------------

bool ClapPlugin::loadPreset(uint32_t kind, const char* location, const char* loadKey) {
  int program = -1;
  bool loaded = false;
  // Only presets inside the plug-in are accepted, and the location goes unused apart from being
  // reported back to the host.
  if (kind == clap::kPresetLocationPlugin && parseFactoryLoadKey(loadKey, program)) {
    std::vector<uint8_t> chunk;
    if (factoryProgramChunk(clapModuleFolder(), program, *instrument_, chunk)) {
      // Reached only after the program's chunk has been read, so a bad key or an unreadable bank
      // never gets as far as switching programs. The true passed to setChunk marks a single
      // program, where load passes false.
      instrument_->setProgram(program);
      loaded = instrument_->setChunk(chunk.data(), int(chunk.size()), true) != 0;
    }
  }
  // The host hears about the result in either case, through whichever of the two callbacks it
  // provides.
  if (const auto* hostLoad = hostExtension<clap::HostPresetLoad>(clap::kExtPresetLoad)) {
    if (loaded && hostLoad->loaded) hostLoad->loaded(host_, kind, location, loadKey);
    if (!loaded && hostLoad->onError) hostLoad->onError(host_, kind, location, loadKey, 0, "no such factory program");
  }
  if (loaded && hostParams_ && hostParams_->rescan)
    hostParams_->rescan(host_, clap::kParamRescanValues | clap::kParamRescanText);
  return loaded;
}

// ---- extensions ----------------------------------------------------------------------------

const void* ClapPlugin::extension(const char* id) {
  // Asked only after a successful init; before it (or after a failed one) there is nothing to offer.
  if (!id || !instrument_) return nullptr;
  // The tables hold no instance data, so all instances share them; the callbacks reach their own
  // object through the plug-in pointer. Being static, they stay valid after this call, as the host
  // keeps the pointers.
  static const clap::PluginAudioPorts audioPorts = {
      [](const clap::Plugin*, bool isInput) -> uint32_t { return isInput ? 0 : 1; },
      [](const clap::Plugin*, uint32_t index, bool isInput, clap::AudioPortInfo* info) {
        if (isInput || index != 0 || !info) return false;
        *info = {};
        info->id = 0;
        std::snprintf(info->name, sizeof info->name, "%s", "Output");
        info->flags = clap::kAudioPortIsMain;
        info->channelCount = 2;
        info->portType = clap::kPortStereo;
        // With no audio input there is no buffer that could be shared with the output.
        info->inPlacePair = clap::kInvalidId;
        return true;
      }};
  static const clap::PluginNotePorts notePorts = {
      [](const clap::Plugin*, bool isInput) -> uint32_t { return isInput ? 1 : 0; },
      [](const clap::Plugin*, uint32_t index, bool isInput, clap::NotePortInfo* info) {
        if (!isInput || index != 0 || !info) return false;
        *info = {};
        info->id = 0;
        info->supportedDialects = clap::kNoteDialectClap | clap::kNoteDialectMidi;
        info->preferredDialect = clap::kNoteDialectClap;
        std::snprintf(info->name, sizeof info->name, "%s", "Notes");
        return true;
      }};
  static const clap::PluginParams params = {
      [](const clap::Plugin*) { return uint32_t(Instrument::parameterCount()); },
      [](const clap::Plugin* p, uint32_t index, clap::ParamInfo* info) { return self(p)->paramInfo(index, info); },
      [](const clap::Plugin* p, clap::Id id, double* value) {
        if (!value || id >= uint32_t(Instrument::parameterCount())) return false;
        *value = self(p)->instrument_->getParameter(int(id));
        return true;
      },
      [](const clap::Plugin* p, clap::Id id, double value, char* out, uint32_t capacity) {
        return self(p)->valueToText(id, value, out, capacity);
      },
      [](const clap::Plugin* p, clap::Id id, const char* text, double* value) {
        return self(p)->textToValue(id, text, value);
      },
      [](const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out) {
        self(p)->flush(in, out);
      }};
  static const clap::PluginState state = {
      [](const clap::Plugin* p, const clap::OutputStream* s) { return self(p)->save(s); },
      [](const clap::Plugin* p, const clap::InputStream* s) { return self(p)->load(s); }};
  static const clap::PluginLatency latency = {[](const clap::Plugin*) -> uint32_t { return 0; }};
  static const clap::PluginGui gui = {
      [](const clap::Plugin* p, const char* api, bool floating) {
        return self(p)->instrument_ && self(p)->instrument_->editorLink() && !floating && api &&
               std::strcmp(api, kOwnWindowApi) == 0;
      },
      [](const clap::Plugin*, const char** api, bool* floating) {
        if (!api || !floating) return false;
        *api = kOwnWindowApi;
        *floating = false;
        return true;
      },
      [](const clap::Plugin* p, const char* api, bool floating) { return self(p)->guiCreate(api, floating); },
      [](const clap::Plugin* p) { self(p)->guiDestroy(); },
      // The editor's size follows its own zoom setting, not the host's scale.
      [](const clap::Plugin*, double) { return false; },
      [](const clap::Plugin* p, uint32_t* w, uint32_t* h) { return self(p)->guiSize(w, h); },
      [](const clap::Plugin*) { return false; },
      [](const clap::Plugin*, clap::GuiResizeHints*) { return false; },
      [](const clap::Plugin* p, uint32_t* w, uint32_t* h) { return self(p)->guiSize(w, h); },
      [](const clap::Plugin* p, uint32_t w, uint32_t h) {
        uint32_t ownW = 0, ownH = 0;
        // The host cannot resize the window: a size is accepted only if it is the one the editor
        // already has.
        return self(p)->guiSize(&ownW, &ownH) && ownW == w && ownH == h;
      },
      [](const clap::Plugin* p, const clap::Window* window) { return self(p)->guiSetParent(window); },
      [](const clap::Plugin*, const clap::Window*) { return false; },
      [](const clap::Plugin*, const char*) {},
      [](const clap::Plugin* p) { return self(p)->guiCreated_; },
      [](const clap::Plugin* p) { return self(p)->guiCreated_; }};
  static const clap::PluginTimerSupport timer = {[](const clap::Plugin* p, clap::Id id) {
    // Ids other than the registered one are ignored. Timer and descriptor may both be active, and
    // both lead to the same guiIdle.
    if (id == self(p)->timerId_) self(p)->guiIdle();
  }};
  static const clap::PluginPosixFdSupport fd = {[](const clap::Plugin* p, int fd, uint32_t) {
    if (fd == self(p)->watchedFd_) self(p)->guiIdle();
  }};
  static const clap::PluginPresetLoad presetLoad = {
      [](const clap::Plugin* p, uint32_t kind, const char* location, const char* loadKey) {
        return self(p)->loadPreset(kind, location, loadKey);
      }};

  if (!std::strcmp(id, clap::kExtAudioPorts)) return &audioPorts;
  if (!std::strcmp(id, clap::kExtNotePorts)) return &notePorts;
  if (!std::strcmp(id, clap::kExtParams)) return &params;
  if (!std::strcmp(id, clap::kExtState)) return &state;
  if (!std::strcmp(id, clap::kExtLatency)) return &latency;
  if (!std::strcmp(id, clap::kExtPresetLoad) || !std::strcmp(id, clap::kExtPresetLoadCompat)) return &presetLoad;
  // Without an editor these extensions are not offered, so the host does not try to open a window.
  if (instrument_ && instrument_->editorLink()) {
    if (!std::strcmp(id, clap::kExtGui)) return &gui;
    if (!std::strcmp(id, clap::kExtTimerSupport)) return &timer;
#ifndef _WIN32
    if (!std::strcmp(id, clap::kExtPosixFdSupport)) return &fd;
#endif
  }
  return nullptr;
}

void ClapPlugin::onMainThread() {
  // Taking and clearing the flag in one step merges several requests into one rescan, and a
  // request that arrives just afterwards sets the flag again for its own callback.
  if (rescanWanted_.exchange(false) && hostParams_ && hostParams_->rescan)
    hostParams_->rescan(host_, clap::kParamRescanValues | clap::kParamRescanText);
}

// ---- host services -------------------------------------------------------------------------

void ClapPlugin::queueGesture(uint16_t type, int index, double value) {
  // The editor's thread writes, the audio thread (or a flush) reads; a full ring drops the news.
  const uint32_t write = gestureWrite_.load(std::memory_order_relaxed);
  // The indexes only count up, and their unsigned difference is the number of waiting entries. The
  // acquire load makes sure the reader has finished with a slot before it is written again.
  if (write - gestureRead_.load(std::memory_order_acquire) >= kGestureRing) return;
  gestures_[write % kGestureRing] = {type, uint32_t(index), value};
  // Published after the slot is filled; the other way round, the reader could take a half-written
  // entry.
  gestureWrite_.store(write + 1, std::memory_order_release);
  // Asks the host for a flush, so that edits also reach it while no audio is being processed.
  if (hostParams_ && hostParams_->requestFlush) hostParams_->requestFlush(host_);
}

void ClapPlugin::beginEdit(int index) { queueGesture(clap::kEventParamGestureBegin, index, 0.0); }

void ClapPlugin::parameterEdited(int index, float value) {
  queueGesture(clap::kEventParamValue, index, double(value));
  // Tells the host that the project has unsaved changes, which a value event alone need not do.
  if (hostState_ && hostState_->markDirty) hostState_->markDirty(host_);
}

void ClapPlugin::endEdit(int index) { queueGesture(clap::kEventParamGestureEnd, index, 0.0); }

// Returns false if the host has no resize support or refuses the size; non-positive sizes are
// stopped before the unsigned casts, which would make them huge.
bool ClapPlugin::requestEditorSize(int width, int height) {
  return hostGui_ && hostGui_->requestResize && width > 0 && height > 0 &&
         hostGui_->requestResize(host_, uint32_t(width), uint32_t(height));
}

void ClapPlugin::displayChanged() {
  // May come from any thread: the host is asked to call back on its main thread.
  rescanWanted_.store(true);
  // The flag is set before the callback is requested, so that onMainThread finds it even if the
  // host calls at once.
  if (host_ && host_->requestCallback) host_->requestCallback(host_);
}

}  // namespace vorna
