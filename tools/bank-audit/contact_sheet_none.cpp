// Builds without Cairo write no contact sheet.
#include "bank_audit.h"

namespace vorna::audit {

bool writeContactSheet(const std::vector<Figures>&, const std::string&) { return false; }

}  // namespace vorna::audit
