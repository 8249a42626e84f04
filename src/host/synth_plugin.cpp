#include "host/synth_plugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "effects/effect.h"
#include "effects/effect_factory.h"
#include "engine/filter.h"
#include "engine/tuning.h"
#include "engine/voice.h"
#include "host/controller_map.h"
#include "host/pan_table.h"
#include "patch/int_param.h"
#include "patch/param.h"
#include "patch/param_index.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "platform/error_report.h"
#include "platform/settings_store.h"
#include "resources/wave_catalogue.h"

namespace vorna {

namespace {

std::atomic<int> gInstances{0};
std::mutex gModuleMutex;
std::atomic<EditorFactory> gEditorFactory{nullptr};

void copyText(char* out, const char* text, size_t size) {
  std::snprintf(out, size, "%s", text);
}

}  // namespace

int liveInstanceCount() { return gInstances.load(); }

void useInheritingLock(std::recursive_mutex& lock) {
#if defined(__linux__) && defined(__GLIBCXX__)
  // A host's audio thread runs at real-time priority. With priority inheritance a thread that holds the
  // lock runs at the audio thread's priority while the audio thread waits for it, so no ordinary thread
  // of the machine can hold up the one that holds the lock. Set before anyone uses the lock.
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return;
  if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
      pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0) {
    pthread_mutex_t* handle = lock.native_handle();
    pthread_mutex_destroy(handle);
    if (pthread_mutex_init(handle, &attributes) != 0) {
      // Without priority inheritance (a system that does not offer it): a plain recursive lock again.
      pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
      pthread_mutex_init(handle, &attributes);
    }
  }
  pthread_mutexattr_destroy(&attributes);
#else
  (void)lock;
#endif
}

void SynthPlugin::setEditorFactory(EditorFactory factory) { gEditorFactory.store(factory); }

SynthPlugin::SynthPlugin(vst::audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
  useInheritingLock(lock_);
  edited_ = std::make_unique<Program>();
  bank_ = std::make_unique<Bank>();
  settings_ = std::make_unique<SettingsStore>();

  tuningTable_.reset(new (std::nothrow) float[128]);
  bendTable_.reset(new (std::nothrow) float[128]);
  if (!tuningTable_ || !bendTable_) {
    tuningTable_.reset();
    bendTable_.reset();
    reportError(ErrorCode::kOutOfMemory, kErrorCaption);
    return;
  }
  for (int i = 0; i < 128; ++i) bendTable_[i] = 1.0f;
  buildTuningTable(edited_->objectAs<TuningParam>(obj::kTuning), tuningTable_.get());
  // Every curve table exists before the first note.
  caches_.makeCurveTables(*edited_);

  makeEffectPool();
  makeParallelBuffers(blockSize_);
  clipboard_ = std::make_unique<Program>();
  incoming_ = std::make_unique<Program>();
  preparedTables_ = std::make_unique<PreparedTables>();

  controllers_.readSetting();
  defaultGain_ = settings_->getFloat("DefaultGain", 1.0f);
  mts_.configure(settings_->getInt("MtsReceive", 1) != 0, settings_->getInt("MtsDevice", 0));

  {
    std::lock_guard<std::mutex> guard(gModuleMutex);
    if (gInstances.fetch_add(1) == 0) {
      // First instance: the controller bindings.
      ControllerMap::load(*settings_);
    }
  }
  // The first user builds the wave catalogue from the plug-in directory, the last destroys it.
  sharedWaves::acquire(pluginPath(*settings_, "").value_or(""));
  waveUser_ = true;

  setNumInputs(0);
  setNumOutputs(2);
  canProcessReplacing();
  programsAreChunks();
  hasClip(false);
  isSynth();
  setUniqueID(kUniqueId);
  hasEditor();

  bendFactor_ = 1.0f;
  setPanPosition(64);
  setSampleRate(44100.0f);

  if (!loadStartupBank()) setProgram(0);
  suspend();

  constructing_ = false;
  // The instance is ready exactly when its editor loaded the skin. A build
  // without an editor makes instances without one.
  if (EditorFactory factory = gEditorFactory.load()) {
    EditorLink* editor = factory(*this);
    if (!editor) {
      reportError(ErrorCode::kOutOfMemory, kErrorCaption);
      suspend();
      return;
    }
    if (!editor->isUsable()) {
      delete editor->editorObject();
      suspend();
      return;
    }
    editorLink_ = editor;
    setEditor(editor->editorObject());
  }
  initialised_ = true;
  suspend();
}

SynthPlugin::~SynthPlugin() {
  releaseAllVoices();
  clipboard_.reset();
  // The bank as the session left it, in the user's data folder (the plug-in folder may be
  // read-only), with the editor detached.
  EditorLink* editor = editorLink_;
  editorLink_ = nullptr;
  if (initialised_) presetFiles_.saveSessionBank();
  // The editor goes before the program and the bank it shows.
  if (editor) {
    setEditor(nullptr);
    delete editor->editorObject();
  }
  freeParallelBuffers();
  effects_[0] = effects_[1] = nullptr;
  for (auto& slot : effectPool_)
    for (auto& effect : slot) effect.reset();
  pool_.reset();
  if (waveUser_) sharedWaves::release();
  if (tuningTable_) {
    std::lock_guard<std::mutex> guard(gModuleMutex);
    gInstances.fetch_sub(1);
  }
}

// ---- parameters -------------------------------------------------------------

void SynthPlugin::setParameter(vst::VstInt32 index, float value) {
  float stored = value;
  bool tellEditor;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Within a prepared program switch the editor hears of every value once the lock is free again.
    tellEditor = !holdEditorNews_;
    if (index >= 0 && index < kNumParams) {
      // Hosts, chunks and patch text may carry any number: the mappings take 0..1.
      if (!(value >= 0.0f))
        value = 0.0f;
      else if (value > 1.0f)
        value = 1.0f;
      const ParamInfo& info = paramInfo(index);
      stored = info.apply(*this, info.index, value);
      edited_->setValue(index, stored);
    }
  }
  if (editorLink_ && tellEditor) editorLink_->setParameter(index, stored);
}

float SynthPlugin::getParameter(vst::VstInt32 index) {
  if (index < 0 || index >= kNumParams) return 0.0f;
  // MIDI controllers change values on the audio thread.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return edited_->value(index);
}

void SynthPlugin::setParameterAutomated(vst::VstInt32 index, float value) {
  setParameter(index, value);
  if (!controllers_.midiOut())
    callHost(vst::audioMasterAutomate, index, 0, nullptr, value);
  else
    controllers_.send(index, value, renderPosition_);
}

void SynthPlugin::incrementParameter(int index) {
  if (index < 0 || index >= kNumParams) return;
  float v = getParameter(index) + paramInfo(index).step;
  if (v <= 1.0f) setParameterAutomated(index, v);
}

void SynthPlugin::decrementParameter(int index) {
  if (index < 0 || index >= kNumParams) return;
  float v = getParameter(index) - paramInfo(index).step;
  if (v >= 0.0f) setParameterAutomated(index, v);
}

float SynthPlugin::storedValue(int index) const {
  if (index < 0 || index >= kNumParams) return 0.0f;
  return edited_->value(index);
}

void SynthPlugin::getParameterName(vst::VstInt32 index, char* text) {
  if (index < 0 || index >= kNumParams) {
    *text = 0;
    return;
  }
  copyText(text, paramInfo(index).name, vst::kVstMaxParamStrLen * 4);
}

void SynthPlugin::getParameterLabel(vst::VstInt32 index, char* label) {
  if (index < 0 || index >= kNumParams) {
    *label = 0;
    return;
  }
  copyText(label, paramInfo(index).unit, vst::kVstMaxParamStrLen);
}

void SynthPlugin::getParameterDisplay(vst::VstInt32 index, char* text) {
  if (index < 0 || index >= kNumParams) {
    *text = 0;
    return;
  }
  if (index >= param::kEffectParam && index < param::kEffectParam + 2 * Effect::kParameterCount) {
    int slot = (index - param::kEffectParam) / Effect::kParameterCount;
    char buffer[Effect::kDisplaySize + 8] = {};
    {
      // A MIDI program change on the audio thread may rebuild the slot and set its values.
      std::lock_guard<std::recursive_mutex> guard(lock_);
      effects_[slot]->displayParameter((index - param::kEffectParam) % Effect::kParameterCount, buffer);
    }
    copyText(text, buffer, vst::kVstMaxParamStrLen);
    return;
  }
  char buffer[32] = {};
  paramInfo(index).display(getParameter(index), buffer);
  copyText(text, buffer, vst::kVstMaxParamStrLen);
}

bool SynthPlugin::maskEnabled(int maskObject, int position) const {
  auto* mask = dynamic_cast<MaskParam*>(&edited_->object(maskObject));
  if (!mask || position < 0 || position >= mask->length()) return true;
  return mask->getText()[position] != '0';
}

void SynthPlugin::setPolyphony(int voices) {
  releaseAllVoices();
  polyphony_ = voices;
  if (pool_) {
    pool_->setPolyphony(voices);
    return;
  }
  // During construction makeVoice would not yet reach a derived instance's override.
  if (constructing_) return;
  auto pool = std::make_unique<VoicePool>([this] { return makeVoice(); }, voices);
  if (pool->valid()) pool_ = std::move(pool);
}

std::unique_ptr<VoiceBase> SynthPlugin::makeVoice() {
  if (!voiceGroups_) voiceGroups_ = std::make_unique<VoiceGroups>();
  return voiceGroups_->makeVoice(*this);
}

void SynthPlugin::ensureVoicePool() {
  if (!pool_ && !constructing_) setPolyphony(polyphony_);
}

void SynthPlugin::setMasterLevel(float level) { masterGain_ = level * defaultGain_.load() * 4.0f; }

void SynthPlugin::updateMasterGain() { setMasterLevel(edited_->value(param::kLevel)); }

void SynthPlugin::setEffectParameter(int slot, int parameter, float value) {
  effects_[slot]->setParameter(parameter, value);
}

void SynthPlugin::setEffectMix(int slot, float wet) { effects_[slot]->setMix(wet); }

void SynthPlugin::setSerialMode(bool serial) {
  serialMode_ = serial;
  effects_[0]->reset();
  effects_[1]->reset();
}

void SynthPlugin::makeParallelBuffers(int size) {
  // Made for the block size off the audio thread; the serial mode switch only picks them.
  size = std::max(size, 1);
  if (size <= parallelSize_) return;
  freeParallelBuffers();
  for (auto& buffer : parallel_) {
    buffer.reset(new (std::nothrow) float[size]());
    if (!buffer) {
      freeParallelBuffers();
      return;
    }
  }
  parallelSize_ = size;
}

void SynthPlugin::makeEffectPool() {
  for (int slot = 0; slot < 2; ++slot) {
    for (int t = 0; t < kEffectTypeCount; ++t) effectPool_[slot][t] = createEffect(EffectTypeList[t].id, sampleRate_);
    effects_[slot] = effectPool_[slot][0].get();
  }
}

void SynthPlugin::freeParallelBuffers() {
  for (auto& buffer : parallel_) buffer.reset();
  parallelSize_ = 0;
}

void SynthPlugin::setEffectsBypass(bool bypass) { bypass_ = bypass; }

void SynthPlugin::setBendRange(int semitones) {
  double r = std::pow(2.0, semitones / 12.0);
  for (int i = 0; i < 128; ++i) bendTable_[i] = (float)std::pow(r, i / 64.0 - 1.0);
}

void SynthPlugin::clearGlideStates() { caches_.clearGlideMemory(); }

void SynthPlugin::userControl(int k, float value) {
  auto* assign = dynamic_cast<UserAssignParam*>(&edited_->object(obj::kUserAssign));
  if (!assign || k < 0 || k >= 6) return;
  int target = assign->target(k);
  if (target == -1) return;
  float from = assign->from(k), to = assign->to(k);
  setParameter(target, from + (to - from) * value);
}

void SynthPlugin::applyAllParameters() {
  for (int i = 0; i < kNumParams; ++i) setParameter(i, edited_->value(i));
}

// ---- programs -----------------------------------------------------------------

void SynthPlugin::setProgram(vst::VstInt32 p) {
  if (p < 0 || p >= kNumPrograms) return;
  if (onAudioThread() || !incoming_ || !preparedTables_)
    switchProgramInPlace(p);
  else
    switchProgramPrepared(p);
}

vst::VstInt32 SynthPlugin::getProgram() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return curProgram_;
}

void SynthPlugin::switchProgramInPlace(int p) {
  float gain;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    setParameter(param::kBypass, 1.0f);
    releaseAllVoices();
    gain = defaultGain_;
    defaultGain_ = 0.0f;
    curProgram_ = p;
    edited_->assign(bank_->program(p));
  }
  // getParameter reads under the lock: MIDI may be changing values meanwhile.
  for (int i = 0; i < kNumParams; ++i) setParameter(i, getParameter(i));
  for (int k = 0; k < kNumObjects; ++k) refreshParamObject(k);
  char name[Program::kNameSize];
  copyText(name, edited_->name(), sizeof(name));
  setProgramName(name);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    defaultGain_ = gain;
  }
  setParameter(param::kLevel, getParameter(param::kLevel));
  updateDisplay();
}

void SynthPlugin::switchProgramPrepared(int p) {
  // The bank changes only under its own lock, so the slot is read here without the instance lock; the
  // audio thread never takes bankLock_.
  std::lock_guard<std::recursive_mutex> bankGuard(bankLock_);
  incoming_->assign(bank_->program(p));
  EngineCaches::prepareTables(*incoming_, *preparedTables_);
  prepareAdditiveWaves(false, incoming_.get());
  float shown[kNumParams];
  {
    // The same steps, in the same order, as a switch in place; the audio thread waits for them once.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    holdEditorNews_ = true;
    setParameter(param::kBypass, 1.0f);
    releaseAllVoices();
    const float gain = defaultGain_;
    defaultGain_ = 0.0f;
    curProgram_ = p;
    edited_->swapContents(*incoming_);
    for (int i = 0; i < kNumParams; ++i) setParameter(i, edited_->value(i));
    prepared_ = preparedTables_.get();
    for (int k = 0; k < kNumObjects; ++k) refreshObjectHook(k);
    prepared_ = nullptr;
    defaultGain_ = gain;
    setParameter(param::kLevel, edited_->value(param::kLevel));
    holdEditorNews_ = false;
    std::memcpy(shown, edited_->values(), sizeof shown);
  }
  // The old program's content goes with the next switch; the editor hears of the new one now.
  if (editorLink_) {
    for (int i = 0; i < kNumParams; ++i) editorLink_->setParameter(i, shown[i]);
    for (int k = 0; k < kNumObjects; ++k) editorLink_->objectChanged(k);
    editorLink_->programNamesChanged();
  }
  updateDisplay();
}

void SynthPlugin::setProgramName(char* name) {
  edited_->setName(name);
  if (editorLink_) editorLink_->programNamesChanged();
  updateDisplay();
}

void SynthPlugin::getProgramName(char* name) {
  // A MIDI program change rewrites the name on the audio thread.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  copyText(name, edited_->name(), Program::kNameSize);
}

bool SynthPlugin::getProgramNameIndexed(vst::VstInt32 category, vst::VstInt32 index, char* text) {
  if (index < 0 || index >= kNumPrograms) return false;
  // Every change of the bank ends under the instance lock.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  copyText(text, bank_->program(index).name(), Program::kNameSize);
  return true;
}

bool SynthPlugin::copyProgram(vst::VstInt32 destination) {
  if (destination < 0 || destination >= kNumPrograms) return false;
  std::lock_guard<std::recursive_mutex> bankGuard(bankLock_);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    bank_->program(destination).assign(*edited_);
  }
  noteBankAdditives();
  return true;
}

void SynthPlugin::resetProgram(int i) {
  if (i < 0 || i >= kNumPrograms) return;
  {
    Program fresh;
    std::lock_guard<std::recursive_mutex> bankGuard(bankLock_);
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      bank_->program(i).swapContents(fresh);
    }
    noteBankAdditives();
  }
  if (i == curProgram_) setProgram(i);
}

void SynthPlugin::setBankProgramName(int i, const char* name) {
  if (i < 0 || i >= kNumPrograms) return;
  {
    std::lock_guard<std::recursive_mutex> bankGuard(bankLock_);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    bank_->renameProgram(i, name);
    if (i == curProgram_) edited_->setName(name);
  }
  if (editorLink_) editorLink_->programNamesChanged();
  updateDisplay();
}

void SynthPlugin::copyProgramToClipboard(int i) {
  if (i < 0 || i >= kNumPrograms || !clipboard_) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  clipboard_->assign(i == curProgram_ ? *edited_ : bank_->program(i));
  clipboardFilled_ = true;
}

void SynthPlugin::pasteProgramFromClipboard(int i) {
  if (!clipboardFilled_ || i < 0 || i >= kNumPrograms) return;
  {
    std::lock_guard<std::recursive_mutex> bankGuard(bankLock_);
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      bank_->program(i).assign(*clipboard_);
    }
    noteBankAdditives();
  }
  prepareAdditiveWaves(true);
  if (i == curProgram_) setProgram(i);
}

void SynthPlugin::storeProgram(int i) {
  if (i < 0 || i >= kNumPrograms) return;
  {
    std::lock_guard<std::recursive_mutex> bankGuard(bankLock_);
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      bank_->program(i).assign(*edited_);
    }
    noteBankAdditives();
  }
  if (i != curProgram_) setProgram(i);
}

bool SynthPlugin::onAudioThread() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return rendering_;
}

void SynthPlugin::noteBankAdditives() {
  // Walked under the bank's lock only (the caller holds it): the audio thread does not wait for it.
  std::vector<AdditivePartials> keys;
  for (int i = 0; i < kNumPrograms; ++i) EngineCaches::usedAdditives(bank_->program(i), keys);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  bankAdditives_.swap(keys);
}

void SynthPlugin::prepareAdditiveWaves(bool wholeBank, const Program* also) {
  std::vector<AdditivePartials> wanted, missing;
  if (also) EngineCaches::usedAdditives(*also, wanted);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    EngineCaches::usedAdditives(*edited_, wanted);
    if (wholeBank) wanted.insert(wanted.end(), bankAdditives_.begin(), bankAdditives_.end());
    for (const AdditivePartials& p : wanted) {
      const WaveSet* held;
      bool listed = false;
      for (const AdditivePartials& m : missing) listed = listed || std::memcmp(&m, &p, sizeof p) == 0;
      if (!listed && !caches_.additiveWaves().find(p, held)) missing.push_back(p);
    }
  }
  if (missing.empty()) return;
  // Built outside the lock: the audio thread never waits for the rendering of partials.
  std::vector<AdditiveWaves::Built> built;
  for (const AdditivePartials& p : missing) built.push_back(AdditiveWaves::build(p));
  std::vector<AdditiveWaves::Built> dropped;
  std::vector<AdditivePartials> keep;
  keep.reserve(6 * (kNumPrograms + 1));
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto& b : built) caches_.additiveWaves().add(std::move(b));
    keep = bankAdditives_;
    EngineCaches::usedAdditives(*edited_, keep);
    if (also) EngineCaches::usedAdditives(*also, keep);
    dropped = caches_.additiveWaves().retain(keep, caches_.operatorWaves(), kNumOperators);
  }
  // dropped is freed here, outside the lock.
}

void SynthPlugin::refreshParamObject(int k) {
  if (k < 0 || k >= kNumObjects) return;
  const bool playsAdditive = (k >= obj::kShape && k < obj::kShape + kNumOperators) ||
                             (k >= obj::kAdditive && k < obj::kAdditive + kNumOperators);
  if (playsAdditive && !onAudioThread()) prepareAdditiveWaves(false);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    refreshObjectHook(k);
  }
  if (editorLink_) editorLink_->objectChanged(k);
}

void SynthPlugin::refreshObjectHook(int k) {
  if (EngineCaches::isCurveObject(k)) {
    caches_.refreshCurve(*edited_, k, prepared_);
  } else if (k >= obj::kWsCurve && k < obj::kWsCurve + kNumOperators) {
    caches_.refreshShaper(*edited_, k - obj::kWsCurve, prepared_);
  } else if (k >= obj::kShape && k < obj::kShape + kNumOperators) {
    // No voice may read the wave that is replaced.
    releaseAllVoices();
    // Waves come decoded from the catalogue's cache; an additive wave is built here only off the
    // audio thread (on it, the one built when the program came into the bank is taken).
    caches_.refreshShape(*edited_, k - obj::kShape, &sharedWaves::cachedWave, !rendering_);
  } else if (k == obj::kAm || k == obj::kAm + 1) {
    for (VoiceBase* v = activeVoices(); v; v = v->next) v->bindAmUnit(k - obj::kAm + 1);
  } else if (k == obj::kTuning) {
    buildTuningTable(edited_->objectAs<TuningParam>(obj::kTuning), tuningTable_.get());
  } else if (k >= obj::kAdditive && k < obj::kAdditive + kNumOperators) {
    for (int op = 0; op < kNumOperators; ++op)
      if (EngineCaches::additiveNumber(edited_->objectAs<ShapeParam>(obj::kShape + op).getText()) ==
          k - obj::kAdditive + 1) {
        if (holdEditorNews_)
          refreshObjectHook(obj::kShape + op);  // a prepared switch: its waves are built, the editor hears later
        else
          refreshParamObject(obj::kShape + op);
      }
  } else if (k == obj::kFxType || k == obj::kFxType + 1) {
    int slot = k - obj::kFxType;
    auto* type = dynamic_cast<IntParam*>(&edited_->object(k));
    int index = effectTypeIndex(type ? type->value() : 0);
    if (index < 0) index = 0;  // a type this version does not know plays dry
    Effect* effect = effectPool_[slot][index].get();
    if (!effect) return;
    // The slot's effect of that type, made with its lines at their longest: a restart gives it the
    // state of a new one, without allocating.
    effect->restart();
    effects_[slot] = effect;
    for (int i = 0; i < 6; ++i)
      effects_[slot]->setParameter(i,
                                   edited_->value(param::kEffectParam + Effect::kParameterCount * slot + i));
    effects_[slot]->setMix(edited_->value(param::kDryWet + slot));
  }
}

bool SynthPlugin::updateDisplay() { return AudioEffectX::updateDisplay(), true; }

// ---- lifecycle ----------------------------------------------------------------

void SynthPlugin::setSampleRate(float rate) {
  if (!(rate > 0.0f) || !std::isfinite(rate)) return;  // not a rate: the previous one stays
  std::lock_guard<std::recursive_mutex> guard(lock_);
  AudioEffectX::setSampleRate(rate);
  releaseAllVoices();
  halfSamplePeriod_ = 0.5f / rate;
  rateScale_ = RateScale(rate);
  // Every effect of both slots' pools follows, its lines made at their longest for the rate.
  for (auto& slot : effectPool_)
    for (auto& effect : slot)
      if (effect) effect->setSampleRate(rate);
  applyAllParameters();
}

void SynthPlugin::setBlockSize(vst::VstInt32 size) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  AudioEffectX::setBlockSize(size);
  releaseAllVoices();
  makeParallelBuffers(blockSize_);
  ensureVoicePool();
}

void SynthPlugin::suspend() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  releaseAllVoices();
}

void SynthPlugin::resume() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ensureVoicePool();
  }
  wantEvents();
}

void SynthPlugin::releaseAllVoices() {
  if (pool_) pool_->releaseAllVoices();
}

VoiceBase* SynthPlugin::allocateVoice(int note, int velocity) {
  return pool_ ? pool_->allocateVoice(note, velocity) : nullptr;
}

void SynthPlugin::setPanPosition(int position) {
  position = std::clamp(position, 0, 127);
  leftGain_ = panTable()[position];
  rightGain_ = 1.0f - panTable()[position];
}

void SynthPlugin::applyHostTempo(float tempo) {
  tempo_ = tempo;
  setParameter(param::kSpeed, edited_->value(param::kSpeed));
  if (editorLink_) editorLink_->setTempo(tempo);
}

// ---- properties -----------------------------------------------------------------

bool SynthPlugin::getOutputProperties(vst::VstInt32 index, vst::VstPinProperties* properties) {
  if (index < 0 || index > 1) return false;
  std::snprintf(properties->label, sizeof(properties->label), "VRNA%1d", (int)index + 1);
  properties->flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
  return true;
}

bool SynthPlugin::getEffectName(char* name) {
  copyText(name, "Vorna 1.04", vst::kVstMaxEffectNameLen);
  return true;
}

bool SynthPlugin::getVendorString(char* text) {
  copyText(text, "Kestrum", vst::kVstMaxVendorStrLen);
  return true;
}

bool SynthPlugin::getProductString(char* text) {
  copyText(text, "Vorna 1.04", vst::kVstMaxProductStrLen);
  return true;
}

vst::VstIntPtr SynthPlugin::vendorSpecific(vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt) {
  // Mouse-wheel steps some hosts forward to the editor.
  if (editorLink_ && index == vst::fourCC('s', 't', 'C', 'A') && value == vst::fourCC('W', 'h', 'e', 'e'))
    return editorLink_->onWheel(opt) ? 1 : 0;
  return 0;
}

vst::VstInt32 SynthPlugin::canDo(char* text) {
  static const char* const yes[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                    "sendVstMidiEvent", "receiveVstTimeInfo"};
  for (const char* s : yes)
    if (std::strcmp(text, s) == 0) return 1;
  return -1;
}

}  // namespace vorna
