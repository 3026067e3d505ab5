// What the x87's files share: the status and tag bits, the register stack,
// exceptions, and the host's own x87 that does the arithmetic.
#pragma once
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "machine/x86/fpu.h"

// The registers are the host's long double, which on x86-64 is the 387's
// own 80-bit format, and the host's x87 computes with the guest's rounding
// and precision control set, so results and flags are those of the real
// coprocessor.
#if !defined(__x86_64__) && !defined(__i386__)
#error "the x87 needs a host x87: long double as the 80-bit extended format"
#endif
static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended format");

namespace x86::fpu {

// Status word.
constexpr std::uint16_t kIE = 0x0001, kDE = 0x0002, kZE = 0x0004, kOE = 0x0008, kUE = 0x0010,
                        kPE = 0x0020, kSF = 0x0040, kES = 0x0080, kC0 = 0x0100, kC1 = 0x0200,
                        kC2 = 0x0400, kC3 = 0x4000, kB = 0x8000;
constexpr std::uint16_t kExceptions = 0x003F;  // IE..PE, also the mask bits of the control word
constexpr std::uint16_t kTopBits = 0x3800;
constexpr std::uint16_t kConditionBits = kC0 | kC1 | kC2 | kC3;

// Tag of a register.
constexpr int kTagValid = 0, kTagZero = 1, kTagSpecial = 2, kTagEmpty = 3;

// --- The 80-bit format ------------------------------------------------------

struct Extended {
  std::uint64_t mantissa = 0;  // the integer bit is bit 63
  std::uint16_t sign_exponent = 0;
  int Exponent() const { return sign_exponent & 0x7FFF; }
  bool Negative() const { return (sign_exponent & 0x8000) != 0; }
};

inline Extended Bits_Of(long double v) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &v, sizeof v);
  Extended e;
  std::memcpy(&e.mantissa, bytes, 8);
  std::memcpy(&e.sign_exponent, bytes + 8, 2);
  return e;
}

inline long double From_Bits(std::uint64_t mantissa, std::uint16_t sign_exponent) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &mantissa, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The QNaN the coprocessor gives for an invalid operation that is masked.
inline long double Indefinite() { return From_Bits(0xC000000000000000ull, 0xFFFF); }

enum class Kind { Zero, Denormal, Normal, Infinity, Quiet_Nan, Signaling_Nan, Unsupported };
// Unnormals, pseudo-NaNs and pseudo-infinities (integer bit clear with a
// non-zero exponent) are formats a 387 does not support.
Kind Classify(long double v);
inline bool Is_Nan(Kind k) { return k == Kind::Quiet_Nan || k == Kind::Signaling_Nan; }
int Tag_For(long double v);

// --- The register stack -----------------------------------------------------

inline int Top(const Fpu_State& f) { return (f.status >> 11) & 7; }
inline void Set_Top(Fpu_State& f, int top) {
  f.status = static_cast<std::uint16_t>((f.status & ~kTopBits) | ((top & 7) << 11));
}
inline int Physical(const Fpu_State& f, int i) { return (Top(f) + i) & 7; }
inline int Physical_Tag(const Fpu_State& f, int p) { return (f.tag >> (2 * p)) & 3; }
inline void Set_Physical_Tag(Fpu_State& f, int p, int tag) {
  f.tag = static_cast<std::uint16_t>((f.tag & ~(3 << (2 * p))) | (tag << (2 * p)));
}
inline bool Empty(const Fpu_State& f, int i) { return Physical_Tag(f, Physical(f, i)) == kTagEmpty; }
inline long double St(const Fpu_State& f, int i) { return f.st[Physical(f, i)]; }
inline void Set_St(Fpu_State& f, int i, long double v) {
  const int p = Physical(f, i);
  f.st[p] = v;
  Set_Physical_Tag(f, p, Tag_For(v));
}
inline void Pop(Fpu_State& f) {
  Set_Physical_Tag(f, Top(f), kTagEmpty);
  Set_Top(f, Top(f) + 1);
}
// Pushes v over whatever ST7 held: the masked response of an instruction
// whose own operand was missing.
inline void Push_Over(Fpu_State& f, long double v) {
  Set_Top(f, Top(f) - 1);
  Set_St(f, 0, v);
}
// Pushes v; onto a full stack it pushes the indefinite when that is masked
// and nothing when not. False when nothing was pushed.
bool Push(Fpu_State& f, long double v);

inline void Set_Conditions(Fpu_State& f, bool c3, bool c2, bool c1, bool c0) {
  f.status = static_cast<std::uint16_t>((f.status & ~kConditionBits) | (c3 ? kC3 : 0) |
                                        (c2 ? kC2 : 0) | (c1 ? kC1 : 0) | (c0 ? kC0 : 0));
}
inline void Set_C1(Fpu_State& f, bool on) {
  f.status = static_cast<std::uint16_t>(on ? (f.status | kC1) : (f.status & ~kC1));
}

// --- Exceptions ---------------------------------------------------------------
// A PC reports an unmasked exception through IRQ 13, which the machine does
// not model: here it only sets ES and B, and the instruction leaves its
// destination as a 387 does before it would interrupt.

// Flags `bits`; true when every one of them is masked, so the instruction
// goes on with the masked response.
bool Raise(Fpu_State& f, std::uint16_t bits);
// ES and B again from the flags and the masks (after FLDCW, FLDENV).
void Update_Summary(Fpu_State& f);
// Stack underflow (an empty register read) and overflow: IE and SF, C1 0
// for underflow and 1 for overflow. True when masked.
bool Underflow(Fpu_State& f);
bool Overflow(Fpu_State& f);

// --- The host's x87 -----------------------------------------------------------

// What the host's x87 gave for an operation: the value, the exceptions it
// raised (IE..PE), and whether an inexact result was rounded away from
// zero (C1).
template <class T>
struct Host_Value {
  T value;
  std::uint16_t flags;
  bool rounded_up;
};
using Host_Result = Host_Value<long double>;

// Each a barrier to the compiler ("memory"), so the arithmetic between them
// stays between them.
inline std::uint16_t Host_Control_Word() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw) : : "memory");
  return cw;
}
inline void Host_Load_Control_Word(std::uint16_t cw) {
  __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
}
inline std::uint16_t Host_Status_Word() {
  std::uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=m"(sw) : : "memory");
  return sw;
}
inline void Host_Clear_Exceptions() { __asm__ volatile("fnclex" : : : "memory"); }

// Keeps the compiler from moving the arithmetic past the control word
// changes around it: the value goes through memory here.
template <class T>
inline void Opaque(T& v) {
  __asm__ volatile("" : "+m"(v));
}

// The control word the host computes with: the guest's rounding (and its
// precision where `with_precision`), every exception masked.
inline std::uint16_t Host_Word_For(std::uint16_t guest, bool with_precision) {
  const std::uint16_t pc = with_precision ? (guest & 0x0300) : 0x0300;
  return static_cast<std::uint16_t>(0x0040 | kExceptions | pc | (guest & 0x0C00));
}

// |v| without the coprocessor's flags: a float or double by its bits.
inline long double Magnitude(long double v) { return __builtin_fabsl(v); }
inline double Magnitude(double v) { return __builtin_fabs(v); }
inline float Magnitude(float v) { return __builtin_fabsf(v); }

// Runs `op` (a function of no arguments giving a long double) on the host's
// x87 with `host_cw` and collects the exceptions it raised; an inexact
// result is run again rounding toward zero to learn whether it was rounded
// up. The host's own control word and flags are left as they were.
// Each step is taken only where needed (FLDCW and FNCLEX are slow), so
// the common case, a guest at the default control word, costs two status
// reads.
template <class Op>
auto Host_Compute(std::uint16_t host_cw, Op op) {
  const std::uint16_t saved = Host_Control_Word();
  if (Host_Status_Word() & kExceptions) Host_Clear_Exceptions();
  if (saved != host_cw) Host_Load_Control_Word(host_cw);
  auto value = op();
  Opaque(value);
  const std::uint16_t sw = Host_Status_Word();
  Host_Value<decltype(value)> r{value, static_cast<std::uint16_t>(sw & kExceptions), false};
  if (r.flags & kPE) {
    Host_Load_Control_Word(static_cast<std::uint16_t>(host_cw | 0x0C00));
    auto chopped = op();
    Opaque(chopped);
    r.rounded_up = Magnitude(value) > Magnitude(chopped);
    Host_Load_Control_Word(host_cw);
  }
  if (r.flags) Host_Clear_Exceptions();
  if (saved != host_cw) Host_Load_Control_Word(saved);
  return r;
}

// The operations whose rounding the precision control field sets.
enum class Basic { Add, Subtract, Multiply, Divide };
Host_Result Host_Basic(const Fpu_State& f, Basic op, long double a, long double b);

// --- The instruction groups -----------------------------------------------------

// Reads and writes little-endian operands through the processor.
std::uint64_t Read_Le(Fpu_Memory& m, std::uint32_t at, int bytes);
void Write_Le(Fpu_Memory& m, std::uint32_t at, int bytes, std::uint64_t value);

// Stores a finished result into ST(dst) under the exception rules: IE, DE
// and ZE unmasked leave it alone. Pops afterwards where `pop`. Sets C1 from
// the rounding. False when the result was not stored.
bool Store_Result(Fpu_State& f, int dst, const Host_Result& r, bool pop);

// The arithmetic and compare group of D8/DC/DE (and DA/DE with integers):
// `which` is the reg field (0 add, 1 mul, 2 com, 3 comp, 4 ST0-x, 5 x-ST0,
// 6 ST0/x, 7 x/ST0), x being ST(i) or the memory operand.
// ST(0) takes the result where `into_st0`, else ST(i).
void Arithmetic_Registers(Fpu_State& f, int which, int i, bool into_st0, bool pop);
// x has been read from memory, with the flags its conversion raised.
void Arithmetic_Memory(Fpu_State& f, int which, const Host_Result& x);
// FCOM/FUCOM of ST0 with x (and the flags reading x raised), popping
// `pops` times. `quiet`: only a signalling NaN is invalid (FUCOM).
void Compare(Fpu_State& f, const Host_Result& x, bool quiet, int pops);
void Compare_Registers(Fpu_State& f, int i, bool quiet, int pops);
void Test(Fpu_State& f);      // FTST
void Examine(Fpu_State& f);   // FXAM
void Unary(Fpu_State& f, std::uint8_t modrm);  // D9 E0-FF but the constants and stack ones
void Transcendental(Fpu_State& f, std::uint8_t modrm);

// Loads and stores.
Fpu_Result Load_Store(Fpu_State& f, const Fpu_Instruction& in, Fpu_Memory& m);
Host_Result Read_Real(Fpu_Memory& m, int bytes);  // m32, m64, m80 to a register value
Host_Result Read_Integer(Fpu_Memory& m, int bytes);
void Load_Constant(Fpu_State& f, int which);  // D9 E8-EE

// Environment: FLDENV, FNSTENV, FRSTOR, FNSAVE.
void Store_Environment(Fpu_State& f, Fpu_Memory& m, bool operand32);
void Load_Environment(Fpu_State& f, Fpu_Memory& m, bool operand32);
void Save(Fpu_State& f, Fpu_Memory& m, bool operand32);
void Restore(Fpu_State& f, Fpu_Memory& m, bool operand32);

}  // namespace x86::fpu
