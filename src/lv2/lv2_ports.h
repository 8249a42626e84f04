// The LV2 plug-in's identity and port layout, shared by the plug-in, its UI and the Turtle generator.
#pragma once

#include "patch/param_table.h"

namespace vorna::lv2 {

constexpr const char* kPluginUri = "urn:kestrum:vorna";
constexpr const char* kUiUri = "urn:kestrum:vorna#ui";
// State keys: the bank chunk (sessions) and a program chunk (presets).
constexpr const char* kBankKey = "urn:kestrum:vorna#bank";
constexpr const char* kProgramKey = "urn:kestrum:vorna#program";
// The binary inside the bundle.
constexpr const char* kBinaryName = "vorna.so";

// Ports: MIDI in (atom sequence), the two outputs, then host parameter i at kFirstParamPort + i.
enum Port : unsigned {
  kEventsIn = 0,
  kOutLeft = 1,
  kOutRight = 2,
  kFirstParamPort = 3,
  kPortCount = kFirstParamPort + kNumParams,
};

}  // namespace vorna::lv2
