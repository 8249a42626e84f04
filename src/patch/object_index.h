// Program object indices: the first index of each run of a program's 194 objects (envelopes, curves,
// shapes, masks, texts...). A run per operator, filter or slot is the base plus that index
// (obj::kShape + op).
#pragma once

namespace vorna {

namespace obj {
constexpr int kOscLevel = 0;   // LoopEnvelope
constexpr int kOscWsEnv = 6;   // LoopEnvelope
constexpr int kOscPitch = 12;  // LoopEnvelope
constexpr int kKtLevel = 18;   // the Envelope curves up to kVsWt
constexpr int kKtTime = 24;
constexpr int kKtWsLevel = 30;
constexpr int kKtWsTime = 36;
constexpr int kVsPitchEnvLevel = 42;
constexpr int kVsPitchEnvTime = 48;
constexpr int kKtPitchEnvLevel = 54;
constexpr int kKtPitchEnvTime = 60;
constexpr int kVsPhase = 66;
constexpr int kKtPhase = 72;
constexpr int kKtPitch = 78;
constexpr int kVsLevel = 84;
constexpr int kVsTime = 90;
constexpr int kVsWs = 96;
constexpr int kVsWt = 102;
constexpr int kFltEnv = 108;  // LoopEnvelope
constexpr int kFltKsCutoff = 110;
constexpr int kFltKsTime = 112;
constexpr int kFltKsRez = 114;
constexpr int kFltVsCutoff = 116;
constexpr int kFltVsTime = 118;
constexpr int kFltVsRez = 120;
constexpr int kWsCurve = 122;     // Envelope with its switch
constexpr int kShape = 128;       // ShapeParam
constexpr int kFilterMode = 134;  // IntParam
constexpr int kFltKtPan = 136;
constexpr int kFltVsPan = 138;
constexpr int kFxType = 140;      // IntParam
constexpr int kAm = 142;          // OperatorSetParam
constexpr int kUserAssign = 144;  // UserAssignParam
constexpr int kTuning = 145;      // TuningParam
constexpr int kFltAtCutoff = 146;
constexpr int kFltAtRez = 148;
constexpr int kAtWs = 150;
constexpr int kUserLabel = 156;       // TextParam, 12
constexpr int kAuthor = 162;          // TextParam, 32
constexpr int kComment = 163;         // TextParam, 32
constexpr int kGlobalPitchEnv = 167;  // LoopEnvelope
// IntParam: where a note's timbre acts (TimbreRouting bits). The slot stored 0 and did nothing in
// programs written before, so those load unrouted.
constexpr int kTimbreRouting = 168;
constexpr int kGlobalPitchAmount = 169;
constexpr int kVibratoAftAmount = 170;
constexpr int kVsFm = 171;
constexpr int kAtFm = 177;
constexpr int kVibratoVelAmount = 183;
constexpr int kAdditive = 184;        // AdditiveParam
constexpr int kFixedPitch = 190;      // FixedPitchParam
constexpr int kDisabledFm = 191;      // MaskParam
constexpr int kDisabledOscOut = 192;  // MaskParam
constexpr int kDisabledFltOut = 193;  // MaskParam
}  // namespace obj

// Bits of the kTimbreRouting object.
namespace timbre {
constexpr int kCutoff = 1;  // the filters' cutoff, two octaves either way of the neutral timbre
constexpr int kFm = 2;      // the operators' FM input, from none to twice the program's
constexpr int kAll = kCutoff | kFm;
}  // namespace timbre

}  // namespace vorna
