// What EXEC and process ends need of the handle tables: every open file and
// device is one entry of the system file table, counted by the job file
// table entries (PSP:18h, size at PSP:32h, far pointer at PSP:34h) that point
// at it, so a duplicate, an inherited handle and a forced redirection are all
// one more reference to the same entry.
#pragma once
#include <cstdint>
#include <vector>

namespace dos {

// Gives `psp` a job file table of its own at PSP:18h, 20 handles, all closed.
void Init_Jft(std::uint16_t psp);
// Gives the child a job file table of its own at PSP:18h (as Init_Jft) with
// the parent's first 20 handles in it, leaving out those opened with the
// no-inherit bit; every copied handle counts one more reference.
void Inherit_Handles(std::uint16_t parent_psp, std::uint16_t child_psp);
// A process ends: every handle it holds is closed. `keep` names the PSPs
// whose tables go on (the parent's, and theirs): an entry their handles
// name never loses those references, whatever bytes the ending process
// left in its own table.
void Close_Process_Handles(std::uint16_t psp, const std::vector<std::uint16_t>& keep = {});

}  // namespace dos
