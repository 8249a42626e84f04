// The host chunk of SynthPlugin: the whole bank or the edited program, with a
// header and the editor's view block. Outside data is checked whole before
// anything changes.
#include <cstring>
#include <new>

#include "host/synth_plugin.h"
#include "patch/byte_cursor.h"
#include "patch/program.h"
#include "platform/error_report.h"
#include "platform/read_whole_file.h"
#include "platform/settings_store.h"

namespace vorna {

namespace {

constexpr int kHeaderSize = 12;
constexpr size_t kBankFileHeaderSize = 160;

}  // namespace

vst::VstInt32 SynthPlugin::getChunk(void** data, bool isPreset) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  storeProgram(curProgram_);
  size_t body = isPreset ? (size_t)edited_->dataSize() : (size_t)bank_->dataSize();
  size_t size = kHeaderSize + body + kEditorViewBlockSize;
  auto& buffer = isPreset ? programChunk_ : bankChunk_;
  buffer.reset();
  buffer.reset(new (std::nothrow) uint8_t[size]);
  if (!buffer) {
    reportError(ErrorCode::kOutOfMemory, kErrorCaption);
    return 0;
  }
  uint8_t* p = buffer.get();
  putBytes(p, "VNK3", 4);
  putWord(p, kChunkVersion);
  putWord(p, (int32_t)curProgram_);
  if (isPreset)
    edited_->save(p);
  else
    bank_->save(p);
  writeEditorViewBlock(p);
  *data = buffer.get();
  return (vst::VstInt32)size;
}

vst::VstInt32 SynthPlugin::setChunk(void* data, vst::VstInt32 byteSize, bool isPreset) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (!bytes || byteSize < kHeaderSize || std::memcmp(bytes, "VNK3", 4) != 0) {
    reportError(ErrorCode::kInvalidFormat, kErrorCaption);
    return 0;
  }
  const uint8_t* p = bytes + 4;
  int32_t version = getInt(p);
  uint32_t programWord = getWord(p);
  if (version > kChunkVersion) {
    reportError(ErrorCode::kNewerVersion, kErrorCaption);
    return 0;
  }

  // Check the program forms and the view block before anything is loaded.
  size_t available = (size_t)byteSize - kHeaderSize;
  size_t consumed = 0;
  bool valid = isPreset ? bank_->program(curProgram_).validate(p, available, consumed)
                        : bank_->validate(p, available, consumed);
  if (!valid || available - consumed < (size_t)kEditorViewBlockSize) {
    reportError(ErrorCode::kInvalidFormat, kErrorCaption);
    return 0;
  }

  int target;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (isPreset) {
      target = curProgram_;
      bank_->program(target).load(p);
      readEditorViewBlock(p, target);
      upgradeProgram(bank_->program(target), version);
    } else {
      bank_->load(p);
      target = (int)(programWord & 255);
      readEditorViewBlock(p, target);
      for (int i = 0; i < kNumPrograms; ++i) upgradeProgram(bank_->program(i), version);
    }
  }
  setProgram(target);
  return 1;
}

void SynthPlugin::writeEditorViewBlock(uint8_t*& p) {
  if (editorLink_) {
    uint8_t* start = p;
    editorLink_->writeViewState(p);
    p = start + kEditorViewBlockSize;
    return;
  }
  // Without an editor: six operator pages at zoom 1, view start 0, first
  // curves; then the bank page.
  for (int page = 0; page < 6; ++page) {
    putWord(p, 1.0f);
    putWord(p, 0.0f);
    putWord(p, (int32_t)0);
    putWord(p, (int32_t)0);
    putWord(p, (int32_t)0);
  }
  putWord(p, (int32_t)0);
}

void SynthPlugin::readEditorViewBlock(const uint8_t* p, int target) {
  // The view start is held against the program shown once the chunk is in.
  if (editorLink_)
    editorLink_->readViewState(p, target >= 0 && target < kNumPrograms ? bank_->program(target) : *edited_);
}

bool SynthPlugin::loadStartupBank() {
  auto path = pluginPath(*settings_, "tmp.sav");
  if (!path) return false;
  std::vector<uint8_t> file = readWholeFile(*path);
  if (file.size() > kBankFileHeaderSize)
    setChunk(file.data() + kBankFileHeaderSize, (vst::VstInt32)(file.size() - kBankFileHeaderSize), false);
  return true;
}

}  // namespace vorna
