// What the module's exported entry calls: init with the path the host loaded the module from, and the
// factories by id.
#pragma once

namespace vorna {

bool clapEntryInit(const char* pluginPath);
const void* clapEntryFactory(const char* factoryId);

}  // namespace vorna
