// Writes a program as patch text, in the instrument's export format, keeping
// only the records that differ from a new program (the importer starts from a
// new program, so the rest is implied).
#pragma once

#include <string>

#include "patch/program.h"

namespace vorna {

// The whole file: the id/version line, the name, then the differing value
// pairs in index order and the differing object records in index order.
std::string patchTextOf(const Program& program);

}  // namespace vorna
