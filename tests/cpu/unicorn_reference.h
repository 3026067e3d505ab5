// Unicorn as a second processor for the tests: the same registers as ours
// (x86::Registers) over a memory of its own, stepped one instruction at a
// time. A black box the comparison runs beside our processor; it runs only
// the instructions the comparison gives it (Unicorn 2.0.1 crashes the host
// on some encodings, see random_program.cpp).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/x86/x86.h"

struct uc_struct;

// What every port reads as in the comparison, a byte at a time, on both
// processors.
inline std::uint8_t Port_Byte(std::uint32_t port) { return std::uint8_t(port * 37 + 11); }

class Unicorn_Reference {
 public:
  // `size` bytes of linear memory from 0, as the machine gives its own.
  explicit Unicorn_Reference(std::uint32_t size);
  ~Unicorn_Reference();
  Unicorn_Reference(const Unicorn_Reference&) = delete;
  Unicorn_Reference& operator=(const Unicorn_Reference&) = delete;

  bool Ok() const { return uc_ != nullptr; }
  std::uint8_t* Memory() { return memory_; }
  // The code in [from, to) was rewritten: translations of it are dropped.
  void Code_Written(std::uint32_t from, std::uint32_t to);

  void Set(const x86::Registers& r);
  x86::Registers Get();
  // One instruction at CS:EIP, a REP string whole. False when Unicorn
  // reported an error.
  bool Step(bool rep_string);
  // The linear addresses the last Step wrote.
  const std::vector<std::uint32_t>& Written() const { return written_; }
  // The bytes the last Step wrote to ports, a byte a port (a word to port
  // n is n and n + 1).
  const std::vector<std::pair<std::uint16_t, std::uint8_t>>& Port_Writes() const { return outs_; }

 private:
  friend struct Unicorn_Hooks;
  uc_struct* uc_ = nullptr;
  std::uint8_t* memory_ = nullptr;
  std::uint32_t size_;
  std::vector<std::uint32_t> written_;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> outs_;
  std::uint64_t start_ = 0;  // the step's linear start
  bool rep_string_ = false;
  int seen_ = 0;             // instructions the step has come to
};
