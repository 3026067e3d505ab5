// The string instructions: MOVS, CMPS, STOS, LODS, SCAS, INS, OUTS, with
// REP. Repeated MOVS, STOS, SCAS and CMPS go a block at a time straight
// through the buffer wherever that is exact: the elements neither wrap at
// the segment's end nor at the A20 line, and no page on the way is ROM, the
// graphics window or beyond the buffer. Elsewhere they go element by
// element. Between blocks and between elements the attention flag is
// looked at; when it is set the instruction stops with IP at its first
// prefix and CX, SI, DI as far as it got, so it resumes where it left off.
#include <algorithm>

#include "machine/x86/core_internal.h"

namespace x86 {

namespace {

// Elements per block: a block is done without a look at the attention flag.
constexpr std::uint32_t kChunk = 0x4000;

template <int Step>
std::uint32_t Load(const std::uint8_t* p) {
  if constexpr (Step == 1) {
    return *p;
  } else if constexpr (Step == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <int Step>
void Store(std::uint8_t* p, std::uint32_t v) {
  if constexpr (Step == 1) {
    *p = std::uint8_t(v);
  } else if constexpr (Step == 2) {
    const std::uint16_t w = std::uint16_t(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

template <int Step>
void Fill(std::uint8_t* p, std::uint32_t n, std::uint32_t v) {
  if constexpr (Step == 1) {
    std::memset(p, int(v & 0xFF), n);
  } else {
    for (std::uint32_t i = 0; i < n; ++i) Store<Step>(p + i * Step, v);
  }
}

// Element by element in the processor's order, for an overlap that a block
// copy would not reproduce.
template <int Step>
void Copy_Elements(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n, std::ptrdiff_t delta) {
  for (std::uint32_t i = 0; i < n; ++i) {
    Store<Step>(d, Load<Step>(s));
    d += delta;
    s += delta;
  }
}

// How many whole elements of `step` bytes fit from offset `off` going up
// (or down) before the offset wraps.
std::uint32_t Room(std::uint32_t off, bool down, std::uint32_t step, std::uint32_t amask) {
  const std::uint64_t end = std::uint64_t(amask) + 1;
  if (std::uint64_t(off) + step > end) return 0;
  const std::uint64_t n = down ? off / step + 1 : (end - off) / step;
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(n);
}

}  // namespace

Outcome Cpu::Impl::Execute_String(std::uint8_t op, int sz) {
  const int src_seg = seg_over >= 0 ? int(seg_over) : int(kDs);
  const std::uint32_t step = 1u << sz;
  const bool down = (flags & kDF) != 0;
  const std::uint32_t delta = down ? 0u - step : step;
  const bool repeated = rep != 0;
  const int kind = op & ~1;
  auto set_index = [&](int reg, std::uint32_t v) {
    if (a32)
      r.gpr[reg] = v;
    else
      r.gpr[reg] = (r.gpr[reg] & 0xFFFF0000) | (v & 0xFFFF);
  };
  std::uint32_t count = repeated ? (r.gpr[kEcx] & amask) : 1;
  if (count == 0) return Outcome::Next;
  const bool compares = kind == 0xA6 || kind == 0xAE;

  for (;;) {
    std::uint32_t si = r.gpr[kEsi] & amask, di = r.gpr[kEdi] & amask;
    std::uint32_t done = 0;
    bool ended = false;  // a REPE/REPNE compare met its condition
    if (repeated && count > 1 && kind != 0x6C && kind != 0x6E && kind != 0xAC) {
      // A block straight through the buffer, where that is exact.
      std::uint32_t n = std::min(count, kChunk);
      const bool reads_src = kind == 0xA4 || kind == 0xA6;
      // Blocks stay inside 64 KiB: a 32-bit offset beyond it faults, element by element.
      n = std::min(n, Room(di, down, step, 0xFFFF));
      if (reads_src) n = std::min(n, Room(si, down, step, 0xFFFF));
      // Where the elements start in the buffer, with `n` cut to those
      // before the first page that is not ordinary memory or the A20 wrap.
      auto clamp = [&](std::uint32_t seg_base, std::uint32_t off, std::uint8_t slow) -> std::uint8_t* {
        if (n == 0) return nullptr;
        const std::uint32_t lin = (seg_base + off) & a20_mask;
        std::uint64_t avail;
        if (!down) {
          avail = std::uint64_t(a20_mask) - lin + 1;
          const std::uint64_t last = std::min<std::uint64_t>(a20_mask, std::uint64_t(lin) + std::uint64_t(n) * step - 1);
          for (std::uint32_t pg = lin >> 12; pg <= (last >> 12); ++pg)
            if (page[pg] & slow) {
              avail = pg == (lin >> 12) ? 0 : std::min<std::uint64_t>(avail, std::uint64_t(pg << 12) - lin);
              break;
            }
        } else {
          const std::uint64_t top = std::uint64_t(lin) + step - 1;
          if (top > a20_mask) {
            avail = 0;
          } else {
            avail = top + 1;
            const std::uint64_t want = std::uint64_t(n) * step;
            const std::uint64_t last = want > top ? 0 : top + 1 - want;
            for (std::int64_t pg = std::int64_t(top >> 12); pg >= std::int64_t(last >> 12); --pg)
              if (page[pg] & slow) {
                avail = std::uint64_t(pg) == (top >> 12) ? 0 : top + 1 - ((std::uint64_t(pg) + 1) << 12);
                break;
              }
          }
        }
        n = std::uint32_t(std::min<std::uint64_t>(n, avail / step));
        return n ? mem + lin : nullptr;
      };
      std::uint8_t* dp = clamp(base[kEs], di, (kind == 0xA4 || kind == 0xAA) ? kPageSlowWrite : kPageSlowRead);
      std::uint8_t* sp = reads_src ? clamp(base[src_seg], si, kPageSlowRead) : nullptr;
      const bool dst_ok = n > 0 && dp, src_ok = !reads_src || sp;
      if (dst_ok && src_ok) {
        const std::ptrdiff_t d = down ? -std::ptrdiff_t(step) : std::ptrdiff_t(step);
        const std::uint32_t bytes = n * step;
        switch (kind) {
          case 0xA4: {
            const std::uint8_t* s_lo = down ? sp - (bytes - step) : sp;
            std::uint8_t* d_lo = down ? dp - (bytes - step) : dp;
            const bool overlap = d_lo < s_lo + bytes && s_lo < d_lo + bytes;
            // Up with the destination above the source (or down with it
            // below) each element reads what an earlier one wrote.
            if (!overlap || (!down && d_lo <= s_lo) || (down && d_lo >= s_lo)) {
              std::memmove(d_lo, s_lo, bytes);
            } else if (step == 1) {
              Copy_Elements<1>(dp, sp, n, d);
            } else if (step == 2) {
              Copy_Elements<2>(dp, sp, n, d);
            } else {
              Copy_Elements<4>(dp, sp, n, d);
            }
            done = n;
            break;
          }
          case 0xAA: {
            std::uint8_t* d_lo = down ? dp - (bytes - step) : dp;
            const std::uint32_t v = r.gpr[kEax];
            if (step == 1)
              Fill<1>(d_lo, n, v);
            else if (step == 2)
              Fill<2>(d_lo, n, v);
            else
              Fill<4>(d_lo, n, v);
            done = n;
            break;
          }
          default: {  // SCAS, CMPS: up to the element that ends the repeat
            const bool want_equal = rep == 0xF3;
            const std::uint32_t m = kSizeMask[sz], a = r.gpr[kEax] & m;
            std::uint32_t x = 0, y = 0;
            const std::uint8_t* q = dp;
            const std::uint8_t* s = sp;
            for (;;) {
              if (kind == 0xAE) {
                x = a;
                y = step == 1 ? Load<1>(q) : step == 2 ? Load<2>(q) : Load<4>(q);
              } else {
                x = step == 1 ? Load<1>(s) : step == 2 ? Load<2>(s) : Load<4>(s);
                y = step == 1 ? Load<1>(q) : step == 2 ? Load<2>(q) : Load<4>(q);
                s += d;
              }
              q += d;
              ++done;
              if ((x == y) != want_equal) {
                ended = true;
                break;
              }
              if (done == n) break;
            }
            Alu(7, sz, x, y);
            break;
          }
        }
      }
    }
    if (done == 0) {
      // One element through the ordinary memory paths.
      switch (kind) {
        case 0x6C: {
          const std::uint16_t port = std::uint16_t(r.gpr[kEdx]);
          std::uint32_t v = 0;
          if (bus.in)
            for (std::uint32_t i = 0; i < step; ++i) v |= std::uint32_t(bus.in(bus.context, std::uint16_t(port + i))) << (8 * i);
          else
            v = kSizeMask[sz];
          Wr(sz, kEs, di, v, amask);
          break;
        }
        case 0x6E: {
          const std::uint32_t v = Rd(sz, src_seg, si, amask);
          const std::uint16_t port = std::uint16_t(r.gpr[kEdx]);
          if (bus.out)
            for (std::uint32_t i = 0; i < step; ++i) bus.out(bus.context, std::uint16_t(port + i), std::uint8_t(v >> (8 * i)));
          break;
        }
        case 0xA4: Wr(sz, kEs, di, Rd(sz, src_seg, si, amask), amask); break;
        case 0xA6: Alu(7, sz, Rd(sz, src_seg, si, amask), Rd(sz, kEs, di, amask)); break;
        case 0xAA: Wr(sz, kEs, di, r.gpr[kEax], amask); break;
        case 0xAC: Set_Reg(sz, kEax, Rd(sz, src_seg, si, amask)); break;
        default: Alu(7, sz, r.gpr[kEax], Rd(sz, kEs, di, amask)); break;
      }
      done = 1;
      if (compares && repeated) ended = Get_ZF() != (rep == 0xF3);
    }
    // What the elements done moved the index registers by.
    const std::uint32_t moved = done * delta;
    if (kind != 0x6C && kind != 0xAA && kind != 0xAE) set_index(kEsi, si + moved);
    if (kind != 0x6E && kind != 0xAC) set_index(kEdi, di + moved);
    if (!repeated) return Outcome::Next;
    count -= done;
    set_index(kEcx, count);
    if (count == 0 || ended) return Outcome::Next;
    if (cpu.attention.load(std::memory_order_relaxed)) {
      ip = start;
      return Outcome::Next;
    }
  }
}

}  // namespace x86
