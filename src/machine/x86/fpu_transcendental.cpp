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
  // Tiny: x ln 2 itself (libm's expm1 loses bits there when not rounding
  // to nearest).
  if (std::fabs(x) < 0x1p-70L) return Times_Constant(x, kLn2, kLn2Low);
  // 2^x - 1 = expm1(t + d) for t + d = x ln 2, about expm1(t) + d e^t.
  const long double t = x * kLn2;
  const long double d = std::fma(x, kLn2, -t) + x * kLn2Low;
  const long double e = std::expm1(t);
  if (!std::isfinite(e)) return e;
  return e + d * (e + 1);
}

// y log2(x + 1), with a tiny log1p x (which is x) raised out of the
// denormals first, so a large y does not bring its lost bits to light.
long double Y_Log2_X_Plus_1(long double x, long double y) {
  // log1p x is x for a tiny x (libm's loses bits there when not rounding
  // to nearest).
  const long double l = std::fabs(x) < 0x1p-70L ? x : std::log1p(x);
  const int k = std::fabs(l) < 0x1p-16000L ? 256 : 0;
  return std::scalbn(y * Times_Constant(std::scalbn(l, k), kLog2e, kLog2eLow), -k);
}

// The largest argument FSIN, FCOS, FSINCOS and FPTAN take: beyond it they
// set C2 and leave ST0.
bool Out_Of_Range(long double x) {
  return std::isfinite(x) && std::fabs(x) >= 0x1p63L;
}

// libm at the guest's rounding (a 387 rounds these results as it does the
// others), with the result normalised as the coprocessor leaves it (libm
// may hand back a pseudo-denormal argument as it came). libm raises flags
// of its own working (denormal and invalid steps inside it), so only
// overflow and inexact are taken from it; underflow is a tiny inexact
// result, and the rest come from the operand checks below.
template <class Fn>
Host_Result Libm_Value(const Fpu_State& f, Fn fn) {
  Host_Result r = Host_Compute(Host_Word_For(f.control, false), [=] {
    long double v = fn(), one = 1;
    Opaque(v);
    Opaque(one);
    return v * one;
  });
  r.flags &= kOE | kPE;
  return r;
}

bool Power_Of_Two(long double v) {
  int e;
  return v > 0 && std::isfinite(v) && std::frexp(v, &e) == 0.5L;
}

// Whether the result is exact, from the numbers rather than from libm,
// which returns sin x = x for a tiny x without a flag: a sine, cosine or
// tangent of any non-zero number is transcendental, log2 x rational only
// for a power of two. Underflow is then a tiny inexact result.
void Settle_Exactness(std::uint8_t modrm, long double x, long double y, Host_Result& r) {
  bool inexact = (r.flags & kPE) != 0;
  switch (modrm) {
    case 0xF0: inexact = x != 0; break;  // even 2^-1 - 1, as the 387 flags it
    case 0xF1: inexact = y != 0 && (inexact || !Power_Of_Two(x) || std::isinf(x)); break;
    case 0xF9: inexact = x != 0 && y != 0; break;
    case 0xF3:  // atan2 is exactly 0 towards +x, or beside +infinity
      inexact = !((y == 0 && !Bits_Of(x).Negative()) || (x == __builtin_infl() && std::isfinite(y)));
      break;
    default: inexact = x != 0; break;  // FSIN, FCOS, FSINCOS, FPTAN
  }
  if (std::isinf(r.value) && !(r.flags & kOE)) inexact = false;  // an exact infinity
  r.flags = static_cast<std::uint16_t>((r.flags & ~(kPE | kUE)) | (inexact ? kPE : 0));
  if (!inexact) r.rounded_up = false;
  const Kind k = Classify(r.value);
  if (inexact && (k == Kind::Denormal || k == Kind::Zero)) r.flags |= kUE;
}

template <class Fn>
Host_Result Libm(const Fpu_State& f, std::uint8_t modrm, long double x, long double y, Fn fn) {
  Host_Result r = Libm_Value(f, fn);
  Settle_Exactness(modrm, x, y, r);
  return r;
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

bool Zero(long double v) { return Classify(v) == Kind::Zero; }
bool Infinite(long double v) { return Classify(v) == Kind::Infinity; }

// An operand no result is computed from: the invalid ones (IE and the
// indefinite) and the NaNs (propagated). Gives the NaN result, or nothing.
bool Not_A_Number(std::uint8_t modrm, long double x, long double y, bool two_operands, Host_Result& out) {
  const Kind kx = Classify(x), ky = two_operands ? Classify(y) : Kind::Normal;
  if (Is_Nan(kx) || Is_Nan(ky) || kx == Kind::Unsupported || ky == Kind::Unsupported) {
    // The host's own rules for NaNs: quieted, the larger significand, the
    // indefinite for an unsupported operand.
    const long double other = two_operands ? y : x;
    out = Host_Compute(Host_Word_For(0x037F, false), [=] {
      long double a = x, b = other;
      Opaque(a);
      Opaque(b);
      return a + b;
    });
    return true;
  }
  bool invalid = false;
  switch (modrm) {
    case 0xF1:  // y log2 x
      invalid = (Bits_Of(x).Negative() && !Zero(x)) || (Zero(x) && Zero(y)) || (Infinite(x) && Zero(y)) ||
                (x == 1 && Infinite(y));
      break;
    case 0xF9:  // y log2 (x + 1)
      invalid = x < -1 || (Zero(x) && Infinite(y));
      break;
    case 0xF2: case 0xFB: case 0xFE: case 0xFF: invalid = Infinite(x); break;
    default: break;
  }
  if (!invalid) return false;
  out = Host_Result{Indefinite(), kIE, false};
  return true;
}

// Stores `r` into ST0 (one operand) or ST1 then pops (two), with `more`
// flags found before it was computed.
bool Store(Fpu_State& f, bool two_operands, Host_Result r, std::uint16_t more) {
  r.flags |= more;
  return Store_Result(f, two_operands ? 1 : 0, r, two_operands);
}

}  // namespace

void Transcendental(Fpu_State& f, std::uint8_t modrm) {
  const bool two_operands = modrm == 0xF1 || modrm == 0xF3 || modrm == 0xF9;
  // The trigonometric ones say in C2 whether the argument was in range; a
  // stack fault clears it too.
  const bool trigonometric = modrm == 0xF2 || modrm == 0xFB || modrm == 0xFE || modrm == 0xFF;
  const bool pushes = modrm == 0xF2 || modrm == 0xFB;
  if (trigonometric) f.status &= static_cast<std::uint16_t>(~kC2);
  if (Empty(f, 0) || (two_operands && Empty(f, 1))) {
    if (!Underflow(f)) return;
    if (two_operands) {
      Set_St(f, 1, Indefinite());
      Pop(f);
    } else {
      Set_St(f, 0, Indefinite());
      if (pushes) Push_Over(f, Indefinite());
    }
    return;
  }
  // A full stack is found before the operand is looked at.
  if (pushes && !Room_For_Second(f)) return;
  const long double x = St(f, 0);
  const long double y = two_operands ? St(f, 1) : 0;
  Host_Result nan{};
  if (Not_A_Number(modrm, x, y, two_operands, nan)) {
    if (Store(f, two_operands, nan, 0) && pushes) Push(f, St(f, 0));  // the NaN twice
    return;
  }
  const bool denormal = Classify(x) == Kind::Denormal || (two_operands && Classify(y) == Kind::Denormal);
  std::uint16_t found = denormal ? kDE : 0;
  if (trigonometric && Out_Of_Range(x)) {
    f.status |= kC2;
    return;
  }
  // The logarithm of zero divides by zero, and then a denormal goes
  // unreported.
  if ((modrm == 0xF1 && Zero(x) && !Infinite(y)) || (modrm == 0xF9 && x == -1 && !Zero(y) && !Infinite(y))) {
    found = kZE;
  }
  if (found & ~f.control) {
    Raise(f, found);
    Set_C1(f, false);
    return;
  }
  const auto libm = [&](auto fn) { return Libm(f, modrm, x, y, fn); };
  switch (modrm) {
    case 0xF0: Store(f, false, libm([=] { return Two_To_X_Minus_1(x); }), found); return;  // F2XM1
    case 0xF1: Store(f, true, libm([=] { return y * std::log2(x); }), found); return;       // FYL2X
    case 0xF9:  // FYL2XP1
      Store(f, true, libm([=] { return Y_Log2_X_Plus_1(x, y); }), found);
      return;
    case 0xF3: Store(f, true, libm([=] { return std::atan2(y, x); }), found); return;  // FPATAN
    case 0xF2:  // FPTAN: tan x, then 1
      if (Store(f, false, libm([=] { return std::tan(x); }), found)) Push(f, 1.0L);
      return;
    case 0xFE: Store(f, false, libm([=] { return std::sin(x); }), found); return;
    case 0xFF: Store(f, false, libm([=] { return std::cos(x); }), found); return;
    case 0xFB: {  // FSINCOS: sin x in ST1, cos x on top
      const Host_Result c = libm([=] { return std::cos(x); });
      Store(f, false, libm([=] { return std::sin(x); }), static_cast<std::uint16_t>(found | c.flags));
      Push(f, c.value);
      Set_C1(f, c.rounded_up);
      return;
    }
    default: return;
  }
}

}  // namespace x86::fpu
