// MIDI Tuning Standard messages from the host's event list: they retune the edited program's
// "Tuning Scale", so the tuning travels with the program as a file-loaded one does.
#include "host/synth_plugin.h"
#include "patch/program.h"
#include "patch/tuning_param.h"

namespace vorna {

void SynthPlugin::handleSysex(const vst::VstEvent* event) {
  const auto* sysex = reinterpret_cast<const vst::VstMidiSysexEvent*>(event);
  if (!sysex->sysexDump || sysex->dumpBytes <= 0) return;
  auto& scale = edited_->objectAs<TuningParam>(obj::kTuning);
  // Notes already sounding keep their pitch; the next note-on reads the new table.
  if (mts_.receive(reinterpret_cast<const uint8_t*>(sysex->sysexDump), static_cast<size_t>(sysex->dumpBytes),
                   scale) == MtsReceiver::Result::kRetuned)
    refreshParamObject(obj::kTuning);
}

void SynthPlugin::applyPendingTuning() {
  if (mts_.applyPending(edited_->objectAs<TuningParam>(obj::kTuning))) refreshParamObject(obj::kTuning);
}

}  // namespace vorna
