// What the parameter table's apply operations need from the instance.
#pragma once

namespace vorna {

struct EngineValues;

class ParamHost {
 public:
  virtual ~ParamHost() = default;

  virtual EngineValues& engineValues() = 0;
  virtual float sampleRate() const = 0;
  virtual float tempo() const = 0;
  // Stored host value of parameter index in the edited program.
  virtual float storedValue(int index) const = 0;
  // Per-note frequencies of the tuning in force (128 entries).
  virtual const float* tuningTable() const = 0;
  // True unless the mask object has "0" at position.
  virtual bool maskEnabled(int maskObject, int position) const = 0;

  virtual void setPolyphony(int voices) = 0;
  virtual void setMasterLevel(float level) = 0;
  virtual void setEffectParameter(int slot, int parameter, float value) = 0;
  virtual void setEffectMix(int slot, float wet) = 0;
  virtual void setSerialMode(bool serial) = 0;
  virtual void setEffectsBypass(bool bypass) = 0;
  virtual void setBendRange(int semitones) = 0;
  virtual void clearGlideStates() = 0;
  // User control k moved to v: drives its assigned target, if any.
  virtual void userControl(int k, float value) = 0;
};

}  // namespace vorna
