#include "patch/program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "patch/byte_cursor.h"
#include "patch/param_index.h"

namespace vorna {

namespace {

// Construction of the 194 objects, in object index order. size: envelope
// capacity, text capacity or mask length; count: segment count or the mask's
// first host index; preset and level: the envelope's starting shape.
struct ObjectDescriptor {
  ObjectKind kind;
  const char* name;
  const char* shortName;
  int size;
  int count;
  int preset;
  float level;
};

const ObjectDescriptor kObjects[kNumObjects] = {
    {ObjectKind::kLoopEnvelope, "Osc1 Level", "Osc Level", 128, 5, 0, 0.0f},                // 0
    {ObjectKind::kLoopEnvelope, "Osc2 Level", "Osc Level", 128, 5, 0, 0.0f},                // 1
    {ObjectKind::kLoopEnvelope, "Osc3 Level", "Osc Level", 128, 5, 0, 0.0f},                // 2
    {ObjectKind::kLoopEnvelope, "Osc4 Level", "Osc Level", 128, 5, 0, 0.0f},                // 3
    {ObjectKind::kLoopEnvelope, "Osc5 Level", "Osc Level", 128, 5, 0, 0.0f},                // 4
    {ObjectKind::kLoopEnvelope, "Osc6 Level", "Osc Level", 128, 5, 0, 0.0f},                // 5
    {ObjectKind::kLoopEnvelope, "Osc1 WS Env", "WS Amount", 128, 5, 0, 0.0f},               // 6
    {ObjectKind::kLoopEnvelope, "Osc2 WS Env", "WS Amount", 128, 5, 0, 0.0f},               // 7
    {ObjectKind::kLoopEnvelope, "Osc3 WS Env", "WS Amount", 128, 5, 0, 0.0f},               // 8
    {ObjectKind::kLoopEnvelope, "Osc4 WS Env", "WS Amount", 128, 5, 0, 0.0f},               // 9
    {ObjectKind::kLoopEnvelope, "Osc5 WS Env", "WS Amount", 128, 5, 0, 0.0f},               // 10
    {ObjectKind::kLoopEnvelope, "Osc6 WS Env", "WS Amount", 128, 5, 0, 0.0f},               // 11
    {ObjectKind::kLoopEnvelope, "Osc1 Pitch", "Osc Pitch", 128, 4, 1, 0.0f},                // 12
    {ObjectKind::kLoopEnvelope, "Osc2 Pitch", "Osc Pitch", 128, 4, 1, 0.0f},                // 13
    {ObjectKind::kLoopEnvelope, "Osc3 Pitch", "Osc Pitch", 128, 4, 1, 0.0f},                // 14
    {ObjectKind::kLoopEnvelope, "Osc4 Pitch", "Osc Pitch", 128, 4, 1, 0.0f},                // 15
    {ObjectKind::kLoopEnvelope, "Osc5 Pitch", "Osc Pitch", 128, 4, 1, 0.0f},                // 16
    {ObjectKind::kLoopEnvelope, "Osc6 Pitch", "Osc Pitch", 128, 4, 1, 0.0f},                // 17
    {ObjectKind::kEnvelope, "Osc1 KT Level", "Level", 8, 1, 0, 1.0f},                       // 18
    {ObjectKind::kEnvelope, "Osc2 KT Level", "Level", 8, 1, 0, 1.0f},                       // 19
    {ObjectKind::kEnvelope, "Osc3 KT Level", "Level", 8, 1, 0, 1.0f},                       // 20
    {ObjectKind::kEnvelope, "Osc4 KT Level", "Level", 8, 1, 0, 1.0f},                       // 21
    {ObjectKind::kEnvelope, "Osc5 KT Level", "Level", 8, 1, 0, 1.0f},                       // 22
    {ObjectKind::kEnvelope, "Osc6 KT Level", "Level", 8, 1, 0, 1.0f},                       // 23
    {ObjectKind::kEnvelope, "Osc1 KT Time", "Time", 8, 1, 0, 1.0f},                         // 24
    {ObjectKind::kEnvelope, "Osc2 KT Time", "Time", 8, 1, 0, 1.0f},                         // 25
    {ObjectKind::kEnvelope, "Osc3 KT Time", "Time", 8, 1, 0, 1.0f},                         // 26
    {ObjectKind::kEnvelope, "Osc4 KT Time", "Time", 8, 1, 0, 1.0f},                         // 27
    {ObjectKind::kEnvelope, "Osc5 KT Time", "Time", 8, 1, 0, 1.0f},                         // 28
    {ObjectKind::kEnvelope, "Osc6 KT Time", "Time", 8, 1, 0, 1.0f},                         // 29
    {ObjectKind::kEnvelope, "Osc1 KT WS Level", "WS Amount", 8, 1, 0, 1.0f},                // 30
    {ObjectKind::kEnvelope, "Osc2 KT WS Level", "WS Amount", 8, 1, 0, 1.0f},                // 31
    {ObjectKind::kEnvelope, "Osc3 KT WS Level", "WS Amount", 8, 1, 0, 1.0f},                // 32
    {ObjectKind::kEnvelope, "Osc4 KT WS Level", "WS Amount", 8, 1, 0, 1.0f},                // 33
    {ObjectKind::kEnvelope, "Osc5 KT WS Level", "WS Amount", 8, 1, 0, 1.0f},                // 34
    {ObjectKind::kEnvelope, "Osc6 KT WS Level", "WS Amount", 8, 1, 0, 1.0f},                // 35
    {ObjectKind::kEnvelope, "Osc1 KT WS Time", "WS Time", 8, 1, 0, 1.0f},                   // 36
    {ObjectKind::kEnvelope, "Osc2 KT WS Time", "WS Time", 8, 1, 0, 1.0f},                   // 37
    {ObjectKind::kEnvelope, "Osc3 KT WS Time", "WS Time", 8, 1, 0, 1.0f},                   // 38
    {ObjectKind::kEnvelope, "Osc4 KT WS Time", "WS Time", 8, 1, 0, 1.0f},                   // 39
    {ObjectKind::kEnvelope, "Osc5 KT WS Time", "WS Time", 8, 1, 0, 1.0f},                   // 40
    {ObjectKind::kEnvelope, "Osc6 KT WS Time", "WS Time", 8, 1, 0, 1.0f},                   // 41
    {ObjectKind::kEnvelope, "Osc1 VS Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 42
    {ObjectKind::kEnvelope, "Osc2 VS Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 43
    {ObjectKind::kEnvelope, "Osc3 VS Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 44
    {ObjectKind::kEnvelope, "Osc4 VS Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 45
    {ObjectKind::kEnvelope, "Osc5 VS Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 46
    {ObjectKind::kEnvelope, "Osc6 VS Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 47
    {ObjectKind::kEnvelope, "Osc1 VS Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 48
    {ObjectKind::kEnvelope, "Osc2 VS Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 49
    {ObjectKind::kEnvelope, "Osc3 VS Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 50
    {ObjectKind::kEnvelope, "Osc4 VS Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 51
    {ObjectKind::kEnvelope, "Osc5 VS Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 52
    {ObjectKind::kEnvelope, "Osc6 VS Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 53
    {ObjectKind::kEnvelope, "Osc1 KT Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 54
    {ObjectKind::kEnvelope, "Osc2 KT Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 55
    {ObjectKind::kEnvelope, "Osc3 KT Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 56
    {ObjectKind::kEnvelope, "Osc4 KT Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 57
    {ObjectKind::kEnvelope, "Osc5 KT Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 58
    {ObjectKind::kEnvelope, "Osc6 KT Pitch Env Level", "Pitch Env. Level", 8, 1, 0, 1.0f},  // 59
    {ObjectKind::kEnvelope, "Osc1 KT Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 60
    {ObjectKind::kEnvelope, "Osc2 KT Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 61
    {ObjectKind::kEnvelope, "Osc3 KT Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 62
    {ObjectKind::kEnvelope, "Osc4 KT Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 63
    {ObjectKind::kEnvelope, "Osc5 KT Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 64
    {ObjectKind::kEnvelope, "Osc6 KT Pitch Env Time", "Pitch Env. Time", 8, 1, 0, 1.0f},    // 65
    {ObjectKind::kEnvelope, "Osc1 VS Phase", "Phase", 8, 1, 0, 1.0f},                       // 66
    {ObjectKind::kEnvelope, "Osc2 VS Phase", "Phase", 8, 1, 0, 1.0f},                       // 67
    {ObjectKind::kEnvelope, "Osc3 VS Phase", "Phase", 8, 1, 0, 1.0f},                       // 68
    {ObjectKind::kEnvelope, "Osc4 VS Phase", "Phase", 8, 1, 0, 1.0f},                       // 69
    {ObjectKind::kEnvelope, "Osc5 VS Phase", "Phase", 8, 1, 0, 1.0f},                       // 70
    {ObjectKind::kEnvelope, "Osc6 VS Phase", "Phase", 8, 1, 0, 1.0f},                       // 71
    {ObjectKind::kEnvelope, "Osc1 KT Phase", "Phase", 8, 1, 0, 1.0f},                       // 72
    {ObjectKind::kEnvelope, "Osc2 KT Phase", "Phase", 8, 1, 0, 1.0f},                       // 73
    {ObjectKind::kEnvelope, "Osc3 KT Phase", "Phase", 8, 1, 0, 1.0f},                       // 74
    {ObjectKind::kEnvelope, "Osc4 KT Phase", "Phase", 8, 1, 0, 1.0f},                       // 75
    {ObjectKind::kEnvelope, "Osc5 KT Phase", "Phase", 8, 1, 0, 1.0f},                       // 76
    {ObjectKind::kEnvelope, "Osc6 KT Phase", "Phase", 8, 1, 0, 1.0f},                       // 77
    {ObjectKind::kEnvelope, "Osc1 KT Pitch", "Pitch", 8, 1, 0, 1.0f},                       // 78
    {ObjectKind::kEnvelope, "Osc2 KT Pitch", "Pitch", 8, 1, 0, 1.0f},                       // 79
    {ObjectKind::kEnvelope, "Osc3 KT Pitch", "Pitch", 8, 1, 0, 1.0f},                       // 80
    {ObjectKind::kEnvelope, "Osc4 KT Pitch", "Pitch", 8, 1, 0, 1.0f},                       // 81
    {ObjectKind::kEnvelope, "Osc5 KT Pitch", "Pitch", 8, 1, 0, 1.0f},                       // 82
    {ObjectKind::kEnvelope, "Osc6 KT Pitch", "Pitch", 8, 1, 0, 1.0f},                       // 83
    {ObjectKind::kEnvelope, "Osc1 VS Level", "Level", 8, 1, 0, 1.0f},                       // 84
    {ObjectKind::kEnvelope, "Osc2 VS Level", "Level", 8, 1, 0, 1.0f},                       // 85
    {ObjectKind::kEnvelope, "Osc3 VS Level", "Level", 8, 1, 0, 1.0f},                       // 86
    {ObjectKind::kEnvelope, "Osc4 VS Level", "Level", 8, 1, 0, 1.0f},                       // 87
    {ObjectKind::kEnvelope, "Osc5 VS Level", "Level", 8, 1, 0, 1.0f},                       // 88
    {ObjectKind::kEnvelope, "Osc6 VS Level", "Level", 8, 1, 0, 1.0f},                       // 89
    {ObjectKind::kEnvelope, "Osc1 VS Time", "Time", 8, 1, 0, 1.0f},                         // 90
    {ObjectKind::kEnvelope, "Osc2 VS Time", "Time", 8, 1, 0, 1.0f},                         // 91
    {ObjectKind::kEnvelope, "Osc3 VS Time", "Time", 8, 1, 0, 1.0f},                         // 92
    {ObjectKind::kEnvelope, "Osc4 VS Time", "Time", 8, 1, 0, 1.0f},                         // 93
    {ObjectKind::kEnvelope, "Osc5 VS Time", "Time", 8, 1, 0, 1.0f},                         // 94
    {ObjectKind::kEnvelope, "Osc6 VS Time", "Time", 8, 1, 0, 1.0f},                         // 95
    {ObjectKind::kEnvelope, "Osc1 VS WS", "WS Amount", 8, 1, 0, 1.0f},                      // 96
    {ObjectKind::kEnvelope, "Osc2 VS WS", "WS Amount", 8, 1, 0, 1.0f},                      // 97
    {ObjectKind::kEnvelope, "Osc3 VS WS", "WS Amount", 8, 1, 0, 1.0f},                      // 98
    {ObjectKind::kEnvelope, "Osc4 VS WS", "WS Amount", 8, 1, 0, 1.0f},                      // 99
    {ObjectKind::kEnvelope, "Osc5 VS WS", "WS Amount", 8, 1, 0, 1.0f},                      // 100
    {ObjectKind::kEnvelope, "Osc6 VS WS", "WS Amount", 8, 1, 0, 1.0f},                      // 101
    {ObjectKind::kEnvelope, "Osc1 VS WT", "WS Time", 8, 1, 0, 1.0f},                        // 102
    {ObjectKind::kEnvelope, "Osc2 VS WT", "WS Time", 8, 1, 0, 1.0f},                        // 103
    {ObjectKind::kEnvelope, "Osc3 VS WT", "WS Time", 8, 1, 0, 1.0f},                        // 104
    {ObjectKind::kEnvelope, "Osc4 VS WT", "WS Time", 8, 1, 0, 1.0f},                        // 105
    {ObjectKind::kEnvelope, "Osc5 VS WT", "WS Time", 8, 1, 0, 1.0f},                        // 106
    {ObjectKind::kEnvelope, "Osc6 VS WT", "WS Time", 8, 1, 0, 1.0f},                        // 107
    {ObjectKind::kLoopEnvelope, "Flt1 Env", "Cutoff", 128, 5, 0, 0.0f},                     // 108
    {ObjectKind::kLoopEnvelope, "Flt2 Env", "Cutoff", 128, 5, 0, 0.0f},                     // 109
    {ObjectKind::kEnvelope, "Flt1 KS Cutoff", "Cutoff Level", 8, 1, 0, 1.0f},               // 110
    {ObjectKind::kEnvelope, "Flt2 KS Cutoff", "Cutoff Level", 8, 1, 0, 1.0f},               // 111
    {ObjectKind::kEnvelope, "Flt1 KS Time", "Cutoff Time", 8, 1, 0, 1.0f},                  // 112
    {ObjectKind::kEnvelope, "Flt2 KS Time", "Cutoff Time", 8, 1, 0, 1.0f},                  // 113
    {ObjectKind::kEnvelope, "Flt1 KS Rez", "Rez", 8, 1, 0, 1.0f},                           // 114
    {ObjectKind::kEnvelope, "Flt2 KS Rez", "Rez", 8, 1, 0, 1.0f},                           // 115
    {ObjectKind::kEnvelope, "Flt1 VS Cutoff", "Cutoff Level", 8, 1, 0, 1.0f},               // 116
    {ObjectKind::kEnvelope, "Flt2 VS Cutoff", "Cutoff Level", 8, 1, 0, 1.0f},               // 117
    {ObjectKind::kEnvelope, "Flt1 VS Time", "Cutoff Time", 8, 1, 0, 1.0f},                  // 118
    {ObjectKind::kEnvelope, "Flt2 VS Time", "Cutoff Time", 8, 1, 0, 1.0f},                  // 119
    {ObjectKind::kEnvelope, "Flt1 VS Rez", "Rez", 8, 1, 0, 1.0f},                           // 120
    {ObjectKind::kEnvelope, "Flt2 VS Rez", "Rez", 8, 1, 0, 1.0f},                           // 121
    {ObjectKind::kEnvelope, "Osc1 WS Curve", "WS", 8, 1, 0, 1.0f},                          // 122
    {ObjectKind::kEnvelope, "Osc2 WS Curve", "WS", 8, 1, 0, 1.0f},                          // 123
    {ObjectKind::kEnvelope, "Osc3 WS Curve", "WS", 8, 1, 0, 1.0f},                          // 124
    {ObjectKind::kEnvelope, "Osc4 WS Curve", "WS", 8, 1, 0, 1.0f},                          // 125
    {ObjectKind::kEnvelope, "Osc5 WS Curve", "WS", 8, 1, 0, 1.0f},                          // 126
    {ObjectKind::kEnvelope, "Osc6 WS Curve", "WS", 8, 1, 0, 1.0f},                          // 127
    {ObjectKind::kShape, "Osc1 Shape", "Shape", 0, 0, 0, 0.0f},                             // 128
    {ObjectKind::kShape, "Osc2 Shape", "Shape", 0, 0, 0, 0.0f},                             // 129
    {ObjectKind::kShape, "Osc3 Shape", "Shape", 0, 0, 0, 0.0f},                             // 130
    {ObjectKind::kShape, "Osc4 Shape", "Shape", 0, 0, 0, 0.0f},                             // 131
    {ObjectKind::kShape, "Osc5 Shape", "Shape", 0, 0, 0, 0.0f},                             // 132
    {ObjectKind::kShape, "Osc6 Shape", "Shape", 0, 0, 0, 0.0f},                             // 133
    {ObjectKind::kInt, "Filter1 Mode", "Mode", 0, 0, 0, 0.0f},                              // 134
    {ObjectKind::kInt, "Filter2 Mode", "Mode", 0, 0, 0, 0.0f},                              // 135
    {ObjectKind::kEnvelope, "Flt1 KT Pan", "Pan", 8, 1, 0, 0.5f},                           // 136
    {ObjectKind::kEnvelope, "Flt2 KT Pan", "Pan", 8, 1, 0, 0.5f},                           // 137
    {ObjectKind::kEnvelope, "Flt1 VS Pan", "Pan", 8, 1, 0, 0.5f},                           // 138
    {ObjectKind::kEnvelope, "Flt2 VS Pan", "Pan", 8, 1, 0, 0.5f},                           // 139
    {ObjectKind::kInt, "FX1 Type", "Type", 0, 0, 0, 0.0f},                                  // 140
    {ObjectKind::kInt, "FX2 Type", "Type", 0, 0, 0, 0.0f},                                  // 141
    {ObjectKind::kOperatorSet, "AM1", "AM1", 0, 0, 0, 0.0f},                                // 142
    {ObjectKind::kOperatorSet, "AM2", "AM2", 0, 0, 0, 0.0f},                                // 143
    {ObjectKind::kUserAssign, "User Assign", "User", 0, 0, 0, 0.0f},                        // 144
    {ObjectKind::kTuning, "Tuning Scale", "Tuning", 0, 0, 0, 0.0f},                         // 145
    {ObjectKind::kEnvelope, "Flt1 AT Cutoff", "AT Cutoff", 8, 1, 0, 1.0f},                  // 146
    {ObjectKind::kEnvelope, "Flt2 AT Cutoff", "AT Cutoff", 8, 1, 0, 1.0f},                  // 147
    {ObjectKind::kEnvelope, "Flt1 AT Rez", "AT Rez", 8, 1, 0, 1.0f},                        // 148
    {ObjectKind::kEnvelope, "Flt2 AT Rez", "AT Rez", 8, 1, 0, 1.0f},                        // 149
    {ObjectKind::kEnvelope, "Osc1 AT WS", "AT WS", 8, 1, 0, 1.0f},                          // 150
    {ObjectKind::kEnvelope, "Osc2 AT WS", "AT WS", 8, 1, 0, 1.0f},                          // 151
    {ObjectKind::kEnvelope, "Osc3 AT WS", "AT WS", 8, 1, 0, 1.0f},                          // 152
    {ObjectKind::kEnvelope, "Osc4 AT WS", "AT WS", 8, 1, 0, 1.0f},                          // 153
    {ObjectKind::kEnvelope, "Osc5 AT WS", "AT WS", 8, 1, 0, 1.0f},                          // 154
    {ObjectKind::kEnvelope, "Osc6 AT WS", "AT WS", 8, 1, 0, 1.0f},                          // 155
    {ObjectKind::kText, "User Control 1", "User1", 12, 0, 0, 0.0f},                         // 156
    {ObjectKind::kText, "User Control 2", "User2", 12, 0, 0, 0.0f},                         // 157
    {ObjectKind::kText, "User Control 3", "User3", 12, 0, 0, 0.0f},                         // 158
    {ObjectKind::kText, "User Control 4", "User4", 12, 0, 0, 0.0f},                         // 159
    {ObjectKind::kText, "User Control 5", "User5", 12, 0, 0, 0.0f},                         // 160
    {ObjectKind::kText, "User Control 6", "User6", 12, 0, 0, 0.0f},                         // 161
    {ObjectKind::kText, "Patch Author", "Author", 32, 0, 0, 0.0f},                          // 162
    {ObjectKind::kText, "Patch Comment 1", "Comment 1", 32, 0, 0, 0.0f},                    // 163
    {ObjectKind::kText, "Patch Comment 2", "Comment 2 ", 32, 0, 0, 0.0f},                   // 164
    {ObjectKind::kText, "Patch Comment 3", "Comment 3", 32, 0, 0, 0.0f},                    // 165
    {ObjectKind::kText, "Patch Comment 4", "Comment 4", 32, 0, 0, 0.0f},                    // 166
    {ObjectKind::kLoopEnvelope, "Global Pitch Env", "Global Pitch", 128, 4, 1, 0.0f},       // 167
    {ObjectKind::kInt, "unused", "unused", 0, 0, 0, 0.0f},                                  // 168
    {ObjectKind::kEnvelope, "Global Pitch Amount", "Global Pitch Amount", 8, 1, 0, 1.0f},   // 169
    {ObjectKind::kEnvelope, "Vibrato Aft. Amount", "Vib. Aft.", 8, 1, 0, 1.0f},             // 170
    {ObjectKind::kEnvelope, "Osc1 VS FM", "FM/Vel", 8, 1, 0, 1.0f},                         // 171
    {ObjectKind::kEnvelope, "Osc2 VS FM", "FM/Vel", 8, 1, 0, 1.0f},                         // 172
    {ObjectKind::kEnvelope, "Osc3 VS FM", "FM/Vel", 8, 1, 0, 1.0f},                         // 173
    {ObjectKind::kEnvelope, "Osc4 VS FM", "FM/Vel", 8, 1, 0, 1.0f},                         // 174
    {ObjectKind::kEnvelope, "Osc5 VS FM", "FM/Vel", 8, 1, 0, 1.0f},                         // 175
    {ObjectKind::kEnvelope, "Osc6 VS FM", "FM/Vel", 8, 1, 0, 1.0f},                         // 176
    {ObjectKind::kEnvelope, "Osc1 AT FM", "FM/Aft", 8, 1, 0, 1.0f},                         // 177
    {ObjectKind::kEnvelope, "Osc2 AT FM", "FM/Aft", 8, 1, 0, 1.0f},                         // 178
    {ObjectKind::kEnvelope, "Osc3 AT FM", "FM/Aft", 8, 1, 0, 1.0f},                         // 179
    {ObjectKind::kEnvelope, "Osc4 AT FM", "FM/Aft", 8, 1, 0, 1.0f},                         // 180
    {ObjectKind::kEnvelope, "Osc5 AT FM", "FM/Aft", 8, 1, 0, 1.0f},                         // 181
    {ObjectKind::kEnvelope, "Osc6 AT FM", "FM/Aft", 8, 1, 0, 1.0f},                         // 182
    {ObjectKind::kEnvelope, "Vibrato Vel. Amount", "Vib. Vel.", 8, 1, 0, 1.0f},             // 183
    {ObjectKind::kAdditive, "Additive 1", "Add1", 0, 0, 0, 0.0f},                           // 184
    {ObjectKind::kAdditive, "Additive 2", "Add2", 0, 0, 0, 0.0f},                           // 185
    {ObjectKind::kAdditive, "Additive 3", "Add3", 0, 0, 0, 0.0f},                           // 186
    {ObjectKind::kAdditive, "Additive 4", "Add4", 0, 0, 0, 0.0f},                           // 187
    {ObjectKind::kAdditive, "Additive 5", "Add5", 0, 0, 0, 0.0f},                           // 188
    {ObjectKind::kAdditive, "Additive 6", "Add6", 0, 0, 0, 0.0f},                           // 189
    {ObjectKind::kFixedPitch, "Fixed Pitchs", "Fixed", 0, 0, 0, 0.0f},                      // 190
    {ObjectKind::kMask, "Disabled FM", "Disabled FM", 48, 26, 0, 0.0f},                     // 191
    {ObjectKind::kMask, "Disabled Osc Out", "Disabled Osc Out", 18, 80, 0, 0.0f},           // 192
    {ObjectKind::kMask, "Disabled Flt Out", "Disabled Flt Out", 6, 105, 0, 0.0f},           // 193
};

std::unique_ptr<Param> makeObject(const ObjectDescriptor& s) {
  switch (s.kind) {
    case ObjectKind::kLoopEnvelope:
      return std::make_unique<LoopEnvelope>(s.name, s.shortName, s.size, s.count, s.preset);
    case ObjectKind::kEnvelope:
      return std::make_unique<Envelope>(s.name, s.shortName, s.size, s.count, s.level);
    case ObjectKind::kShape: return std::make_unique<ShapeParam>(s.name, s.shortName);
    case ObjectKind::kInt: return std::make_unique<IntParam>(s.name, s.shortName, 0);
    case ObjectKind::kOperatorSet: return std::make_unique<OperatorSetParam>(s.name, s.shortName);
    case ObjectKind::kUserAssign: return std::make_unique<UserAssignParam>(s.name, s.shortName);
    case ObjectKind::kTuning: return std::make_unique<TuningParam>(s.name, s.shortName);
    case ObjectKind::kText: return std::make_unique<TextParam>(s.size, s.name, s.shortName);
    case ObjectKind::kAdditive: return std::make_unique<AdditiveParam>(s.name, s.shortName);
    case ObjectKind::kFixedPitch: return std::make_unique<FixedPitchParam>(s.name, s.shortName);
    case ObjectKind::kMask: return std::make_unique<MaskParam>(s.name, s.shortName, s.size, s.count);
  }
  return nullptr;
}

constexpr char kDefaultName[] = "Default                 ";
static_assert(sizeof kDefaultName == Program::kNameSize, "24 characters and a zero");

}  // namespace

ObjectKind objectKind(int k) { return kObjects[k].kind; }

// ---- Program --------------------------------------------------------------

Program::Program() {
  std::memcpy(name_, kDefaultName, kNameSize);
  for (int i = 0; i < kNumParams; ++i) values_[i] = paramInfo(i).defaultValue;
  objects_.reserve(kNumObjects);
  for (const ObjectDescriptor& s : kObjects) objects_.push_back(makeObject(s));
  for (int k = 0; k < kNumObjects; ++k) objects_[static_cast<size_t>(k)]->setObjectIndex(k);
}

Program::~Program() = default;

void Program::setName(const char* text) {
  size_t n = text ? std::min<size_t>(std::strlen(text), kNameSize - 1) : 0;
  if (n > 0) std::memcpy(name_, text, n);
  name_[n] = '\0';
}

int Program::dataSize() const {
  int n = kFixedSize;
  for (const auto& o : objects_) n += o->dataSize();
  return n;
}

int Program::storedSize() const {
  int n = kFixedSize;
  for (const auto& o : objects_) n += o->storedSize();
  return n;
}

void Program::save(uint8_t*& p) const {
  putBytes(p, name_, kNameSize);
  putWords(p, values_, kNumParams);
  for (int k = 0; k < kNumObjects; ++k) {
    putWord(p, static_cast<int32_t>(k));
    object(k).save(p);
  }
  putWord(p, int32_t{-1});
}

void Program::load(const uint8_t*& p) {
  getBytes(p, name_, kNameSize);
  name_[kNameSize - 1] = '\0';  // a foreign field without a zero is cut at 24 characters
  getWords(p, values_, kNumParams);
  int records = 0;
  for (; records < kNumObjects; ++records) {
    int32_t k = getInt(p);
    if (k == -1) return;
    if (k < 0 || k >= kNumObjects) return;  // not our data: stop where it stops making sense
    object(k).load(p);
  }
  getInt(p);  // terminator after a full set of records
}

bool Program::validate(const uint8_t* data, size_t size, size_t& consumed) const {
  ByteReader r(data, size);
  if (!r.skip(kNameSize + 4 * kNumParams)) return false;
  int records = 0;
  for (; records < kNumObjects; ++records) {
    int32_t k;
    if (!r.word(k)) return false;
    if (k == -1) break;
    if (k < 0 || k >= kNumObjects) return false;
    int n = object(k).validate(r.p, r.remaining());
    if (n < 0) return false;
    r.skip(static_cast<size_t>(n));
  }
  if (records == kNumObjects && !r.skip(4)) return false;
  consumed = static_cast<size_t>(r.p - data);
  return true;
}

bool Program::loadChecked(const uint8_t* data, size_t size, size_t& consumed) {
  if (!validate(data, size, consumed)) return false;
  const uint8_t* p = data;
  load(p);
  return true;
}

Program& Program::assign(const Program& other) {
  if (&other == this) return *this;
  // Object by object through a buffer on the stack: a program switch on the audio thread copies a
  // bank slot without touching the heap.
  std::memcpy(name_, other.name_, kNameSize);
  name_[kNameSize - 1] = '\0';
  std::memcpy(values_, other.values_, sizeof values_);
  for (int k = 0; k < kNumObjects; ++k) assignObject(other, k);
  return *this;
}

void Program::assignObject(const Program& other, int k) {
  if (&other == this || k < 0 || k >= kNumObjects) return;
  uint8_t buffer[kMaxObjectBytes];
  const Param& from = other.object(k);
  if (from.dataSize() <= (int)sizeof buffer) {
    uint8_t* w = buffer;
    from.save(w);
    const uint8_t* r = buffer;
    object(k).load(r);
  } else {
    std::vector<uint8_t> large(static_cast<size_t>(from.dataSize()));
    uint8_t* w = large.data();
    from.save(w);
    const uint8_t* r = large.data();
    object(k).load(r);
  }
}

void Program::swapContents(Program& other) {
  if (&other == this) return;
  char name[kNameSize];
  std::memcpy(name, name_, kNameSize);
  std::memcpy(name_, other.name_, kNameSize);
  std::memcpy(other.name_, name, kNameSize);
  for (int i = 0; i < kNumParams; ++i) std::swap(values_[i], other.values_[i]);
  objects_.swap(other.objects_);
}

void upgradeProgram(Program& program, int version) {
  switch (version) {
    case 1:
    case 2:
      for (int i = 196; i <= 201; ++i) program.setValue(i, 0.0f);
      program.setValue(param::kBendRange, 0.02f);
      break;
    case 3: program.setValue(param::kBendRange, 0.02f); break;
    case 4:
    case 5:
    case 6: program.setValue(param::kFmScaling, 1.0f); break;
    default: break;
  }
}

// ---- Bank -----------------------------------------------------------------

Bank::Bank() {
  programs_.reserve(kPrograms);
  for (int i = 0; i < kPrograms; ++i) {
    programs_.push_back(std::make_unique<Program>());
    std::snprintf(programs_.back()->nameField(), Program::kNameSize, "program %02d", i);
  }
}

Bank::~Bank() = default;

void Bank::renameProgram(int i, const char* text) {
  if (i >= 0 && i < kPrograms) program(i).setName(text);
}

void Bank::resetProgram(int i) {
  if (i < 0 || i >= kPrograms) return;
  Program fresh;
  program(i).assign(fresh);
}

int Bank::dataSize() const {
  int n = 0;
  for (const auto& p : programs_) n += p->dataSize();
  return n;
}

int Bank::storedSize() const { return kPrograms * program(0).storedSize(); }

void Bank::save(uint8_t*& p) const {
  for (const auto& prog : programs_) prog->save(p);
}

void Bank::load(const uint8_t*& p) {
  for (auto& prog : programs_) prog->load(p);
}

bool Bank::validate(const uint8_t* data, size_t size, size_t& consumed) const {
  size_t at = 0;
  for (int i = 0; i < kPrograms; ++i) {
    size_t n = 0;
    if (!program(i).validate(data + at, size - at, n)) return false;
    at += n;
  }
  consumed = at;
  return true;
}

void Bank::swapContents(Bank& other) {
  for (int i = 0; i < kPrograms; ++i) program(i).swapContents(other.program(i));
}

bool Bank::loadChecked(const uint8_t* data, size_t size, size_t& consumed) {
  if (!validate(data, size, consumed)) return false;
  const uint8_t* p = data;
  load(p);
  return true;
}

}  // namespace vorna
