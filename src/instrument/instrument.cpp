#include "instrument/instrument.h"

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
#include "instrument/controller_map.h"
#include "instrument/pan_table.h"
#include "patch/int_param.h"
#include "patch/param.h"
#include "patch/display_text.h"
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

void Instrument::setEditorFactory(EditorFactory factory) { gEditorFactory.store(factory); }

Instrument::Instrument(HostServices* host) : host_(host ? host : &noHost_) {
  useInheritingLock(lock_);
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
  buildTuningTable(editedProgram().objectAs<TuningParam>(obj::kTuning), tuningTable_.get());
  // Every curve table exists before the first note.
  caches_.makeCurveTables(editedProgram());

  effects_.makeParallelBuffers(blockSize_);
  makeAddBuffers(blockSize_);

  controllers_.readSetting();
  defaultGain_ = settings_->getFloat("DefaultGain", 1.0f);
  mts_.configure(settings_->getInt("MtsReceive", 1) != 0, settings_->getInt("MtsDevice", 0));
  mpe_.configure(settings_->getInt("Mpe", 0) != 0, settings_->getInt("MpeLowerChannels", 15),
                 settings_->getInt("MpeUpperChannels", 0));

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

  bendFactor_ = 1.0f;
  setPanPosition(64);
  setSampleRate(44100.0f);

  if (!loadStartupBank()) setProgram(0);
  presetFiles_.noteBankLoaded();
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
      delete editor;
      suspend();
      return;
    }
    editorLink_ = editor;
  }
  initialised_ = true;
  suspend();
}

Instrument::~Instrument() {
  releaseAllVoices();
  // The bank as the session left it, in the user's data folder (the plug-in folder may be
  // read-only), with the editor detached.
  EditorLink* editor = editorLink_;
  editorLink_ = nullptr;
  if (initialised_) presetFiles_.saveSessionBank();
  // The editor goes before the program and the bank it shows.
  delete editor;
  pool_.reset();
  if (waveUser_) sharedWaves::release();
  if (tuningTable_) {
    std::lock_guard<std::mutex> guard(gModuleMutex);
    gInstances.fetch_sub(1);
  }
}

// ---- parameters -------------------------------------------------------------

void Instrument::setParameter(int index, float value) {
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
      programs_.edited().setValue(index, stored);
    }
  }
  if (editorLink_ && tellEditor) editorLink_->setParameter(index, stored);
}

float Instrument::getParameter(int index) {
  if (index < 0 || index >= kNumParams) return 0.0f;
  // MIDI controllers change values on the audio thread.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return programs_.edited().value(index);
}

void Instrument::setParameterAutomated(int index, float value) {
  setParameter(index, value);
  if (!controllers_.midiOut())
    host_->parameterEdited(index, value);
  else
    controllers_.send(index, value, renderPosition_);
}

void Instrument::beginEdit(int index) { host_->beginEdit(index); }

void Instrument::endEdit(int index) { host_->endEdit(index); }

void Instrument::incrementParameter(int index) {
  if (index < 0 || index >= kNumParams) return;
  float v = getParameter(index) + paramInfo(index).step;
  if (v <= 1.0f) setParameterAutomated(index, v);
}

void Instrument::decrementParameter(int index) {
  if (index < 0 || index >= kNumParams) return;
  float v = getParameter(index) - paramInfo(index).step;
  if (v >= 0.0f) setParameterAutomated(index, v);
}

float Instrument::storedValue(int index) const {
  if (index < 0 || index >= kNumParams) return 0.0f;
  return programs_.edited().value(index);
}

void Instrument::getParameterName(int index, char* text, size_t size) {
  if (index < 0 || index >= kNumParams) {
    *text = 0;
    return;
  }
  copyText(text, paramInfo(index).name, size);
}

void Instrument::getParameterLabel(int index, char* label, size_t size) {
  if (index < 0 || index >= kNumParams) {
    *label = 0;
    return;
  }
  copyText(label, paramInfo(index).unit, size);
}

bool Instrument::isAutomatable(int index) { return index >= 0 && index < kNumParams && paramInfo(index).automatable; }

void Instrument::getParameterDisplay(int index, char* text, size_t size) {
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
      effects_.slot(slot).displayParameter((index - param::kEffectParam) % Effect::kParameterCount, buffer);
    }
    copyText(text, buffer, size);
    return;
  }
  char buffer[32] = {};
  paramInfo(index).display(getParameter(index), buffer);
  copyText(text, buffer, size);
}

bool Instrument::parameterFromText(int index, const char* text, float& value) {
  if (index < 0 || index >= kNumParams) return false;
  const ParamInfo& info = paramInfo(index);
  if (index >= param::kEffectParam && index < param::kEffectParam + 2 * Effect::kParameterCount) {
    const int slot = (index - param::kEffectParam) / Effect::kParameterCount;
    const int parameter = (index - param::kEffectParam) % Effect::kParameterCount;
    // A MIDI program change on the audio thread may rebuild the slot.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Effect& effect = effects_.slot(slot);
    return valueFromDisplayText(
        text,
        [&](float v, char* out, int size) {
          char buffer[Effect::kDisplaySize + 8] = {};
          effect.displayValue(parameter, v, buffer);
          copyText(out, buffer, size_t(size));
        },
        info.minValue, info.maxValue, value);
  }
  return valueFromDisplayText(
      text,
      [&](float v, char* out, int size) {
        char buffer[32] = {};
        info.display(v, buffer);
        copyText(out, buffer, size_t(size));
      },
      info.minValue, info.maxValue, value);
}

bool Instrument::maskEnabled(int maskObject, int position) const {
  auto* mask = dynamic_cast<const MaskParam*>(&programs_.edited().object(maskObject));
  if (!mask || position < 0 || position >= mask->length()) return true;
  return mask->getText()[position] != '0';
}

void Instrument::setPolyphony(int voices) {
  releaseAllVoices();
  polyphony_ = voices;
  if (pool_) {
    pool_->setPolyphony(voices);
    return;
  }
  // During construction makeVoice would not yet reach a derived instance's override.
  if (constructing_) return;
  auto pool = std::make_unique<VoicePool>([this] { return makeVoice(); }, voices, VoiceGroupLanes::kLanes);
  if (pool->valid()) pool_ = std::move(pool);
}

std::unique_ptr<VoiceBase> Instrument::makeVoice() {
  if (!voiceGroups_) voiceGroups_ = std::make_unique<VoiceGroups>();
  return voiceGroups_->makeVoice(*this);
}

void Instrument::ensureVoicePool() {
  if (!pool_ && !constructing_) setPolyphony(polyphony_);
}

void Instrument::setMasterLevel(float level) { masterGain_ = level * defaultGain_.load() * 4.0f; }

void Instrument::updateMasterGain() { setMasterLevel(programs_.edited().value(param::kLevel)); }

void Instrument::setEffectParameter(int slot, int parameter, float value) {
  effects_.slot(slot).setParameter(parameter, value);
}

void Instrument::setEffectMix(int slot, float wet) { effects_.slot(slot).setMix(wet); }

void Instrument::setSerialMode(bool serial) { effects_.setSerialMode(serial); }

void Instrument::setEffectsBypass(bool bypass) { effects_.setBypass(bypass); }

void Instrument::setBendRange(int semitones) {
  double r = std::pow(2.0, semitones / 12.0);
  for (int i = 0; i < 128; ++i) bendTable_[i] = (float)std::pow(r, i / 64.0 - 1.0);
}

void Instrument::clearGlideStates() { caches_.clearGlideMemory(); }

void Instrument::userControl(int k, float value) {
  auto* assign = dynamic_cast<UserAssignParam*>(&programs_.edited().object(obj::kUserAssign));
  if (!assign || k < 0 || k >= 6) return;
  int target = assign->target(k);
  if (target == -1) return;
  float from = assign->from(k), to = assign->to(k);
  setParameter(target, from + (to - from) * value);
}

void Instrument::applyAllParameters() {
  for (int i = 0; i < kNumParams; ++i) setParameter(i, programs_.edited().value(i));
}

// ---- programs -----------------------------------------------------------------

void Instrument::setProgram(int p) {
  if (p < 0 || p >= kNumPrograms) return;
  if (onAudioThread())
    switchProgramInPlace(p);
  else
    switchProgramPrepared(p);
}

int Instrument::getProgram() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return curProgram_;
}

void Instrument::switchProgramInPlace(int p) {
  float gain;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    setParameter(param::kBypass, 1.0f);
    releaseAllVoices();
    gain = defaultGain_;
    defaultGain_ = 0.0f;
    curProgram_ = p;
    programs_.edited().assign(programs_.bank().program(p));
  }
  // getParameter reads under the lock: MIDI may be changing values meanwhile.
  for (int i = 0; i < kNumParams; ++i) setParameter(i, getParameter(i));
  for (int k = 0; k < kNumObjects; ++k) refreshParamObject(k);
  char name[Program::kNameSize];
  copyText(name, programs_.edited().name(), sizeof(name));
  setProgramName(name);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    defaultGain_ = gain;
  }
  setParameter(param::kLevel, getParameter(param::kLevel));
  updateDisplay();
}

void Instrument::switchProgramPrepared(int p) {
  // The bank changes only under its own lock, so the slot is read here without the instance lock; the
  // audio thread never takes programs_.bankLock().
  std::lock_guard<std::recursive_mutex> bankGuard(programs_.bankLock());
  programs_.incoming().assign(programs_.bank().program(p));
  EngineCaches::prepareTables(programs_.incoming(), programs_.preparedTables());
  programs_.prepareAdditiveWaves(false, &programs_.incoming());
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
    programs_.edited().swapContents(programs_.incoming());
    for (int i = 0; i < kNumParams; ++i) setParameter(i, programs_.edited().value(i));
    prepared_ = &programs_.preparedTables();
    for (int k = 0; k < kNumObjects; ++k) refreshObjectHook(k);
    prepared_ = nullptr;
    defaultGain_ = gain;
    setParameter(param::kLevel, programs_.edited().value(param::kLevel));
    holdEditorNews_ = false;
    std::memcpy(shown, programs_.edited().values(), sizeof shown);
  }
  // The old program's content goes with the next switch; the editor hears of the new one now.
  if (editorLink_) {
    for (int i = 0; i < kNumParams; ++i) editorLink_->setParameter(i, shown[i]);
    for (int k = 0; k < kNumObjects; ++k) editorLink_->objectChanged(k);
    editorLink_->programNamesChanged();
  }
  updateDisplay();
}

void Instrument::setProgramName(const char* name) {
  programs_.edited().setName(name);
  if (editorLink_) editorLink_->programNamesChanged();
  updateDisplay();
}

void Instrument::getProgramName(char* name) {
  // A MIDI program change rewrites the name on the audio thread.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  copyText(name, programs_.edited().name(), Program::kNameSize);
}

bool Instrument::getProgramNameIndexed(int index, char* text) {
  if (index < 0 || index >= kNumPrograms) return false;
  // Every change of the bank ends under the instance lock.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  copyText(text, programs_.bank().program(index).name(), Program::kNameSize);
  return true;
}

bool Instrument::copyProgram(int destination) {
  if (destination < 0 || destination >= kNumPrograms) return false;
  std::lock_guard<std::recursive_mutex> bankGuard(programs_.bankLock());
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    programs_.bank().program(destination).assign(programs_.edited());
  }
  programs_.noteBankAdditives();
  return true;
}

void Instrument::resetProgram(int i) {
  if (i < 0 || i >= kNumPrograms) return;
  {
    Program fresh;
    std::lock_guard<std::recursive_mutex> bankGuard(programs_.bankLock());
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      programs_.bank().program(i).swapContents(fresh);
    }
    programs_.noteBankAdditives();
  }
  if (i == curProgram_) setProgram(i);
}

void Instrument::setBankProgramName(int i, const char* name) {
  if (i < 0 || i >= kNumPrograms) return;
  {
    std::lock_guard<std::recursive_mutex> bankGuard(programs_.bankLock());
    std::lock_guard<std::recursive_mutex> guard(lock_);
    programs_.bank().renameProgram(i, name);
    if (i == curProgram_) programs_.edited().setName(name);
  }
  if (editorLink_) editorLink_->programNamesChanged();
  updateDisplay();
}

void Instrument::copyProgramToClipboard(int i) {
  if (i < 0 || i >= kNumPrograms) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  programs_.copyToClipboard(i == curProgram_ ? programs_.edited() : programs_.bank().program(i));
}

void Instrument::pasteProgramFromClipboard(int i) {
  Program* clipboard = programs_.clipboard();
  if (!clipboard || i < 0 || i >= kNumPrograms) return;
  {
    std::lock_guard<std::recursive_mutex> bankGuard(programs_.bankLock());
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      programs_.bank().program(i).assign(*clipboard);
    }
    programs_.noteBankAdditives();
  }
  programs_.prepareAdditiveWaves(true);
  if (i == curProgram_) setProgram(i);
}

void Instrument::storeProgram(int i) {
  if (i < 0 || i >= kNumPrograms) return;
  {
    std::lock_guard<std::recursive_mutex> bankGuard(programs_.bankLock());
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      programs_.bank().program(i).assign(programs_.edited());
    }
    programs_.noteBankAdditives();
  }
  if (i != curProgram_) setProgram(i);
}

bool Instrument::onAudioThread() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return rendering_;
}

void Instrument::refreshParamObject(int k) {
  if (k < 0 || k >= kNumObjects) return;
  const bool playsAdditive = (k >= obj::kShape && k < obj::kShape + kNumOperators) ||
                             (k >= obj::kAdditive && k < obj::kAdditive + kNumOperators);
  if (playsAdditive && !onAudioThread()) programs_.prepareAdditiveWaves(false);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    refreshObjectHook(k);
  }
  if (editorLink_) editorLink_->objectChanged(k);
}

void Instrument::refreshObjectHook(int k) {
  if (EngineCaches::isCurveObject(k)) {
    caches_.refreshCurve(programs_.edited(), k, prepared_);
  } else if (k >= obj::kWsCurve && k < obj::kWsCurve + kNumOperators) {
    caches_.refreshShaper(programs_.edited(), k - obj::kWsCurve, prepared_);
  } else if (k >= obj::kShape && k < obj::kShape + kNumOperators) {
    // No voice may read the wave that is replaced.
    releaseAllVoices();
    // Waves come decoded from the catalogue's cache; an additive wave is built here only off the
    // audio thread (on it, the one built when the program came into the bank is taken).
    caches_.refreshShape(programs_.edited(), k - obj::kShape, &sharedWaves::cachedWave, !rendering_);
  } else if (k == obj::kAm || k == obj::kAm + 1) {
    for (VoiceBase* v = activeVoices(); v; v = v->next) v->bindAmUnit(k - obj::kAm + 1);
  } else if (k == obj::kTuning) {
    buildTuningTable(programs_.edited().objectAs<TuningParam>(obj::kTuning), tuningTable_.get());
  } else if (k >= obj::kAdditive && k < obj::kAdditive + kNumOperators) {
    for (int op = 0; op < kNumOperators; ++op)
      if (EngineCaches::additiveNumber(programs_.edited().objectAs<ShapeParam>(obj::kShape + op).getText()) ==
          k - obj::kAdditive + 1) {
        if (holdEditorNews_)
          refreshObjectHook(obj::kShape + op);  // a prepared switch: its waves are built, the editor hears later
        else
          refreshParamObject(obj::kShape + op);
      }
  } else if (k == obj::kFxType || k == obj::kFxType + 1) {
    int slot = k - obj::kFxType;
    auto* type = dynamic_cast<IntParam*>(&programs_.edited().object(k));
    int index = effectTypeIndex(type ? type->value() : 0);
    if (index < 0) index = 0;  // a type this version does not know plays dry
    if (!effects_.select(slot, index)) return;
    Effect& effect = effects_.slot(slot);
    for (int i = 0; i < Effect::kParameterCount; ++i)
      effect.setParameter(i, programs_.edited().value(param::kEffectParam + Effect::kParameterCount * slot + i));
    effect.setMix(programs_.edited().value(param::kDryWet + slot));
  }
}

void Instrument::updateDisplay() { host_->displayChanged(); }

// ---- lifecycle ----------------------------------------------------------------

void Instrument::setSampleRate(float rate) {
  if (!(rate > 0.0f) || !std::isfinite(rate)) return;  // not a rate: the previous one stays
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sampleRate_ = rate;
  releaseAllVoices();
  halfSamplePeriod_ = 0.5f / rate;
  rateScale_ = RateScale(rate);
  // Every effect of both slots' pools follows, its lines made at their longest for the rate.
  effects_.setSampleRate(rate);
  applyAllParameters();
}

void Instrument::setBlockSize(int size) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (size > 0) blockSize_ = size;
  releaseAllVoices();
  effects_.makeParallelBuffers(blockSize_);
  makeAddBuffers(blockSize_);
  ensureVoicePool();
}

void Instrument::suspend() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  releaseAllVoices();
}

void Instrument::resume() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ensureVoicePool();
}

void Instrument::releaseAllVoices() {
  if (pool_) pool_->releaseAllVoices();
}

VoiceBase* Instrument::allocateVoice(int note, int velocity) {
  return pool_ ? pool_->allocateVoice(note, velocity) : nullptr;
}

void Instrument::setMpe(bool on) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (on == mpe_.enabled()) return;
  mpe_.configure(on, settings_->getInt("MpeLowerChannels", 15), settings_->getInt("MpeUpperChannels", 0));
  settings_->setString("Mpe", on ? "1" : "0");
}

void Instrument::setPanPosition(int position) {
  position = std::clamp(position, 0, 127);
  leftGain_ = panTable()[position];
  rightGain_ = 1.0f - panTable()[position];
}

void Instrument::applyHostTempo(float tempo) {
  tempo_ = tempo;
  setParameter(param::kSpeed, programs_.edited().value(param::kSpeed));
  if (editorLink_) editorLink_->setTempo(tempo);
}

}  // namespace vorna
