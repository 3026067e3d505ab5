// Bytes as a failure message shows them: "B4 09 CD 21".
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string Hex_Bytes(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (auto x : bytes) {
    std::snprintf(b, sizeof b, "%02X ", x);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}
