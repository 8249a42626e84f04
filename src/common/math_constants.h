// Constants of arithmetic every room shares.
#pragma once

namespace vorna {

constexpr double kPi = 3.14159265358979323846;
// π and 2π rounded to float, for code whose arithmetic is in float (the same bits as 3.14159265f and
// 6.2831855f).
constexpr float kPiFloat = float(kPi);
constexpr float kTwoPiFloat = 2.0f * kPiFloat;

}  // namespace vorna
