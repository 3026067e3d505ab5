// The records DOS shares with programs, byte for byte: the program segment
// prefix, EXEC's parameter blocks, the memory control block and the file
// control block. Each is laid out once here with its offsets; code that
// reads or writes one of them in guest memory names the field by these
// offsets instead of a bare number.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos::layout {

#pragma pack(push, 1)

// The program segment prefix: the 256 bytes before a program.
struct Psp {
  std::uint8_t int20[2];          // INT 20h: a RET to PSP:0 ends the program
  std::uint16_t memory_top;       // the first segment past the program's block
  std::uint8_t reserved_04;
  std::uint8_t call5[5];          // a far CALL to DOS's CP/M-style entry; its offset word
                                  // (at 6) is the bytes the program has in its segment
  std::uint16_t terminate[2];     // INT 22h, 23h and 24h as the parent had them (ofs, seg)
  std::uint16_t ctrl_c[2];
  std::uint16_t critical[2];
  std::uint16_t parent;           // the parent's PSP
  std::uint8_t jft[20];           // the job file table while it has 20 entries
  std::uint16_t environment;      // segment of the environment block
  std::uint16_t saved_stack[2];   // SS:SP at the last INT 21h
  std::uint16_t jft_size;         // entries of the job file table
  std::uint16_t jft_pointer[2];   // where the table lies (ofs, seg)
  std::uint16_t previous_psp[2];
  std::uint8_t reserved_3c[4];
  std::uint16_t version;          // the DOS version SETVER gives the program
  std::uint8_t reserved_42[14];
  std::uint8_t dispatch[3];       // INT 21h, RETF
  std::uint8_t reserved_53[9];
  std::uint8_t fcb1[16];          // the first two words of the tail, parsed as FCBs
  std::uint8_t fcb2[20];
  std::uint8_t tail_length;       // the command tail: its length, its bytes, CR
  std::uint8_t tail[127];
};
static_assert(sizeof(Psp) == 0x100);

// 4B00h/4B01h: what the caller's ES:BX names.
struct Exec_Block {
  std::uint16_t environment;      // 0: a copy of the parent's
  std::uint16_t tail[2];          // far pointers (ofs, seg)
  std::uint16_t fcb1[2];
  std::uint16_t fcb2[2];
  std::uint16_t start_sp, start_ss, start_ip, start_cs;  // filled in by 4B01h
};
static_assert(sizeof(Exec_Block) == 0x16);

// 4B03h: where an overlay goes and what its relocations add.
struct Overlay_Block {
  std::uint16_t load_segment;
  std::uint16_t relocation_factor;
};
static_assert(sizeof(Overlay_Block) == 4);

// The memory control block: the paragraph before every block of memory.
struct Mcb_Header {
  std::uint8_t type;              // 'M', or 'Z' for the last
  std::uint16_t owner;            // the PSP that owns it, 0 free
  std::uint16_t size;             // paragraphs after the header
  std::uint8_t reserved_05[3];
  char name[8];                   // the owner's program name
};
static_assert(sizeof(Mcb_Header) == 16);

// The standard file control block (an extended one puts 7 bytes before it:
// FFh, five reserved bytes, the search attribute).
struct Fcb {
  std::uint8_t drive;             // 0 the current drive, 1 A: ...
  char name[8];
  char extension[3];
  std::uint16_t block;            // current block of 128 records
  std::uint16_t record_size;
  std::uint32_t size;
  std::uint16_t date, time;
  std::uint8_t open_mark;         // DOS's reserved bytes: this machine keeps a
  std::uint8_t entry;             // mark and the system file table entry there
  std::uint8_t reserved_1a[6];
  std::uint8_t record;            // current record in the block
  std::uint32_t random;           // the random record
};
static_assert(sizeof(Fcb) == 0x25);
constexpr std::uint32_t kExtendedFcbHeader = 7;

#pragma pack(pop)

// ---- Offsets by name --------------------------------------------------------------------
namespace psp {
constexpr std::uint16_t kInt20 = offsetof(Psp, int20), kMemoryTop = offsetof(Psp, memory_top),
                        kCall5 = offsetof(Psp, call5), kSegmentBytes = offsetof(Psp, call5) + 1,
                        kTerminate = offsetof(Psp, terminate), kCtrlC = offsetof(Psp, ctrl_c),
                        kCritical = offsetof(Psp, critical), kParent = offsetof(Psp, parent),
                        kJft = offsetof(Psp, jft), kEnvironment = offsetof(Psp, environment),
                        kJftSize = offsetof(Psp, jft_size), kJftPointer = offsetof(Psp, jft_pointer),
                        kPrevious = offsetof(Psp, previous_psp), kVersion = offsetof(Psp, version),
                        kDispatch = offsetof(Psp, dispatch), kFcb1 = offsetof(Psp, fcb1),
                        kFcb2 = offsetof(Psp, fcb2), kTailLength = offsetof(Psp, tail_length),
                        kTail = offsetof(Psp, tail);
static_assert(kSegmentBytes == 0x06 && kParent == 0x16 && kJft == 0x18 && kEnvironment == 0x2C &&
              kJftSize == 0x32 && kJftPointer == 0x34 && kDispatch == 0x50 && kFcb1 == 0x5C && kTail == 0x81);
}  // namespace psp

namespace exec {
constexpr std::uint16_t kEnvironment = offsetof(Exec_Block, environment), kTail = offsetof(Exec_Block, tail),
                        kFcb1 = offsetof(Exec_Block, fcb1), kFcb2 = offsetof(Exec_Block, fcb2),
                        kStartSp = offsetof(Exec_Block, start_sp), kStartSs = offsetof(Exec_Block, start_ss),
                        kStartIp = offsetof(Exec_Block, start_ip), kStartCs = offsetof(Exec_Block, start_cs);
constexpr std::uint16_t kLoadSegment = offsetof(Overlay_Block, load_segment),
                        kRelocationFactor = offsetof(Overlay_Block, relocation_factor);
static_assert(kFcb2 == 0x0A && kStartSp == 0x0E && kStartCs == 0x14);
}  // namespace exec

namespace mcb {
constexpr std::uint16_t kType = offsetof(Mcb_Header, type), kOwner = offsetof(Mcb_Header, owner),
                        kSize = offsetof(Mcb_Header, size), kName = offsetof(Mcb_Header, name);
static_assert(kSize == 3 && kName == 8);
}  // namespace mcb

namespace fcb {
constexpr std::uint32_t kDrive = offsetof(Fcb, drive), kName = offsetof(Fcb, name), kBlock = offsetof(Fcb, block),
                        kRecordSize = offsetof(Fcb, record_size), kSize = offsetof(Fcb, size),
                        kDate = offsetof(Fcb, date), kTime = offsetof(Fcb, time), kOpenMark = offsetof(Fcb, open_mark),
                        kEntry = offsetof(Fcb, entry), kRecord = offsetof(Fcb, record), kRandom = offsetof(Fcb, random);
static_assert(kBlock == 0x0C && kSize == 0x10 && kOpenMark == 0x18 && kRecord == 0x20 && kRandom == 0x21);
}  // namespace fcb

}  // namespace dos::layout
