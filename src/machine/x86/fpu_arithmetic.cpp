// The x87's arithmetic: the four operations in all their forms, compares,
// FXAM, and the one-operand instructions computed on the host's x87.
#include "machine/x86/fpu_internal.h"

namespace x86::fpu {

Host_Result Host_Basic(const Fpu_State& f, Basic op, long double a, long double b) {
  return Host_Compute(Host_Word_For(f.control, true), [=] {
    long double x = a, y = b;
    Opaque(x);
    Opaque(y);
    switch (op) {
      case Basic::Add: return x + y;
      case Basic::Subtract: return x - y;
      case Basic::Multiply: return x * y;
      case Basic::Divide: return x / y;
    }
    return x;
  });
}

bool Store_Result(Fpu_State& f, int dst, const Host_Result& r, bool pop) {
  // Invalid, denormal and zero-divide are found before the result is
  // written: unmasked, the 387 writes nothing.
  const std::uint16_t before = r.flags & (kIE | kDE | kZE);
  if (before & ~f.control) {
    Raise(f, before);
    Set_C1(f, false);
    return false;
  }
  // Overflow and underflow unmasked would give a 387's handler the result
  // with its exponent wrapped; with no handler here the masked result is
  // the more useful one to keep.
  Raise(f, r.flags);
  Set_St(f, dst, r.value);
  Set_C1(f, r.rounded_up);
  if (pop) Pop(f);
  return true;
}

namespace {

void Operate(Fpu_State& f, int which, long double st0, const Host_Result& x, int dst, bool pop) {
  // A memory operand's denormal goes unreported beside a NaN or an
  // unsupported ST0, and when it is divided by zero, as it does in the one
  // instruction on a 387.
  const Kind k = Classify(st0);
  const bool quiet_denormal = Is_Nan(k) || k == Kind::Unsupported || (which == 7 && k == Kind::Zero);
  const std::uint16_t x_flags = quiet_denormal ? static_cast<std::uint16_t>(x.flags & ~kDE) : x.flags;
  Host_Result r{};
  switch (which) {
    case 0: r = Host_Basic(f, Basic::Add, st0, x.value); break;
    case 1: r = Host_Basic(f, Basic::Multiply, st0, x.value); break;
    case 4: r = Host_Basic(f, Basic::Subtract, st0, x.value); break;
    case 5: r = Host_Basic(f, Basic::Subtract, x.value, st0); break;
    case 6: r = Host_Basic(f, Basic::Divide, st0, x.value); break;
    case 7: r = Host_Basic(f, Basic::Divide, x.value, st0); break;
    default: return;
  }
  r.flags |= x_flags;
  Store_Result(f, dst, r, pop);
}

// A stack underflow of a two-operand instruction: the indefinite in the
// destination when masked.
void Underflow_Into(Fpu_State& f, int dst, bool pop) {
  if (!Underflow(f)) return;
  Set_St(f, dst, Indefinite());
  if (pop) Pop(f);
}

// Condition codes C3 C2 C0 of a compare.
void Set_Compare(Fpu_State& f, bool unordered, bool less, bool equal) {
  if (unordered) {
    Set_Conditions(f, true, true, false, true);
  } else {
    Set_Conditions(f, equal, false, false, less);
  }
}

}  // namespace

void Arithmetic_Registers(Fpu_State& f, int which, int i, bool into_st0, bool pop) {
  const int dst = into_st0 ? 0 : i;
  if (Empty(f, 0) || Empty(f, i)) {
    Underflow_Into(f, dst, pop);
    return;
  }
  Operate(f, which, St(f, 0), Host_Result{St(f, i), 0, false}, dst, pop);
}

void Arithmetic_Memory(Fpu_State& f, int which, const Host_Result& x) {
  if (which == 2 || which == 3) {
    if (Empty(f, 0)) {
      Set_Compare(f, true, false, false);
      if (Underflow(f) && which == 3) Pop(f);
      return;
    }
    Compare(f, x, false, which == 3 ? 1 : 0);
    return;
  }
  if (Empty(f, 0)) {
    Underflow_Into(f, 0, false);
    return;
  }
  Operate(f, which, St(f, 0), x, 0, false);
}

void Compare(Fpu_State& f, const Host_Result& x, bool quiet, int pops) {
  const long double a = St(f, 0), b = x.value;
  const Kind ka = Classify(a), kb = Classify(b);
  const bool unsupported = ka == Kind::Unsupported || kb == Kind::Unsupported;
  const bool nan = Is_Nan(ka) || Is_Nan(kb);
  std::uint16_t flags = (unsupported || nan) ? static_cast<std::uint16_t>(x.flags & ~kDE) : x.flags;
  if (unsupported || ka == Kind::Signaling_Nan || kb == Kind::Signaling_Nan || (nan && !quiet)) flags |= kIE;
  // A denormal is reported only beside two numbers.
  if (!unsupported && !nan && (ka == Kind::Denormal || kb == Kind::Denormal)) flags |= kDE;
  // The condition codes are set even when the exception is unmasked; only
  // the pops wait for the handler.
  if (unsupported || nan) {
    Set_Compare(f, true, false, false);
  } else {
    Set_Compare(f, false, a < b, a == b);
  }
  if (!Raise(f, flags)) return;
  for (int k = 0; k < pops; ++k) Pop(f);
}

void Compare_Registers(Fpu_State& f, int i, bool quiet, int pops) {
  if (Empty(f, 0) || Empty(f, i)) {
    Set_Compare(f, true, false, false);
    if (!Underflow(f)) return;
    for (int k = 0; k < pops; ++k) Pop(f);
    return;
  }
  Compare(f, Host_Result{St(f, i), 0, false}, quiet, pops);
}

void Test(Fpu_State& f) {
  if (Empty(f, 0)) {
    Set_Compare(f, true, false, false);
    Underflow(f);
    return;
  }
  Compare(f, Host_Result{0.0L, 0, false}, false, 0);
}

void Examine(Fpu_State& f) {
  const long double v = f.st[Top(f)];
  const bool sign = Bits_Of(v).Negative();
  if (Empty(f, 0)) {
    Set_Conditions(f, true, false, sign, true);
    return;
  }
  switch (Classify(v)) {
    case Kind::Unsupported: Set_Conditions(f, false, false, sign, false); break;
    case Kind::Quiet_Nan:
    case Kind::Signaling_Nan: Set_Conditions(f, false, false, sign, true); break;
    case Kind::Normal: Set_Conditions(f, false, true, sign, false); break;
    case Kind::Infinity: Set_Conditions(f, false, true, sign, true); break;
    case Kind::Zero: Set_Conditions(f, true, false, sign, false); break;
    case Kind::Denormal: Set_Conditions(f, true, true, sign, false); break;
  }
}

namespace {

// FPREM and FPREM1 on the host: the remainder, and the condition codes as
// the instruction sets them (C2 for a partial remainder, C0 C3 C1 the low
// three bits of the quotient).
void Remainder(Fpu_State& f, bool ieee) {
  if (Empty(f, 0) || Empty(f, 1)) {
    f.status &= static_cast<std::uint16_t>(~kC2);
    Underflow_Into(f, 0, false);
    return;
  }
  const long double a = St(f, 0), b = St(f, 1);
  std::uint16_t sw = 0;
  const Host_Result r = Host_Compute(Host_Word_For(f.control, false), [&] {
    long double x = a, y = b;
    Opaque(x);
    Opaque(y);
    std::uint16_t s;
    if (ieee) {
      __asm__ volatile("fprem1\n\tfnstsw %1" : "+t"(x), "=m"(s) : "u"(y));
    } else {
      __asm__ volatile("fprem\n\tfnstsw %1" : "+t"(x), "=m"(s) : "u"(y));
    }
    sw = s;
    return x;
  });
  // A NaN, an invalid or an unmasked denormal operand leaves the quotient
  // bits as they were.
  const bool computed = !(r.flags & kIE) && !(r.flags & ~f.control & kDE) && !Is_Nan(Classify(a)) &&
                        !Is_Nan(Classify(b));
  Store_Result(f, 0, r, false);
  if (computed) {
    f.status = static_cast<std::uint16_t>((f.status & ~kConditionBits) | (sw & kConditionBits));
  } else {
    f.status &= static_cast<std::uint16_t>(~kC2);
  }
}

void Extract(Fpu_State& f) {
  if (Empty(f, 0)) {
    if (!Underflow(f)) return;
    Set_St(f, 0, Indefinite());
    Push_Over(f, Indefinite());
    return;
  }
  if (!Empty(f, 7)) {
    if (!Overflow(f)) return;
    Set_St(f, 0, Indefinite());
    Set_Top(f, Top(f) - 1);
    Set_St(f, 0, Indefinite());
    return;
  }
  const long double a = St(f, 0);
  long double exponent = 0;
  const Host_Result r = Host_Compute(Host_Word_For(f.control, false), [&] {
    long double x = a, significand, e;
    Opaque(x);
    __asm__ volatile("fxtract" : "=t"(significand), "=u"(e) : "0"(x));
    exponent = e;
    return significand;
  });
  if (r.flags & ~f.control & (kIE | kDE | kZE)) {
    Raise(f, r.flags & (kIE | kDE | kZE));
    Set_C1(f, false);
    return;
  }
  Raise(f, r.flags);
  Set_St(f, 0, exponent);
  Push(f, r.value);
  Set_C1(f, false);
}

}  // namespace

void Unary(Fpu_State& f, std::uint8_t modrm) {
  if (modrm == 0xF4) { Extract(f); return; }
  if (modrm == 0xF5 || modrm == 0xF8) { Remainder(f, modrm == 0xF5); return; }
  if (modrm == 0xFD) {  // FSCALE
    if (Empty(f, 0) || Empty(f, 1)) { Underflow_Into(f, 0, false); return; }
    const long double a = St(f, 0), b = St(f, 1);
    Store_Result(f, 0, Host_Compute(Host_Word_For(f.control, false), [=] {
      long double x = a, y = b;
      Opaque(x);
      Opaque(y);
      __asm__ volatile("fscale" : "+t"(x) : "u"(y));
      return x;
    }), false);
    return;
  }
  if (Empty(f, 0)) { Underflow_Into(f, 0, false); return; }
  const long double a = St(f, 0);
  const Extended e = Bits_Of(a);
  switch (modrm) {
    case 0xE0:  // FCHS
      Set_St(f, 0, From_Bits(e.mantissa, static_cast<std::uint16_t>(e.sign_exponent ^ 0x8000)));
      Set_C1(f, false);
      return;
    case 0xE1:  // FABS
      Set_St(f, 0, From_Bits(e.mantissa, static_cast<std::uint16_t>(e.sign_exponent & 0x7FFF)));
      Set_C1(f, false);
      return;
    case 0xFA:  // FSQRT: rounded to the precision control, as the four operations are
      Store_Result(f, 0, Host_Compute(Host_Word_For(f.control, true), [=] {
        long double x = a;
        Opaque(x);
        __asm__ volatile("fsqrt" : "+t"(x));
        return x;
      }), false);
      return;
    case 0xFC:  // FRNDINT
      Store_Result(f, 0, Host_Compute(Host_Word_For(f.control, false), [=] {
        long double x = a;
        Opaque(x);
        __asm__ volatile("frndint" : "+t"(x));
        return x;
      }), false);
      return;
    default: return;
  }
}

}  // namespace x86::fpu
