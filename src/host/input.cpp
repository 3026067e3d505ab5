#include "host/input.h"

#include <cstdlib>

#include "host/cp437.h"

namespace host {

namespace {
constexpr std::uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kBackspace = 0x0E08, kTab = 0x0F09;
constexpr std::uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
constexpr std::uint16_t kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
constexpr std::uint16_t kIns = 0x5200, kDel = 0x5300;
constexpr std::uint16_t kCtrlLeft = 0x7300, kCtrlRight = 0x7400, kCtrlHome = 0x7700, kCtrlEnd = 0x7500;
constexpr std::uint16_t kShiftTab = 0x0F00;

constexpr std::uint16_t F(int n) { return std::uint16_t(n <= 10 ? (0x3A + n) << 8 : (0x85 + n - 11) << 8); }

// Scan codes of the printable ASCII characters, 32 to 126, US layout.
constexpr std::uint8_t kScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};       // p-z{|}~

// The key of a cursor or editing key, with Ctrl where the BIOS has a word for it.
std::uint16_t Cursor_Key(char final, int mods) {
  const bool ctrl = mods > 0 && ((mods - 1) & 4);
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return ctrl ? kCtrlRight : kRight;
    case 'D': return ctrl ? kCtrlLeft : kLeft;
    case 'H': return ctrl ? kCtrlHome : kHome;
    case 'F': return ctrl ? kCtrlEnd : kEnd;
    case 'P': return F(1);
    case 'Q': return F(2);
    case 'R': return F(3);
    case 'S': return F(4);
    case 'Z': return kShiftTab;
    default: return 0;
  }
}

std::uint16_t Tilde_Key(int n, int mods) {
  const bool ctrl = mods > 0 && ((mods - 1) & 4);
  switch (n) {
    case 1: case 7: return ctrl ? kCtrlHome : kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return ctrl ? kCtrlEnd : kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return F(n - 10);
    case 17: case 18: case 19: case 20: case 21: return F(n - 11);
    case 23: case 24: return F(n - 12);
    default: return 0;
  }
}

// A byte (or a UTF-8 character) as the terminal sends it for a plain key.
std::uint16_t Terminal_Char(unsigned char ch) {
  if (ch == 0x7F || ch == 0x08) return kBackspace;
  return Key_Word_For_Char(ch);
}

int Utf8_Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;   // a stray continuation byte or no lead at all
}
}  // namespace

std::uint16_t Key_Word_For_Char(unsigned char ch) {
  switch (ch) {
    case 0: return 0x0300;
    case 8: return kBackspace;
    case 9: return kTab;
    case 10: return 0x1C0A;
    case 13: return kEnter;
    case 27: return kEsc;
    case 28: return 0x2B1C;
    case 29: return 0x1B1D;
    case 30: return 0x071E;
    case 31: return 0x0C1F;
    case 127: return 0x0E7F;
    default: break;
  }
  if (ch < 27) return std::uint16_t(kScan['a' + ch - 1 - 32] << 8 | ch);
  if (ch < 127) return std::uint16_t(kScan[ch - 32] << 8 | ch);
  return ch;
}

std::uint16_t Alt_Key_Word(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') ch = std::uint8_t(ch - 'A' + 'a');
  if (ch >= 'a' && ch <= 'z') return std::uint16_t(kScan[ch - 32] << 8);
  if (ch >= '1' && ch <= '9') return std::uint16_t((0x78 + ch - '1') << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  return 0;
}

void Key_Decoder::Add_Sequence(std::string sequence, std::uint16_t word) {
  if (sequence.size() < 2 || sequence[0] != '\x1b') return;   // only escape sequences
  sequences_.emplace_back(std::move(sequence), word);
}

void Key_Decoder::Feed(std::string_view bytes, std::int64_t now_ms, std::vector<Input_Event>& out) {
  if (pending_.empty()) since_ = now_ms;
  pending_.append(bytes);
  while (!pending_.empty()) {
    const std::size_t used = Decode_One(false, out);
    if (used == 0) break;
    pending_.erase(0, used);
    since_ = now_ms;
  }
}

void Key_Decoder::Timeout(std::int64_t now_ms, std::vector<Input_Event>& out) {
  if (pending_.empty() || now_ms - since_ < kEscTimeoutMs) return;
  while (!pending_.empty()) {
    const std::size_t used = Decode_One(true, out);
    pending_.erase(0, used ? used : 1);
  }
}

int Key_Decoder::Pending_Ms(std::int64_t now_ms) const {
  if (pending_.empty()) return -1;
  const std::int64_t left = kEscTimeoutMs - (now_ms - since_);
  return left < 0 ? 0 : int(left);
}

void Key_Decoder::Modifier_Locks(int mods, std::vector<Input_Event>& out) {
  if (!kitty_ || mods < 1) return;
  const int m = mods - 1;
  out.push_back({Input_Event::Locks, std::uint16_t(((m & 64) ? 1 : 0) | ((m & 128) ? 2 : 0))});
}

void Key_Decoder::Mouse_Report(int b, int x, int y, bool press, std::vector<Input_Event>& out) {
  std::uint16_t what = 0;
  if (b & 64) {   // wheel
    if ((b & 3) == 0) what = kWheelUp;
    else if ((b & 3) == 1) what = kWheelDown;
  } else if (b & 32) {
    what = kMouseMoved;
  } else if (press) {
    if ((b & 3) == 0) what = kMouseLeft;
    if ((b & 3) == 2) what = kMouseRight;
  }
  if (what) out.push_back({Input_Event::Mouse, what, x, y});
}

std::size_t Key_Decoder::Decode_Csi(bool final, std::vector<Input_Event>& out) {
  // ESC [ then parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
  std::size_t i = 2;
  if (pending_.size() > 2 && pending_[2] == '[') {   // the Linux console's F1-F5: ESC [ [ A..E
    if (pending_.size() < 4) return final ? 2 : 0;
    const char c = pending_[3];
    if (c >= 'A' && c <= 'E') out.push_back({Input_Event::Key, F(c - 'A' + 1)});
    return 4;
  }
  while (i < pending_.size() && pending_[i] >= 0x20 && pending_[i] <= 0x3F) ++i;
  if (i >= pending_.size()) {
    if (!final && pending_.size() < 64) return 0;
    return pending_.size();   // never completed: dropped
  }
  const char fin = pending_[i];
  if (fin < 0x40 || fin > 0x7E) return i;   // malformed: drop what was read
  std::string_view params(pending_.data() + 2, i - 2);
  char marker = 0;
  if (!params.empty() && (params[0] == '<' || params[0] == '?' || params[0] == '>' || params[0] == '=')) {
    marker = params[0];
    params.remove_prefix(1);
  }
  int p[4] = {-1, -1, -1, -1};
  int shifted = -1;   // kitty: the key's shifted form, the sub-parameter of the first field
  int n = 0;
  {
    std::size_t k = 0;
    while (k <= params.size() && n < 4) {
      std::size_t end = params.find(';', k);
      if (end == std::string_view::npos) end = params.size();
      std::string_view field = params.substr(k, end - k);
      if (const std::size_t colon = field.find(':'); colon != std::string_view::npos) {
        if (n == 0) {
          std::string_view rest = field.substr(colon + 1);
          rest = rest.substr(0, rest.find(':'));
          if (!rest.empty()) shifted = std::atoi(std::string(rest).c_str());
        }
        field = field.substr(0, colon);
      }
      if (!field.empty()) p[n] = std::atoi(std::string(field).c_str());
      ++n;
      k = end + 1;
    }
  }
  const std::size_t used = i + 1;
  if (marker == '<') {
    if ((fin == 'M' || fin == 'm') && p[0] >= 0 && p[1] >= 0 && p[2] >= 0)
      Mouse_Report(p[0], p[1], p[2], fin == 'M', out);
    return used;
  }
  if (marker == '?') {
    if (fin == 'u') kitty_reply_ = true;
    return used;
  }
  if (marker) return used;
  const int mods = p[1];
  std::uint16_t word = 0;
  if (fin == '~') {
    word = Tilde_Key(p[0], mods);
  } else if (fin == 'u') {
    const int code = p[0];
    const int m = mods > 0 ? mods - 1 : 0;
    if (code == 27) word = kEsc;
    else if (code == 13) word = kEnter;
    else if (code == 9) word = (m & 1) ? kShiftTab : kTab;
    else if (code == 127 || code == 8) word = kBackspace;
    else if (code >= 32 && code < 127) {
      unsigned char ch = std::uint8_t(code);
      if ((m & 1) && shifted >= 32 && shifted < 127) ch = std::uint8_t(shifted);
      else if ((m & 1) && ch >= 'a' && ch <= 'z') ch = std::uint8_t(ch - 32);
      // Caps Lock turns the case of letters round.
      if ((m & 64) && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) ch = std::uint8_t(ch ^ 0x20);
      if (m & 2) word = Alt_Key_Word(ch);
      else if ((m & 4) && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) word = Key_Word_For_Char(std::uint8_t((ch | 0x20) - 'a' + 1));
      else word = Key_Word_For_Char(ch);
    } else if (code >= 57399 && code <= 57426) {
      // Keypad keys of the kitty protocol.
      static const std::uint16_t kKeypad[] = {
          0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939,  // 0-9
          0x532E, 0x352F, 0x372A, 0x4A2D, 0x4E2B, kEnter, 0x0D3D, 0,                       // . / * - + Enter = sep
          kLeft, kRight, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kIns, kDel};
      word = kKeypad[code - 57399];
    } else if (code >= 128 && code < 0xE000) {
      const int c = Unicode_To_Cp437(char32_t(code));
      if (c > 0) word = std::uint16_t(c);
    }
  } else {
    word = Cursor_Key(fin, mods);
  }
  Modifier_Locks(mods, out);
  if (word) out.push_back({Input_Event::Key, word});
  return used;
}

std::size_t Key_Decoder::Decode_One(bool final, std::vector<Input_Event>& out) {
  const unsigned char c0 = std::uint8_t(pending_[0]);
  if (c0 != 0x1B) {
    const int len = Utf8_Length(c0);
    if (len == 0) return 1;   // stray byte
    if (len == 1) {
      out.push_back({Input_Event::Key, Terminal_Char(c0)});
      return 1;
    }
    if (pending_.size() < std::size_t(len)) return final ? pending_.size() : 0;
    char32_t cp = c0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const unsigned char b = std::uint8_t(pending_[k]);
      if ((b & 0xC0) != 0x80) return std::size_t(k);   // broken: dropped
      cp = (cp << 6) | (b & 0x3F);
    }
    const int code = Unicode_To_Cp437(cp);
    if (code > 0) out.push_back({Input_Event::Key, Key_Word_For_Char(std::uint8_t(code))});
    return std::size_t(len);
  }
  // Sequences the terminal's description names.
  bool prefix_of_known = false;
  for (const auto& [seq, word] : sequences_) {
    if (pending_.compare(0, seq.size(), seq) == 0) {
      out.push_back({Input_Event::Key, word});
      return seq.size();
    }
    if (seq.compare(0, pending_.size(), pending_) == 0) prefix_of_known = true;
  }
  if (pending_.size() == 1) {
    if (!final) return 0;
    out.push_back({Input_Event::Key, kEsc});
    return 1;
  }
  const unsigned char c1 = std::uint8_t(pending_[1]);
  if (c1 == '[') {
    const std::size_t used = Decode_Csi(final, out);
    if (used == 0 && final) return pending_.size();
    return used;
  }
  if (c1 == 'O') {
    if (pending_.size() < 3) {
      if (!final) return 0;
      out.push_back({Input_Event::Key, Alt_Key_Word('o')});
      return 2;
    }
    const char c = pending_[2];
    std::uint16_t word = Cursor_Key(c, 0);
    if (c == 'M') word = kEnter;
    else if (c == 'd') word = kCtrlLeft;   // rxvt
    else if (c == 'c') word = kCtrlRight;
    else if (c >= 'p' && c <= 'y') word = Key_Word_For_Char(std::uint8_t('0' + c - 'p'));
    if (word) out.push_back({Input_Event::Key, word});
    return 3;
  }
  if (prefix_of_known && !final) return 0;
  if (c1 == 0x1B) {   // Esc pressed twice, or Esc before a sequence
    out.push_back({Input_Event::Key, kEsc});
    return 1;
  }
  // ESC and a character: the terminal's form of Alt with that key.
  if (std::uint16_t alt = Alt_Key_Word(c1)) {
    out.push_back({Input_Event::Key, alt});
    return 2;
  }
  out.push_back({Input_Event::Key, kEsc});
  return 1;
}

}  // namespace host
