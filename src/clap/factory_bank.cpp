#include "clap/factory_bank.h"

#include <cstring>
#include <memory>

#include "instrument/instrument.h"
#include "patch/byte_cursor.h"
#include "patch/program.h"
#include "platform/read_whole_file.h"

namespace vorna {

namespace {

constexpr size_t kBankFileHeaderSize = 160;
constexpr size_t kChunkHeaderSize = 12;

// The factory bank, checked whole; its chunk version in version.
std::unique_ptr<Bank> readFactoryBank(const std::string& folder, int32_t& version) {
  if (folder.empty()) return nullptr;
  std::vector<uint8_t> file = readWholeFile(folder + "tmp.sav");
  if (file.size() < kBankFileHeaderSize + kChunkHeaderSize) return nullptr;
  const uint8_t* p = file.data() + kBankFileHeaderSize;
  if (std::memcmp(p, "VNK3", 4) != 0) return nullptr;
  p += 4;
  version = getInt(p);
  getWord(p);
  if (version > kChunkVersion) return nullptr;
  auto bank = std::make_unique<Bank>();
  size_t consumed = 0;
  if (!bank->loadChecked(p, file.size() - kBankFileHeaderSize - kChunkHeaderSize, consumed)) return nullptr;
  for (int i = 0; i < kNumPrograms; ++i) upgradeProgram(bank->program(i), version);
  return bank;
}

}  // namespace

bool factoryProgramNames(const std::string& folder, std::vector<std::string>& names) {
  int32_t version = 0;
  std::unique_ptr<Bank> bank = readFactoryBank(folder, version);
  if (!bank) return false;
  names.clear();
  for (int i = 0; i < kNumPrograms; ++i) {
    std::string name = bank->program(i).name();
    while (!name.empty() && name.back() == ' ') name.pop_back();
    names.push_back(name);
  }
  return true;
}

bool parseFactoryLoadKey(const char* key, int& program) {
  if (!key || !*key || std::strlen(key) > 2) return false;
  int n = 0;
  for (const char* c = key; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    n = n * 10 + (*c - '0');
  }
  if (n >= kNumPrograms || (key[0] == '0' && key[1])) return false;
  program = n;
  return true;
}

bool factoryProgramChunk(const std::string& folder, int program, Instrument& instrument,
                         std::vector<uint8_t>& chunk) {
  int32_t version = 0;
  std::unique_ptr<Bank> bank = readFactoryBank(folder, version);
  if (!bank || program < 0 || program >= kNumPrograms) return false;
  // The editor's view block as the instance holds it now: loading a program leaves the view as it is.
  int ownSize = 0;
  std::unique_ptr<uint8_t[]> own = instrument.makeChunk(true, ownSize);
  if (!own || ownSize < int(kChunkHeaderSize) + kEditorViewBlockSize) return false;
  const Program& source = bank->program(program);
  chunk.assign(kChunkHeaderSize + size_t(source.storedSize()) + kEditorViewBlockSize, 0);
  uint8_t* p = chunk.data();
  putBytes(p, "VNK3", 4);
  putWord(p, kChunkVersion);
  putWord(p, int32_t(program));
  source.save(p);
  std::memcpy(p, own.get() + ownSize - kEditorViewBlockSize, kEditorViewBlockSize);
  p += kEditorViewBlockSize;
  chunk.resize(size_t(p - chunk.data()));
  return true;
}

}  // namespace vorna
