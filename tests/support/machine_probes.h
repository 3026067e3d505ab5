// What the tests set and read of the machine beyond what a program can:
// drive and printer faults switched while a program runs (a user who puts
// the disk in and answers retry), the expanded memory in use, and how much
// of the machine's memory the host holds resident.
#pragma once
#include <cstdint>

namespace probes {

// Drive 0 = A: a write-protected drive raises critical error 0 on writes, a
// drive that is not ready critical error 2 on every access.
void Set_Write_Protect(std::uint8_t drive, bool on);
void Set_Not_Ready(std::uint8_t drive, bool on);
// The printer (PRN, LPT1): 0 ready, else the critical error code a write
// raises (2 not ready, 9 out of paper, 10 write fault).
void Set_Printer_Fault(std::uint8_t code);

// Expanded memory pages allocated to any handle (42h: total less free).
std::uint16_t Ems_Pages_Allocated();

// All the free memory of the heap: the room between the heap pointer and the
// free list, and every block of the free list (at its top, 8 bytes each:
// start and end, linear).
std::uint32_t Mem_Avail();

// Host bytes of the machine's address space in [from, to) that are resident now.
std::uint64_t Resident_Bytes(std::uint32_t from, std::uint32_t to);

}  // namespace probes
