// Terminal input to BIOS key words and mouse codes. The decoder is fed the
// bytes as they arrive; an Esc that may start a sequence waits a short while
// for the rest before it counts as the Esc key. Every key the terminal
// reports becomes the word an enhanced keyboard gives for it, modifiers
// included (F11, Ctrl-Up, Alt-Enter ...); which of them a program sees is
// the keyboard service's business. A sequence it does not know is dropped
// whole; a byte that starts none is a character of its own, and the bytes
// after it stay whole. Mouse reports in every form (SGR, urxvt's, the old
// ESC [ M with or without UTF-8 values) become mouse events, never keys.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Input_Event {
  // Clock: time moved on by `value` seconds (a host whose clock stands still: tests).
  // Leave: the user pressed the key the notice of a too-small terminal names.
  enum Kind { Key, Mouse, Locks, Clock, Leave } kind;
  std::uint16_t value;   // key word; mouse: kMouse* bits; locks bit 0 caps, bit 1 num; seconds
  int x = 0, y = 0;      // mouse: the cell under the pointer, from 1
  friend bool operator==(const Input_Event&, const Input_Event&) = default;
};
// What a mouse report tells: a button went down, the wheel turned, the pointer moved.
constexpr std::uint16_t kMouseLeft = 1, kMouseRight = 2, kWheelUp = 4, kWheelDown = 8, kMouseMoved = 16;

// The key word a PC keyboard gives for a character (US layout): scan code
// << 8 | character; 0 scan for characters beyond ASCII.
std::uint16_t Key_Word_For_Char(unsigned char ch);
// Alt with a printable ASCII character: the enhanced keyboard's word for it
// (scan code << 8; the digit row gives 78h-83h); 0 for other characters.
std::uint16_t Alt_Key_Word(unsigned char ch);

constexpr int kEscTimeoutMs = 50;

class Key_Decoder {
 public:
  // A sequence the terminal's description names (kf1, kcuu1 ...), tried
  // before the built-in ones.
  void Add_Sequence(std::string sequence, std::uint16_t word);
  // The terminal answered the kitty keyboard query: key events may carry
  // the lock keys as modifiers.
  void Set_Kitty(bool on) { kitty_ = on; }
  bool Kitty_Reply_Seen() const { return kitty_reply_; }

  // The terminal's character set is not UTF-8: each byte from 80h up is the
  // character `map[byte - 0x80]` (0 for none).
  void Set_Byte_Map(const char32_t (&map)[128]) {
    utf8_ = false;
    for (int i = 0; i < 128; ++i) byte_map_[i] = map[i];
  }

  void Feed(std::string_view bytes, std::int64_t now_ms, std::vector<Input_Event>& out);
  // Resolves what is still pending once it has waited kEscTimeoutMs.
  void Timeout(std::int64_t now_ms, std::vector<Input_Event>& out);
  // Milliseconds until Timeout must be called; -1 when nothing is pending.
  int Pending_Ms(std::int64_t now_ms) const;

 private:
  // Decodes from the front of pending_; returns bytes used, 0 when more are needed.
  std::size_t Decode_One(bool final, std::vector<Input_Event>& out);
  // Escape sequences from the front of `s`; `alt` when an Esc came before
  // (the terminal's form of Alt with the key).
  std::size_t Decode_Escape(std::string_view s, bool alt, bool final, std::vector<Input_Event>& out);
  std::size_t Decode_Csi(std::string_view s, bool alt, bool final, std::vector<Input_Event>& out);
  std::size_t Decode_Ss3(std::string_view s, bool alt, bool final, std::vector<Input_Event>& out);
  std::size_t Decode_Old_Mouse(std::string_view s, bool final, std::vector<Input_Event>& out);
  static void Put_Key(std::uint16_t word, std::vector<Input_Event>& out);
  static void Put_Char(char32_t c, std::vector<Input_Event>& out);
  void Mouse_Report(int b, int x, int y, bool press, std::vector<Input_Event>& out);
  void Modifier_Locks(int mods, std::vector<Input_Event>& out);

  std::string pending_;
  std::int64_t since_ = 0;
  std::vector<std::pair<std::string, std::uint16_t>> sequences_;
  bool kitty_ = false;
  bool kitty_reply_ = false;
  bool utf8_ = true;
  char32_t byte_map_[128]{};
};

}  // namespace host
