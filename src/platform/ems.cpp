/*
 * Answers as a machine without EMS would: the presence test is false, counts are zero and each
 * operation returns status 0x80.
 */
#include "platform/ems.h"

namespace ems {
bool Installed() { return false; }
// The output is zeroed too, so a caller reading it despite the status gets 0.
std::uint8_t Page_Frame(std::uint16_t& s) { s = 0; return 0x80; }
std::uint8_t Unallocated_Pages(std::uint16_t& f, std::uint16_t& t) { f = t = 0; return 0x80; }
std::uint8_t Allocate(std::uint16_t, std::uint16_t& h) { h = 0; return 0x80; }
std::uint8_t Map(std::uint8_t, std::uint16_t, std::uint16_t) { return 0x80; }
std::uint8_t Release(std::uint16_t) { return 0x80; }
std::uint8_t Save_Page_Map(std::uint16_t) { return 0x80; }
std::uint8_t Restore_Page_Map(std::uint16_t) { return 0x80; }
std::uint16_t Handles_Open() { return 0; }
std::uint16_t Pages_Allocated() { return 0; }
}  // namespace ems
