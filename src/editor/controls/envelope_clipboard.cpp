#include "editor/controls/envelope_clipboard.h"

#include <algorithm>
#include <memory>

#include "patch/envelope.h"

namespace vorna {

namespace {
std::unique_ptr<Envelope>& held() {
  static std::unique_ptr<Envelope> envelope;
  return envelope;
}
}  // namespace

const Envelope* EnvelopeClipboard::envelope() { return held().get(); }

void EnvelopeClipboard::copy(const Envelope& source) {
  // Sized like the source, so the byte-form copy always fits.
  auto copy = std::make_unique<Envelope>("copy", "copy", std::max(source.capacity(), 1),
                                         std::clamp(source.count(), 1, std::max(source.capacity(), 1)), 0.0f);
  copy->copyFrom(source);
  held() = std::move(copy);
}

void EnvelopeClipboard::clear() { held().reset(); }

}  // namespace vorna
