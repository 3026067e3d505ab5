// The x87's transcendental instructions, from the host's long double libm
// (which reduces large arguments exactly, where a 387 uses its 66-bit pi:
// results agree to the last bit or so for the arguments programs give).
#include <cmath>

#include "machine/x86/fpu_internal.h"

namespace x86::fpu {

namespace {

// ln 2 and log2 e as a long double and the part of them it cannot hold, for
// products carried to twice the precision.
constexpr long double kLn2 = 0xB.17217F7D1CF79ACp-4L;
constexpr long double kLn2Low = -0x3.61C4C67FC0D0950BF0CBCDp-68L;
constexpr long double kLog2e = 0xB.8AA3B295C17F0BCp-3L;
constexpr long double kLog2eLow = -0x4.178012F96E2C17714A8855p-67L;

// a * (c + c_low), with the error of the product carried.
long double Times_Constant(long double a, long double c, long double c_low) {
  const long double p = a * c;
  return p + (std::fma(a, c, -p) + a * c_low);
}

long double Two_To_X_Minus_1(long double x) {
  if (x == 0 || !std::isfinite(x)) return std::expm1(x * kLn2);
  // 2^x - 1 = expm1(t + d) for t + d = x ln 2, about expm1(t) + d e^t.
  const long double t = x * kLn2;
  const long double d = std::fma(x, kLn2, -t) + x * kLn2Low;
  const long double e = std::expm1(t);
  return e + d * (e + 1);
}

// The largest argument FSIN, FCOS, FSINCOS and FPTAN take: beyond it they
// set C2 and leave ST0.
bool Out_Of_Range(long double x) {
  return std::isfinite(x) && std::fabs(x) >= 0x1p63L;
}

constexpr std::uint16_t kLibmWord = 0x137F;  // nearest, extended, all masked

template <class Fn>
Host_Result Libm(Fn fn) {
  return Host_Compute(kLibmWord, fn);
}

// A result pushed on top of ST0's: room is needed in ST7.
bool Room_For_Second(Fpu_State& f) {
  if (Empty(f, 7)) return true;
  if (!Overflow(f)) return false;
  Set_St(f, 0, Indefinite());
  Set_Top(f, Top(f) - 1);
  Set_St(f, 0, Indefinite());
  return false;
}

}  // namespace

void Transcendental(Fpu_State& f, std::uint8_t modrm) {
  const bool two_operands = modrm == 0xF1 || modrm == 0xF3 || modrm == 0xF9;
  if (Empty(f, 0) || (two_operands && Empty(f, 1))) {
    if (!Underflow(f)) return;
    if (two_operands) {
      Set_St(f, 1, Indefinite());
      Pop(f);
    } else {
      Set_St(f, 0, Indefinite());
      if (modrm == 0xF2 || modrm == 0xFB) Push_Over(f, Indefinite());
    }
    return;
  }
  const long double x = St(f, 0);
  const long double y = two_operands ? St(f, 1) : 0;
  switch (modrm) {
    case 0xF0:  // F2XM1
      Store_Result(f, 0, Libm([=] { return Two_To_X_Minus_1(x); }), false);
      return;
    case 0xF1:  // FYL2X
      Store_Result(f, 1, Libm([=] { return y * std::log2(x); }), true);
      return;
    case 0xF9:  // FYL2XP1
      Store_Result(f, 1, Libm([=] { return y * Times_Constant(std::log1p(x), kLog2e, kLog2eLow); }), true);
      return;
    case 0xF3:  // FPATAN
      Store_Result(f, 1, Libm([=] { return std::atan2(y, x); }), true);
      return;
    default: break;
  }
  // FPTAN, FSIN, FCOS, FSINCOS.
  if (Out_Of_Range(x)) {
    f.status |= kC2;
    return;
  }
  f.status &= static_cast<std::uint16_t>(~kC2);
  switch (modrm) {
    case 0xF2:  // FPTAN: tan x, then 1
      if (!Room_For_Second(f)) return;
      if (Store_Result(f, 0, Libm([=] { return std::tan(x); }), false)) Push(f, 1.0L);
      return;
    case 0xFE: Store_Result(f, 0, Libm([=] { return std::sin(x); }), false); return;
    case 0xFF: Store_Result(f, 0, Libm([=] { return std::cos(x); }), false); return;
    case 0xFB: {  // FSINCOS: sin x in ST1, cos x on top
      if (!Room_For_Second(f)) return;
      const Host_Result s = Libm([=] { return std::sin(x); });
      Host_Result c = Libm([=] { return std::cos(x); });
      c.flags |= s.flags;
      if (c.flags & ~f.control & (kIE | kDE)) {
        Raise(f, c.flags & (kIE | kDE));
        Set_C1(f, false);
        return;
      }
      Store_Result(f, 0, s, false);
      Push(f, c.value);
      Set_C1(f, c.rounded_up);
      return;
    }
    default: return;
  }
}

}  // namespace x86::fpu
