// The expanded memory manager (INT 67h) behind the device EMMXXXX0. Calls
// return the EMM status byte in AH: 0 success, 80h internal error, 83h invalid
// handle, 84h undefined function, 85h no more handles, 87h/88h not enough
// pages, 8Ah logical page out of range, 8Bh physical page out of range,
// 8Dh/8Eh page map save/restore errors.
#pragma once
#include <cstdint>

namespace ems {

bool Installed();                                                     // the device exists
std::uint8_t Page_Frame(std::uint16_t& segment);                      // 41h
std::uint8_t Unallocated_Pages(std::uint16_t& free, std::uint16_t& total);  // 42h
std::uint8_t Allocate(std::uint16_t pages, std::uint16_t& handle);    // 43h
std::uint8_t Map(std::uint8_t physical, std::uint16_t logical, std::uint16_t handle);  // 44h
std::uint8_t Release(std::uint16_t handle);                           // 45h
std::uint8_t Save_Page_Map(std::uint16_t handle);                     // 47h
std::uint8_t Restore_Page_Map(std::uint16_t handle);                  // 48h

constexpr std::uint32_t kPageSize = 16384;

}  // namespace ems
