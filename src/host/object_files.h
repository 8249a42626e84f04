// Envelope (.env) and additive (.add) files: one object's byte form behind a
// four-character magic. The object stays where it is; only its content changes.
#pragma once

#include <string>

namespace vorna {

class Param;
class SynthPlugin;

enum class ObjectFileKind { kEnvelope, kAdditive };

// Loads the file into the object; false (with the error reported) when the
// file is unreadable, has another magic, or does not hold exactly one byte form
// this object can take. The object is unchanged then.
bool loadObjectFile(SynthPlugin& plugin, ObjectFileKind kind, const std::string& path, Param& object);
bool saveObjectFile(ObjectFileKind kind, const std::string& path, const Param& object);

// The editors' dialogs. Loading refreshes the object in every case, also when
// the dialog was cancelled.
void loadEnvelopeDialog(SynthPlugin& plugin, void* owner, Param& envelope);
void saveEnvelopeDialog(SynthPlugin& plugin, void* owner, const Param& envelope);
void loadAdditiveDialog(SynthPlugin& plugin, void* owner, Param& additive);
void saveAdditiveDialog(SynthPlugin& plugin, void* owner, const Param& additive);

// Reads a ".tun" file into the program's tuning object and retunes. A file that
// cannot be opened leaves the tuning as it was.
void loadTuningFile(SynthPlugin& plugin, const std::string& path);
// "Set Tuning File": the open dialog, remembering its folder under "TuningPath".
void loadTuningDialog(SynthPlugin& plugin, void* owner);

}  // namespace vorna
