// The envelope clipboard: one envelope shared by every envelope editor of the
// process ("Copy Env" and "Paste Env"), or none until the first copy.
#pragma once

namespace vorna {

class Envelope;

class EnvelopeClipboard {
 public:
  // The held envelope, or null.
  static const Envelope* envelope();
  // Replaces the held envelope with a copy of source's segments in use (its
  // capacity and count), named "copy".
  static void copy(const Envelope& source);
  static void clear();
};

}  // namespace vorna
