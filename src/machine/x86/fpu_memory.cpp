// The x87's memory operands: loads and stores of reals, integers and packed
// BCD, the constants, and which operation each memory encoding is.
#include <bit>

#include "machine/x86/fpu_internal.h"

namespace x86::fpu {

namespace {

// The default NaN and the integer indefinite of each memory format.
constexpr std::uint32_t kSingleIndefinite = 0xFFC00000u;
constexpr std::uint64_t kDoubleIndefinite = 0xFFF8000000000000ull;
constexpr std::uint64_t kBcdMax = 999999999999999999ull;  // 18 digits

// Conversions go through the host's x87 with the guest's rounding, so the
// rounding and the flags (IE for a signalling NaN, DE for a denormal
// single or double loaded, OE, UE, PE stored) are the coprocessor's.

void Write_Extended(Fpu_Memory& m, long double v) {
  const Extended e = Bits_Of(v);
  Write_Le(m, 0, 8, e.mantissa);
  Write_Le(m, 8, 2, e.sign_exponent);
}

// Where the stack has no room for a load: the indefinite pushed when
// masked. True when there is room.
bool Room_To_Load(Fpu_State& f) {
  if (Physical_Tag(f, (Top(f) - 1) & 7) == kTagEmpty) return true;
  Push(f, 0.0L);  // flags the overflow, pushes the indefinite when masked
  return false;
}

void Load(Fpu_State& f, const Host_Result& x) {
  if (!Room_To_Load(f)) return;
  // Unmasked, a signalling NaN or a denormal stops the load before TOP moves.
  if (x.flags & ~f.control & (kIE | kDE)) {
    Raise(f, x.flags);
    Set_C1(f, false);
    return;
  }
  Raise(f, x.flags);
  Set_C1(f, false);
  Push(f, x.value);
}

void Store_Real(Fpu_State& f, Fpu_Memory& m, int bytes, bool pop) {
  if (Empty(f, 0)) {
    if (!Underflow(f)) return;
    if (bytes == 4) Write_Le(m, 0, 4, kSingleIndefinite);
    if (bytes == 8) Write_Le(m, 0, 8, kDoubleIndefinite);
    if (bytes == 10) Write_Extended(m, Indefinite());
    if (pop) Pop(f);
    return;
  }
  const long double a = St(f, 0);
  const std::uint16_t cw = Host_Word_For(f.control, false);
  std::uint64_t image = 0;
  std::uint16_t flags = 0;
  bool rounded_up = false;
  if (bytes == 10) {
    Write_Extended(m, a);  // the register's own format: the bytes as they are
  } else if (bytes == 4) {
    const auto r = Host_Compute(cw, [=] {
      long double x = a;
      Opaque(x);
      return static_cast<float>(x);
    });
    image = std::bit_cast<std::uint32_t>(r.value);
    flags = r.flags;
    rounded_up = r.rounded_up;
  } else {
    const auto r = Host_Compute(cw, [=] {
      long double x = a;
      Opaque(x);
      return static_cast<double>(x);
    });
    image = std::bit_cast<std::uint64_t>(r.value);
    flags = r.flags;
    rounded_up = r.rounded_up;
  }
  flags &= static_cast<std::uint16_t>(~kDE);  // a store does not check for denormals
  // Invalid, overflow and underflow unmasked leave memory as it was.
  if (flags & ~f.control & (kIE | kOE | kUE)) {
    Raise(f, flags & (kIE | kOE | kUE));
    Set_C1(f, false);
    return;
  }
  Raise(f, flags);
  if (bytes != 10) Write_Le(m, 0, bytes, image);
  Set_C1(f, rounded_up);
  if (pop) Pop(f);
}

// ST0 rounded to an integer at the guest's rounding, with PE and C1; IE
// where it is no number.
Host_Result Round_To_Integer(const Fpu_State& f, long double a) {
  Host_Result r = Host_Compute(Host_Word_For(f.control, false), [=] {
    long double x = a;
    Opaque(x);
    __asm__ volatile("frndint" : "+t"(x));
    return x;
  });
  r.flags &= static_cast<std::uint16_t>(~(kDE | kUE));
  const Kind k = Classify(a);
  if (Is_Nan(k) || k == Kind::Infinity || k == Kind::Unsupported) r.flags = kIE;
  return r;
}

// FIST/FISTP: out of range or no number gives the integer indefinite (the
// lowest value of the width) when IE is masked, and nothing when not.
void Store_Integer(Fpu_State& f, Fpu_Memory& m, int bytes, bool pop) {
  const std::uint64_t indefinite = 1ull << (8 * bytes - 1);
  if (Empty(f, 0)) {
    if (!Underflow(f)) return;
    Write_Le(m, 0, bytes, indefinite);
    if (pop) Pop(f);
    return;
  }
  Host_Result r = Round_To_Integer(f, St(f, 0));
  const long double limit = __builtin_ldexpl(1.0L, 8 * bytes - 1);
  if (!(r.flags & kIE) && (r.value >= limit || r.value < -limit)) r.flags = kIE;
  if (r.flags & kIE) {
    Set_C1(f, false);
    if (!Raise(f, kIE)) return;
    Write_Le(m, 0, bytes, indefinite);
  } else {
    Raise(f, r.flags);
    Write_Le(m, 0, bytes, static_cast<std::uint64_t>(static_cast<std::int64_t>(r.value)));
    Set_C1(f, r.rounded_up);
  }
  if (pop) Pop(f);
}

// FBSTP: 18 packed decimal digits, low digit first, and the sign in bit 7
// of the tenth byte.
void Store_Bcd(Fpu_State& f, Fpu_Memory& m) {
  const auto write_indefinite = [&] {
    for (std::uint32_t i = 0; i < 7; ++i) m.Write(i, 0);
    m.Write(7, 0xC0);
    m.Write(8, 0xFF);
    m.Write(9, 0xFF);
  };
  if (Empty(f, 0)) {
    if (!Underflow(f)) return;
    write_indefinite();
    Pop(f);
    return;
  }
  Host_Result r = Round_To_Integer(f, St(f, 0));
  if (!(r.flags & kIE) && __builtin_fabsl(r.value) > static_cast<long double>(kBcdMax)) r.flags = kIE;
  if (r.flags & kIE) {
    Set_C1(f, false);
    if (!Raise(f, kIE)) return;
    write_indefinite();
  } else {
    Raise(f, r.flags);
    std::uint64_t n = static_cast<std::uint64_t>(__builtin_fabsl(r.value));
    for (std::uint32_t i = 0; i < 9; ++i) {
      const unsigned low = n % 10;
      n /= 10;
      const unsigned high = n % 10;
      n /= 10;
      m.Write(i, static_cast<std::uint8_t>(high << 4 | low));
    }
    m.Write(9, Bits_Of(r.value).Negative() ? 0x80 : 0x00);
    Set_C1(f, r.rounded_up);
  }
  Pop(f);
}

Host_Result Read_Bcd(Fpu_Memory& m) {
  std::uint64_t n = 0;
  for (int i = 8; i >= 0; --i) {
    const std::uint8_t b = m.Read(static_cast<std::uint32_t>(i));
    n = n * 100 + (b >> 4) * 10 + (b & 15);
  }
  long double v = static_cast<long double>(n);
  if (m.Read(9) & 0x80) v = -v;
  return Host_Result{v, 0, false};
}

void Store_Word(Fpu_Memory& m, std::uint16_t w) { Write_Le(m, 0, 2, w); }

}  // namespace

Host_Result Read_Real(Fpu_Memory& m, int bytes) {
  if (bytes == 10) {
    return Host_Result{From_Bits(Read_Le(m, 0, 8), static_cast<std::uint16_t>(Read_Le(m, 8, 2))), 0, false};
  }
  const std::uint64_t image = Read_Le(m, 0, bytes);
  if (bytes == 4) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(image));
    return Host_Compute(Host_Word_For(0x037F, false), [=] {
      float x = v;
      Opaque(x);
      return static_cast<long double>(x);
    });
  }
  const double v = std::bit_cast<double>(image);
  return Host_Compute(Host_Word_For(0x037F, false), [=] {
    double x = v;
    Opaque(x);
    return static_cast<long double>(x);
  });
}

Host_Result Read_Integer(Fpu_Memory& m, int bytes) {
  const std::uint64_t raw = Read_Le(m, 0, bytes);
  const int shift = 64 - 8 * bytes;
  const std::int64_t v = static_cast<std::int64_t>(raw << shift) >> shift;
  return Host_Result{static_cast<long double>(v), 0, false};
}

void Load_Constant(Fpu_State& f, int which) {
  // The constants a 387 holds, as the 64 bits of their mantissa cut short
  // and whether the bits cut off are more than half a unit: they are
  // rounded to the rounding control as they are loaded.
  struct Constant {
    std::uint64_t mantissa;
    std::uint16_t exponent;
    bool above_half;
  };
  static constexpr Constant kConstants[] = {
      {0x8000000000000000ull, 0x3FFF, false},  // 1
      {0xD49A784BCD1B8AFEull, 0x4000, false},  // log2 10
      {0xB8AA3B295C17F0BBull, 0x3FFF, true},   // log2 e
      {0xC90FDAA22168C234ull, 0x4000, true},   // pi
      {0x9A209A84FBCFF798ull, 0x3FFD, true},   // log10 2
      {0xB17217F7D1CF79ABull, 0x3FFE, true},   // ln 2
      {0, 0, false},                           // +0
  };
  const Constant& c = kConstants[which];
  std::uint64_t mantissa = c.mantissa;
  const bool exact = which == 0 || which == 6;
  const int rounding = (f.control >> 10) & 3;
  if (!exact && ((rounding == 0 && c.above_half) || rounding == 2)) ++mantissa;
  Set_C1(f, false);
  Push(f, From_Bits(mantissa, c.exponent));
}

Fpu_Result Load_Store(Fpu_State& f, const Fpu_Instruction& in, Fpu_Memory& m) {
  const int reg = (in.modrm >> 3) & 7;
  switch (in.opcode) {
    case 0xD8: Arithmetic_Memory(f, reg, Read_Real(m, 4)); return Fpu_Result::Done;
    case 0xDA: Arithmetic_Memory(f, reg, Read_Integer(m, 4)); return Fpu_Result::Done;
    case 0xDC: Arithmetic_Memory(f, reg, Read_Real(m, 8)); return Fpu_Result::Done;
    case 0xDE: Arithmetic_Memory(f, reg, Read_Integer(m, 2)); return Fpu_Result::Done;
    case 0xD9:
      switch (reg) {
        case 0: Load(f, Read_Real(m, 4)); return Fpu_Result::Done;
        case 2: Store_Real(f, m, 4, false); return Fpu_Result::Done;
        case 3: Store_Real(f, m, 4, true); return Fpu_Result::Done;
        case 4: Load_Environment(f, m, in.operand32); return Fpu_Result::Done;
        case 5:
          f.control = static_cast<std::uint16_t>((Read_Le(m, 0, 2) & 0x1F3F) | 0x0040);
          Update_Summary(f);
          return Fpu_Result::Done;
        case 6: Store_Environment(f, m, in.operand32); return Fpu_Result::Done;
        case 7: Store_Word(m, f.control); return Fpu_Result::Done;
        default: return Fpu_Result::Invalid;
      }
    case 0xDB:
      switch (reg) {
        case 0: Load(f, Read_Integer(m, 4)); return Fpu_Result::Done;
        case 2: Store_Integer(f, m, 4, false); return Fpu_Result::Done;
        case 3: Store_Integer(f, m, 4, true); return Fpu_Result::Done;
        case 5: Load(f, Read_Real(m, 10)); return Fpu_Result::Done;
        case 7: Store_Real(f, m, 10, true); return Fpu_Result::Done;
        default: return Fpu_Result::Invalid;
      }
    case 0xDD:
      switch (reg) {
        case 0: Load(f, Read_Real(m, 8)); return Fpu_Result::Done;
        case 2: Store_Real(f, m, 8, false); return Fpu_Result::Done;
        case 3: Store_Real(f, m, 8, true); return Fpu_Result::Done;
        case 4: Restore(f, m, in.operand32); return Fpu_Result::Done;
        case 6: Save(f, m, in.operand32); return Fpu_Result::Done;
        case 7: Store_Word(m, f.status); return Fpu_Result::Done;
        default: return Fpu_Result::Invalid;
      }
    case 0xDF:
      switch (reg) {
        case 0: Load(f, Read_Integer(m, 2)); return Fpu_Result::Done;
        case 2: Store_Integer(f, m, 2, false); return Fpu_Result::Done;
        case 3: Store_Integer(f, m, 2, true); return Fpu_Result::Done;
        case 4: Load(f, Read_Bcd(m)); return Fpu_Result::Done;
        case 5: Load(f, Read_Integer(m, 8)); return Fpu_Result::Done;
        case 6: Store_Bcd(f, m); return Fpu_Result::Done;
        case 7: Store_Integer(f, m, 8, true); return Fpu_Result::Done;
        default: return Fpu_Result::Invalid;
      }
    default: return Fpu_Result::Invalid;
  }
}

}  // namespace x86::fpu
