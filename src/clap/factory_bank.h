// The factory bank in the plug-in folder ("tmp.sav", a bank file), read apart from any instance: the
// programs' names for a host's preset browser, and one program as a program chunk to load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

class Instrument;

// The 64 program names of the factory bank in folder (ending with a separator); false when the file is
// missing or damaged.
bool factoryProgramNames(const std::string& folder, std::vector<std::string>& names);
// A load key names a factory program by its number, "0" to "63"; false for anything else.
bool parseFactoryLoadKey(const char* key, int& program);
// Program `program` of the factory bank as a program chunk of instrument's own form (its editor view
// block as it is now); false when the bank cannot be read.
bool factoryProgramChunk(const std::string& folder, int program, Instrument& instrument,
                         std::vector<uint8_t>& chunk);

}  // namespace vorna
