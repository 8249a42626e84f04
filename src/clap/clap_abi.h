// The parts of the CLAP 1.2 binary interface the instrument uses, declared from the published interface:
// the entry, the plug-in factory, the plug-in and host objects, the events, the process call and the
// extensions (audio-ports, note-ports, params, state, gui, timer-support, posix-fd-support, latency,
// thread-check, note-name, preset-load) and the preset-discovery factory. Layouts are checked below for
// 64-bit and 32-bit targets. Only the CLAP adapter (src/clap/) and the test host include this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clap {

extern "C" {

// ---- basics
struct Version {
  // Twelve bytes with 4-byte alignment. Where a pointer follows, 64-bit targets insert four bytes
  // of padding, so PluginEntry::init is at 16 there and at 12 on 32-bit targets.
  uint32_t major, minor, revision;
};
constexpr Version kVersion = {1, 2, 0};
using Id = uint32_t;
// The id value that stands for "none", so no real port or parameter may use it.
constexpr Id kInvalidId = UINT32_MAX;
// These sizes include the terminating zero and are part of the binary layout: changing one moves
// the fields behind the array, such as ParamInfo::minValue at 1296.
constexpr size_t kNameSize = 256;
constexpr size_t kPathSize = 1024;

// Declared ahead because the function pointers below take pointers to these types before their
// definitions.
struct Host;
struct Plugin;
struct InputEvents;
struct OutputEvents;

// ---- the entry and the plug-in factory
struct PluginEntry {
  Version clapVersion;
  bool (*init)(const char* pluginPath);
  void (*deinit)();
  // Returns an untyped pointer; the id decides what it is cast to, PluginFactory for
  // kPluginFactoryId or PresetDiscoveryFactory for the preset-discovery ids. Null means the id is
  // not supported.
  const void* (*getFactory)(const char* factoryId);
};

struct PluginDescriptor {
  Version clapVersion;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manualUrl;
  const char* supportUrl;
  const char* version;
  const char* description;
  // An array of strings ended by a null pointer, since no count is passed with it.
  const char* const* features;
};

constexpr const char* kPluginFactoryId = "clap.plugin-factory";
// Descriptors are fetched by index below getPluginCount, but a plug-in is created by the id string
// found in its descriptor.
struct PluginFactory {
  uint32_t (*getPluginCount)(const PluginFactory* factory);
  const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, uint32_t index);
  const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

// The host's half of the connection. Each call gets the Host pointer back, so the host can reach
// its own object through hostData, which the plug-in leaves alone.
struct Host {
  Version clapVersion;
  void* hostData;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // The id selects the table behind the untyped pointer, such as HostParams for kExtParams. The
  // result is null when the host lacks the extension, so test it before use.
  const void* (*getExtension)(const Host* host, const char* extensionId);
  void (*requestRestart)(const Host* host);
  void (*requestProcess)(const Host* host);
  // May be called from any thread; the host answers later with Plugin::onMainThread.
  void (*requestCallback)(const Host* host);
};

// ---- events
constexpr uint16_t kCoreEventSpace = 0;
// The numbers are part of the interface and cannot be reordered. They have meaning only when the
// header's spaceId is kCoreEventSpace; other spaces number their own types.
enum EventType : uint16_t {
  kEventNoteOn = 0,
  kEventNoteOff = 1,
  kEventNoteChoke = 2,
  kEventNoteEnd = 3,
  kEventNoteExpression = 4,
  kEventParamValue = 5,
  kEventParamMod = 6,
  kEventParamGestureBegin = 7,
  kEventParamGestureEnd = 8,
  kEventTransport = 9,
  kEventMidi = 10,
  kEventMidiSysex = 11,
  kEventMidi2 = 12,
};
constexpr uint32_t kEventIsLive = 1u << 0;
constexpr uint32_t kEventDontRecord = 1u << 1;

// Every event starts with this header, so a reader checks spaceId and type here before casting to
// the full struct. size counts the whole event with its header (40 for EventNote), and time is the
// frame offset within the current block.
struct EventHeader {
  uint32_t size;
  uint32_t time;
  uint16_t spaceId;
  uint16_t type;
  uint32_t flags;
};

// Note on, off, choke and end share this layout, told apart by header.type. In noteId, portIndex,
// channel and key, -1 is the wildcard. Six bytes of padding after key put velocity at 32.
struct EventNote {
  EventHeader header;
  int32_t noteId;
  int16_t portIndex;
  int16_t channel;
  int16_t key;
  double velocity;
};

enum NoteExpressionId : int32_t {
  kExpressionVolume = 0,      // 0 to 4, linear gain
  kExpressionPan = 1,         // 0 left, 0.5 centre, 1 right
  kExpressionTuning = 2,      // semitones, -120 to 120
  kExpressionVibrato = 3,
  kExpressionExpression = 4,
  kExpressionBrightness = 5,  // 0 to 1
  kExpressionPressure = 6,    // 0 to 1
};

// As large as EventNote, but expressionId comes first and moves noteId from 16 to 20, so the two
// structs cannot be read through each other.
struct EventNoteExpression {
  EventHeader header;
  int32_t expressionId;
  int32_t noteId;
  int16_t portIndex;
  int16_t channel;
  int16_t key;
  double value;
};

// Its size depends on the target because of the cookie pointer: 56 bytes with 64-bit pointers, 48
// with 32-bit ones.
struct EventParamValue {
  EventHeader header;
  Id paramId;
  // The pointer the plug-in gave in ParamInfo::cookie, handed back so it can skip the lookup by
  // id. It may be null, and then paramId has to be used.
  void* cookie;
  int32_t noteId;
  int16_t portIndex;
  int16_t channel;
  int16_t key;
  double value;
};

// Used for both the begin and the end of a gesture; only header.type tells which.
struct EventParamGesture {
  EventHeader header;
  Id paramId;
};

// Song positions are fixed-point integers with 31 fractional bits: 1.5 beats is stored as
// 3221225472. Divide by this factor as a double to keep the fraction.
constexpr int64_t kBeatTimeFactor = int64_t(1) << 31;
// These bits belong to EventTransport::flags, not to the header's flags. A field counts only when
// its bit is set, so test kTransportHasTempo before reading tempo.
constexpr uint32_t kTransportHasTempo = 1u << 0;
constexpr uint32_t kTransportHasBeatsTimeline = 1u << 1;
constexpr uint32_t kTransportIsPlaying = 1u << 4;

struct EventTransport {
  EventHeader header;
  // Four bytes of padding follow, since the 64-bit positions start at 24.
  uint32_t flags;
  int64_t songPosBeats;
  int64_t songPosSeconds;
  double tempo;
  double tempoInc;
  int64_t loopStartBeats;
  int64_t loopEndBeats;
  int64_t loopStartSeconds;
  int64_t loopEndSeconds;
  int64_t barStart;
  int32_t barNumber;
  uint16_t timeSignatureNumerator;
  uint16_t timeSignatureDenominator;
};

// Holds short messages of up to three bytes; longer ones travel as EventMidiSysex. The data ends
// at 21 and the struct is padded to 24.
struct EventMidi {
  EventHeader header;
  uint16_t portIndex;
  uint8_t data[3];
};

struct EventMidiSysex {
  EventHeader header;
  uint16_t portIndex;
  // Only the pointer is in the event, so copying the struct does not copy the message. A receiver
  // that needs the bytes after the call must copy them itself.
  const uint8_t* buffer;
  // Byte count of buffer, distinct from header.size, which measures this struct.
  uint32_t size;
};

// A list reached through callbacks: pass the list itself as the first argument so its owner can
// find ctx. Valid indices run from 0 to size() - 1, and events come sorted by time.
struct InputEvents {
  void* ctx;
  uint32_t (*size)(const InputEvents* list);
  const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents {
  void* ctx;
  // Returns false when the event was not taken, for example when the list is full.
  bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

// ---- processing
struct AudioBuffer {
  // One pointer per channel, so a sample is data32[channel][frame]. data64 is the double-precision
  // alternative to it.
  float** data32;
  double** data64;
  uint32_t channelCount;
  uint32_t latency;
  // Bit n set says that channel n holds one value for the whole block. It is a hint, and the
  // samples still have to be filled in.
  uint64_t constantMask;
};

// Plugin::process returns a plain int32_t, so these values are converted on return.
enum ProcessStatus : int32_t {
  kProcessError = 0,
  kProcessContinue = 1,
  kProcessContinueIfNotQuiet = 2,
  kProcessTail = 3,
  kProcessSleep = 4,
};

// One block of work. framesCount is the length of every channel buffer and the bound for event
// times; the two port counts give the lengths of the audio arrays.
struct Process {
  int64_t steadyTime;
  uint32_t framesCount;
  // Null when the host runs without a transport, so check it before reading tempo or position.
  const EventTransport* transport;
  const AudioBuffer* audioInputs;
  AudioBuffer* audioOutputs;
  uint32_t audioInputsCount;
  uint32_t audioOutputsCount;
  const InputEvents* inEvents;
  const OutputEvents* outEvents;
};

// The call order is init, activate, startProcessing, process for each block, then stopProcessing,
// deactivate and destroy. The order of the members is fixed as well, since the host calls by
// offset: process is the tenth pointer, at 72 with 64-bit pointers and at 36 with 32-bit ones.
struct Plugin {
  const PluginDescriptor* desc;
  // Belongs to the plug-in: the callbacks are plain functions and find their instance through it.
  void* pluginData;
  bool (*init)(const Plugin* plugin);
  void (*destroy)(const Plugin* plugin);
  // The frame bounds hold for each process call until deactivate, so buffers can be allocated here
  // for maxFrames.
  bool (*activate)(const Plugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void (*deactivate)(const Plugin* plugin);
  bool (*startProcessing)(const Plugin* plugin);
  void (*stopProcessing)(const Plugin* plugin);
  void (*reset)(const Plugin* plugin);
  int32_t (*process)(const Plugin* plugin, const Process* process);
  const void* (*getExtension)(const Plugin* plugin, const char* id);
  void (*onMainThread)(const Plugin* plugin);
};

// ---- audio-ports
constexpr const char* kExtAudioPorts = "clap.audio-ports";
constexpr const char* kPortStereo = "stereo";
constexpr uint32_t kAudioPortIsMain = 1u << 0;
struct AudioPortInfo {
  Id id;
  char name[kNameSize];
  uint32_t flags;
  uint32_t channelCount;
  const char* portType;
  // Id of the port in the other direction that may share this port's buffer, or kInvalidId for
  // none.
  Id inPlacePair;
};
// Inputs and outputs are numbered separately: isInput picks the list and index counts within it.
struct PluginAudioPorts {
  uint32_t (*count)(const Plugin* plugin, bool isInput);
  bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

// ---- note-ports
constexpr const char* kExtNotePorts = "clap.note-ports";
// Dialects combine as bits in supportedDialects, while preferredDialect names a single one: CLAP
// and MIDI together are 1 | 2 = 3.
constexpr uint32_t kNoteDialectClap = 1u << 0;
constexpr uint32_t kNoteDialectMidi = 1u << 1;
constexpr uint32_t kNoteDialectMidiMpe = 1u << 2;
constexpr uint32_t kNoteDialectMidi2 = 1u << 3;
struct NotePortInfo {
  Id id;
  uint32_t supportedDialects;
  uint32_t preferredDialect;
  char name[kNameSize];
};
struct PluginNotePorts {
  uint32_t (*count)(const Plugin* plugin, bool isInput);
  bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, NotePortInfo* info);
};

// ---- params
constexpr const char* kExtParams = "clap.params";
// The bit positions are fixed by the interface, gaps included: automatable is 32, not the next
// free value after readonly.
constexpr uint32_t kParamIsStepped = 1u << 0;
constexpr uint32_t kParamIsHidden = 1u << 2;
constexpr uint32_t kParamIsReadonly = 1u << 3;
constexpr uint32_t kParamIsAutomatable = 1u << 5;
// A separate set for HostParams::rescan. The values overlap with the parameter flags above
// (kParamRescanValues equals kParamIsStepped), so the compiler will not notice a mix-up.
constexpr uint32_t kParamRescanValues = 1u << 0;
constexpr uint32_t kParamRescanText = 1u << 1;
constexpr uint32_t kParamRescanInfo = 1u << 2;
constexpr uint32_t kParamRescanAll = 1u << 3;
// On both targets minValue is at 1296. With 64-bit pointers name starts at 16 and the fields meet
// exactly; with 32-bit ones it starts at 12 and four bytes of padding follow module.
struct ParamInfo {
  Id id;
  uint32_t flags;
  void* cookie;
  char name[kNameSize];
  char module[kPathSize];
  double minValue;
  double maxValue;
  double defaultValue;
};
// Only getInfo takes an index; the other calls take the id that getInfo reported, so ids need not
// be consecutive.
struct PluginParams {
  uint32_t (*count)(const Plugin* plugin);
  bool (*getInfo)(const Plugin* plugin, uint32_t paramIndex, ParamInfo* info);
  bool (*getValue)(const Plugin* plugin, Id paramId, double* value);
  bool (*valueToText)(const Plugin* plugin, Id paramId, double value, char* out, uint32_t capacity);
  bool (*textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
  // Carries parameter events when no process call does, so it must apply them the same way as
  // process.
  void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};
struct HostParams {
  void (*rescan)(const Host* host, uint32_t flags);
  void (*clear)(const Host* host, Id paramId, uint32_t flags);
  void (*requestFlush)(const Host* host);
};

// ---- state
constexpr const char* kExtState = "clap.state";
// read may deliver fewer bytes than asked, so callers loop until it returns 0 at the end of the
// data or a negative value on error.
struct InputStream {
  void* ctx;
  int64_t (*read)(const InputStream* stream, void* buffer, uint64_t size);
};
struct OutputStream {
  void* ctx;
  // Returns the number of bytes taken, which may be less than size; the rest has to be offered
  // again.
  int64_t (*write)(const OutputStream* stream, const void* buffer, uint64_t size);
};
struct PluginState {
  bool (*save)(const Plugin* plugin, const OutputStream* stream);
  bool (*load)(const Plugin* plugin, const InputStream* stream);
};
struct HostState {
  void (*markDirty)(const Host* host);
};

// ---- gui, timers and file descriptors
constexpr const char* kExtGui = "clap.gui";
constexpr const char* kWindowApiX11 = "x11";
constexpr const char* kWindowApiWin32 = "win32";
// api says which union member is valid: x11 for kWindowApiX11, win32 for kWindowApiWin32. Reading
// a different one would misread the handle.
struct Window {
  const char* api;
  union {
    unsigned long x11;
    void* win32;
    void* cocoa;
    void* ptr;
  };
};
// Three one-byte flags and one byte of padding precede the aspect ratio, which gives 12 bytes.
struct GuiResizeHints {
  bool canResizeHorizontally;
  bool canResizeVertically;
  bool preserveAspectRatio;
  uint32_t aspectRatioWidth;
  uint32_t aspectRatioHeight;
};
// create comes first and destroy last; setParent passes the host's window for an embedded view,
// and setTransient one for a floating window to stay above.
struct PluginGui {
  bool (*isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
  bool (*getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
  bool (*create)(const Plugin* plugin, const char* api, bool isFloating);
  void (*destroy)(const Plugin* plugin);
  bool (*setScale)(const Plugin* plugin, double scale);
  bool (*getSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*canResize)(const Plugin* plugin);
  bool (*getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
  // width and height go in as the wanted size and come back as the nearest one the plug-in
  // accepts, ready for setSize.
  bool (*adjustSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*setSize)(const Plugin* plugin, uint32_t width, uint32_t height);
  bool (*setParent)(const Plugin* plugin, const Window* window);
  bool (*setTransient)(const Plugin* plugin, const Window* window);
  void (*suggestTitle)(const Plugin* plugin, const char* title);
  bool (*show)(const Plugin* plugin);
  bool (*hide)(const Plugin* plugin);
};
struct HostGui {
  void (*resizeHintsChanged)(const Host* host);
  bool (*requestResize)(const Host* host, uint32_t width, uint32_t height);
  bool (*requestShow)(const Host* host);
  bool (*requestHide)(const Host* host);
  void (*closed)(const Host* host, bool wasDestroyed);
};

constexpr const char* kExtTimerSupport = "clap.timer-support";
struct PluginTimerSupport {
  void (*onTimer)(const Plugin* plugin, Id timerId);
};
// registerTimer writes the id through timerId; the same id arrives in onTimer and is needed to
// unregister.
struct HostTimerSupport {
  bool (*registerTimer)(const Host* host, uint32_t periodMs, Id* timerId);
  bool (*unregisterTimer)(const Host* host, Id timerId);
};

constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";
constexpr uint32_t kFdRead = 1u << 0;
constexpr uint32_t kFdWrite = 1u << 1;
constexpr uint32_t kFdError = 1u << 2;
struct PluginPosixFdSupport {
  void (*onFd)(const Plugin* plugin, int fd, uint32_t flags);
};
// A descriptor is its own key here, so no id is handed out. The flags are the kFd bits, combined
// with "or" for more than one condition.
struct HostPosixFdSupport {
  bool (*registerFd)(const Host* host, int fd, uint32_t flags);
  bool (*modifyFd)(const Host* host, int fd, uint32_t flags);
  bool (*unregisterFd)(const Host* host, int fd);
};

// ---- latency, thread-check, note-name
constexpr const char* kExtLatency = "clap.latency";
struct PluginLatency {
  uint32_t (*get)(const Plugin* plugin);
};

constexpr const char* kExtThreadCheck = "clap.thread-check";
struct HostThreadCheck {
  bool (*isMainThread)(const Host* host);
  bool (*isAudioThread)(const Host* host);
};

constexpr const char* kExtNoteName = "clap.note-name";
// The order is port, key, channel, unlike the note events, where channel comes before key; fill it
// by name and not by position.
struct NoteName {
  char name[kNameSize];
  int16_t port;
  int16_t key;
  int16_t channel;
};
struct PluginNoteName {
  uint32_t (*count)(const Plugin* plugin);
  bool (*get)(const Plugin* plugin, uint32_t index, NoteName* noteName);
};

// ---- preset discovery and preset-load
constexpr const char* kPresetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
// A second id for the same factory table. Ids are matched as whole strings, so getFactory has to
// compare against both.
constexpr const char* kPresetDiscoveryFactoryIdCompat = "clap.preset-discovery-factory/draft-2";
// Decides how a location is read: as a file path for the first kind, while for the second the
// presets are inside the plug-in and location is null.
constexpr uint32_t kPresetLocationFile = 0;
constexpr uint32_t kPresetLocationPlugin = 1;
constexpr uint32_t kPresetIsFactoryContent = 1u << 0;

struct UniversalPluginId {
  const char* abi;
  const char* id;
};
// A provider reports through this while getMetadata runs. beginPreset opens a preset and the calls
// after it describe that one until the next beginPreset; a false return asks the provider to stop.
struct PresetMetadataReceiver {
  void* receiverData;
  void (*onError)(const PresetMetadataReceiver* receiver, int32_t osError, const char* message);
  bool (*beginPreset)(const PresetMetadataReceiver* receiver, const char* name, const char* loadKey);
  void (*addPluginId)(const PresetMetadataReceiver* receiver, const UniversalPluginId* pluginId);
  void (*setSoundpackId)(const PresetMetadataReceiver* receiver, const char* soundpackId);
  void (*setFlags)(const PresetMetadataReceiver* receiver, uint32_t flags);
  void (*addCreator)(const PresetMetadataReceiver* receiver, const char* creator);
  void (*setDescription)(const PresetMetadataReceiver* receiver, const char* description);
  void (*setTimestamps)(const PresetMetadataReceiver* receiver, uint64_t created, uint64_t modified);
  void (*addFeature)(const PresetMetadataReceiver* receiver, const char* feature);
  void (*addExtraInfo)(const PresetMetadataReceiver* receiver, const char* key, const char* value);
};
struct PresetFiletype {
  const char* name;
  const char* description;
  const char* fileExtension;
};
struct PresetLocation {
  uint32_t flags;
  const char* name;
  uint32_t kind;
  const char* location;
};
struct PresetSoundpack {
  uint32_t flags;
  const char* id;
  const char* name;
  const char* description;
  const char* homepageUrl;
  const char* vendor;
  const char* imagePath;
  uint64_t releaseTimestamp;
};
struct PresetProviderDescriptor {
  Version clapVersion;
  const char* id;
  const char* name;
  const char* vendor;
};
struct PresetProvider {
  const PresetProviderDescriptor* desc;
  void* providerData;
  bool (*init)(const PresetProvider* provider);
  void (*destroy)(const PresetProvider* provider);
  bool (*getMetadata)(const PresetProvider* provider, uint32_t locationKind, const char* location,
                      const PresetMetadataReceiver* receiver);
  const void* (*getExtension)(const PresetProvider* provider, const char* id);
};
// The host's side of discovery: a provider declares its file types and locations here from its
// init, and getMetadata is later called for what is found there.
struct PresetIndexer {
  Version clapVersion;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexerData;
  bool (*declareFiletype)(const PresetIndexer* indexer, const PresetFiletype* filetype);
  bool (*declareLocation)(const PresetIndexer* indexer, const PresetLocation* location);
  bool (*declareSoundpack)(const PresetIndexer* indexer, const PresetSoundpack* soundpack);
  const void* (*getExtension)(const PresetIndexer* indexer, const char* id);
};
// Works as PluginFactory does: descriptors by index, creation by the id in the descriptor.
struct PresetDiscoveryFactory {
  uint32_t (*count)(const PresetDiscoveryFactory* factory);
  const PresetProviderDescriptor* (*getDescriptor)(const PresetDiscoveryFactory* factory, uint32_t index);
  const PresetProvider* (*create)(const PresetDiscoveryFactory* factory, const PresetIndexer* indexer,
                                  const char* providerId);
};

constexpr const char* kExtPresetLoad = "clap.preset-load/2";
constexpr const char* kExtPresetLoadCompat = "clap.preset-load.draft/2";
// Takes the kind, location and load key that discovery reported, so a preset found by a provider
// can be loaded without translation.
struct PluginPresetLoad {
  bool (*fromLocation)(const Plugin* plugin, uint32_t locationKind, const char* location, const char* loadKey);
};
// The outcome goes back with the same location and key, which lets the host match it to its
// request.
struct HostPresetLoad {
  void (*onError)(const Host* host, uint32_t locationKind, const char* location, const char* loadKey,
                  int32_t osError, const char* message);
  void (*loaded)(const Host* host, uint32_t locationKind, const char* location, const char* loadKey);
};

}  // extern "C"

// ---- layouts: the interface is C, with natural alignment (doubles and 64-bit integers on 8 bytes
// on both Windows targets; 32-bit Linux x86 aligns them on 4 and is not a target).
static_assert(sizeof(Version) == 12, "version");
// A mismatch stops the build. That matters because the other side is a separately built binary,
// where a shifted field would only show up as wrong data at run time.
static_assert(sizeof(EventHeader) == 16, "event header");
static_assert(offsetof(EventNote, noteId) == 16 && offsetof(EventNote, key) == 24, "note event");
static_assert(offsetof(EventNote, velocity) == 32 && sizeof(EventNote) == 40, "note event");
static_assert(offsetof(EventNoteExpression, noteId) == 20 && offsetof(EventNoteExpression, key) == 28,
              "note expression event");
static_assert(offsetof(EventNoteExpression, value) == 32 && sizeof(EventNoteExpression) == 40,
              "note expression event");
static_assert(sizeof(EventParamGesture) == 20, "gesture event");
static_assert(sizeof(EventMidi) == 24 && offsetof(EventMidi, data) == 18, "midi event");
static_assert(offsetof(EventTransport, songPosBeats) == 24 && offsetof(EventTransport, tempo) == 40, "transport");
static_assert(offsetof(EventTransport, barNumber) == 96 && sizeof(EventTransport) == 104, "transport");
// Written in terms of the pointer size, so one check covers both targets: 32 bytes with 64-bit
// pointers, 24 with 32-bit ones.
static_assert(offsetof(AudioBuffer, channelCount) == 2 * sizeof(void*) && sizeof(AudioBuffer) == 2 * sizeof(void*) + 16,
              "audio buffer");
static_assert(sizeof(NotePortInfo) == 268, "note port info");
// 256 + 3 * 2 = 262; nothing in it needs more than 2-byte alignment, so there is no padding at the
// end.
static_assert(sizeof(NoteName) == 262, "note name");
static_assert(sizeof(GuiResizeHints) == 12, "resize hints");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// Sizes that depend on the pointer width are checked per target: here 12 + 4 bytes of padding + 3
// * 8 = 40.
static_assert(sizeof(PluginEntry) == 40 && offsetof(PluginEntry, init) == 16, "entry");
static_assert(sizeof(PluginDescriptor) == 88, "descriptor");
static_assert(sizeof(Host) == 88 && offsetof(Host, getExtension) == 56, "host");
static_assert(sizeof(Plugin) == 96 && offsetof(Plugin, process) == 72, "plugin");
static_assert(offsetof(EventParamValue, cookie) == 24 && offsetof(EventParamValue, noteId) == 32, "param event");
static_assert(offsetof(EventParamValue, value) == 48 && sizeof(EventParamValue) == 56, "param event");
static_assert(offsetof(EventMidiSysex, buffer) == 24 && sizeof(EventMidiSysex) == 40, "sysex event");
static_assert(sizeof(Process) == 64 && offsetof(Process, audioInputsCount) == 40 && offsetof(Process, inEvents) == 48,
              "process");
static_assert(offsetof(AudioPortInfo, portType) == 272 && sizeof(AudioPortInfo) == 288, "audio port info");
static_assert(offsetof(ParamInfo, name) == 16 && offsetof(ParamInfo, minValue) == 1296 &&
                  sizeof(ParamInfo) == 1320,
              "param info");
static_assert(sizeof(Window) == 16, "window");
static_assert(sizeof(PresetLocation) == 32 && sizeof(PresetProviderDescriptor) == 40, "preset location");
static_assert(sizeof(PresetIndexer) == 88 && offsetof(PresetIndexer, indexerData) == 48, "indexer");
#elif UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PluginEntry) == 24 && offsetof(PluginEntry, init) == 12, "entry");
static_assert(sizeof(PluginDescriptor) == 48, "descriptor");
static_assert(sizeof(Host) == 48 && offsetof(Host, getExtension) == 32, "host");
static_assert(sizeof(Plugin) == 48 && offsetof(Plugin, process) == 36, "plugin");
static_assert(offsetof(EventParamValue, cookie) == 20 && offsetof(EventParamValue, noteId) == 24, "param event");
// key ends at 34, and value still moves up to 40 because doubles are aligned on 8 bytes here too.
static_assert(offsetof(EventParamValue, value) == 40 && sizeof(EventParamValue) == 48, "param event");
static_assert(offsetof(EventMidiSysex, buffer) == 20 && sizeof(EventMidiSysex) == 28, "sysex event");
static_assert(offsetof(Process, transport) == 12 && offsetof(Process, audioInputsCount) == 24 &&
                  sizeof(Process) == 40,
              "process");
static_assert(offsetof(AudioPortInfo, portType) == 268 && sizeof(AudioPortInfo) == 276, "audio port info");
static_assert(offsetof(ParamInfo, name) == 12 && offsetof(ParamInfo, minValue) == 1296 &&
                  sizeof(ParamInfo) == 1320,
              "param info");
static_assert(sizeof(Window) == 8, "window");
static_assert(sizeof(PresetLocation) == 16 && sizeof(PresetProviderDescriptor) == 24, "preset location");
static_assert(sizeof(PresetIndexer) == 48 && offsetof(PresetIndexer, indexerData) == 28, "indexer");
#endif

}  // namespace clap
