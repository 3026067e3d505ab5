// Fixed-length strings as the programs store them: one length byte, then N
// character bytes (code page 437), exactly N+1 bytes in a record or a file.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

template <std::size_t N>
struct Str {
  static_assert(N >= 1 && N <= 255, "a string holds 1 to 255 characters");

  std::uint8_t len{};
  char ch[N]{};

  Str() = default;
  Str(std::string_view s) { Assign(s); }  // NOLINT: implicit on purpose, as in the language
  Str(const char* s) { Assign(std::string_view(s)); }
  template <std::size_t M>
  Str(const Str<M>& o) { Assign(o.View()); }

  Str& operator=(std::string_view s) { Assign(s); return *this; }
  Str& operator=(const char* s) { Assign(std::string_view(s)); return *this; }
  template <std::size_t M>
  Str& operator=(const Str<M>& o) { Assign(o.View()); return *this; }

  // Assignment cuts to the maximum length; bytes past the new length keep
  // whatever they held, as the stored form allows.
  void Assign(std::string_view s) {
    std::size_t n = std::min(s.size(), N);
    if (n) std::memmove(ch, s.data(), n);
    len = static_cast<std::uint8_t>(n);
  }

  // A stored length byte above the maximum (a hand-made file) counts as the maximum.
  std::size_t Length() const { return len > N ? N : len; }
  bool Empty() const { return Length() == 0; }
  std::string_view View() const { return std::string_view(ch, Length()); }
  std::string Text() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT

  // Characters are numbered from 1, as in the language; out of range gives 0.
  unsigned char At(std::size_t i) const {
    return (i >= 1 && i <= Length()) ? static_cast<unsigned char>(ch[i - 1]) : 0;
  }
};

template <std::size_t N, std::size_t M>
bool operator==(const Str<N>& a, const Str<M>& b) { return a.View() == b.View(); }
template <std::size_t N>
bool operator==(const Str<N>& a, std::string_view b) { return a.View() == b; }
template <std::size_t N>
bool operator==(const Str<N>& a, const char* b) { return a.View() == std::string_view(b); }

template <std::size_t N>
std::string operator+(const Str<N>& a, std::string_view b) { return a.Text().append(b); }
template <std::size_t N>
std::string operator+(std::string_view a, const Str<N>& b) { return std::string(a).append(b.View()); }

static_assert(sizeof(Str<40>) == 41 && sizeof(Str<1>) == 2 && sizeof(Str<255>) == 256);
static_assert(std::is_trivially_copyable_v<Str<13>>);
