#include "host/input.h"

#include <algorithm>
#include <cstdlib>

#include "host/cp437.h"

namespace host {

namespace {
constexpr std::uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kBackspace = 0x0E08, kTab = 0x0F09;
constexpr std::uint16_t kShiftTab = 0x0F00;
constexpr std::uint16_t kAltEsc = 0x0100, kAltEnter = 0x1C00, kAltBackspace = 0x0E00, kAltTab = 0xA500;
constexpr std::uint16_t kCtrlEnter = 0x1C0A, kCtrlBackspace = 0x0E7F, kCtrlTab = 0x9400;

// The modifiers of a key as xterm numbers them (parameter - 1). Meta counts as Alt.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;
bool Has_Alt(int m) { return (m & (kAlt | kMeta)) != 0; }
bool Has_Ctrl(int m) { return (m & kCtrl) != 0; }
bool Has_Shift(int m) { return (m & kShift) != 0; }

// A parameter of a sequence as its modifier bits; none when absent.
int Modifier_Bits(int param) { return param > 1 ? param - 1 : 0; }

// Function keys F1 to F12 with their modifiers, as an enhanced keyboard gives
// them: Alt counts before Ctrl, Ctrl before Shift.
std::uint16_t Function_Key(int n, int m) {
  if (n < 1 || n > 12) return 0;
  if (n <= 10) {
    const int base = Has_Alt(m) ? 0x67 : Has_Ctrl(m) ? 0x5D : Has_Shift(m) ? 0x53 : 0x3A;
    return std::uint16_t((base + n) << 8);
  }
  const int base = Has_Alt(m) ? 0x8B : Has_Ctrl(m) ? 0x89 : Has_Shift(m) ? 0x87 : 0x85;
  return std::uint16_t((base + n - 11) << 8);
}

// The cursor and editing keys: plain (and with Shift), with Ctrl, with Alt.
enum Pad_Key { Up, Down, Left, Right, Home, End, Page_Up, Page_Down, Insert, Delete, Centre, kPadKeys };
constexpr std::uint8_t kPadScan[kPadKeys][3] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3}, {0x4C, 0x8F, 0x4C}};

std::uint16_t Pad(Pad_Key k, int m) {
  return std::uint16_t(kPadScan[k][Has_Alt(m) ? 2 : Has_Ctrl(m) ? 1 : 0] << 8);
}

// Scan codes of the printable ASCII characters, 32 to 126, US layout.
constexpr std::uint8_t kScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};       // p-z{|}~

// The numeric keypad with Num Lock on: scan code and character.
constexpr std::uint16_t kKeypad[] = {
    0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939,  // 0-9
    0x532E, 0x352F, 0x372A, 0x4A2D, 0x4E2B};                                         // . / * - +

// A cursor, editing or function key named by the final byte of a CSI or SS3
// sequence (xterm, tmux, screen, rxvt), with its modifiers.
std::uint16_t Final_Key(char final, int m) {
  switch (final) {
    case 'A': return Pad(Up, m);
    case 'B': return Pad(Down, m);
    case 'C': return Pad(Right, m);
    case 'D': return Pad(Left, m);
    case 'H': return Pad(Home, m);
    case 'F': return Pad(End, m);
    case 'E': return Pad(Centre, m);   // the keypad's 5 without Num Lock
    case 'P': return Function_Key(1, m);
    case 'Q': return Function_Key(2, m);
    case 'R': return Function_Key(3, m);
    case 'S': return Function_Key(4, m);
    case 'Z': return Has_Alt(m) ? 0 : kShiftTab;
    default: return 0;
  }
}

// CSI n ~ keys (and rxvt's n ^ / n $ / n @ forms), with their modifiers.
std::uint16_t Tilde_Key(int n, int m) {
  switch (n) {
    case 1: case 7: return Pad(Home, m);
    case 2: return Pad(Insert, m);
    case 3: return Pad(Delete, m);
    case 4: case 8: return Pad(End, m);
    case 5: return Pad(Page_Up, m);
    case 6: return Pad(Page_Down, m);
    case 11: case 12: case 13: case 14: case 15: return Function_Key(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return Function_Key(n - 11, m);
    case 23: case 24: return Function_Key(n - 12, m);
    default: return 0;
  }
}

// A key the terminal names by its character code (kitty's CSI code u, and
// xterm's CSI 27 ; mods ; code ~), with its modifiers; `shifted` is the
// character with Shift when the terminal tells it.
std::uint16_t Coded_Key(int code, int m, int shifted) {
  if (code == 27) return Has_Alt(m) ? kAltEsc : kEsc;
  if (code == 13) return Has_Alt(m) ? kAltEnter : Has_Ctrl(m) ? kCtrlEnter : kEnter;
  if (code == 9) return Has_Alt(m) ? kAltTab : Has_Ctrl(m) ? kCtrlTab : Has_Shift(m) ? kShiftTab : kTab;
  if (code == 127 || code == 8) return Has_Alt(m) ? kAltBackspace : Has_Ctrl(m) ? kCtrlBackspace : kBackspace;
  if (code >= 32 && code < 127) {
    unsigned char ch = std::uint8_t(code);
    if (Has_Shift(m) && shifted >= 32 && shifted < 127) ch = std::uint8_t(shifted);
    else if (Has_Shift(m) && ch >= 'a' && ch <= 'z') ch = std::uint8_t(ch - 32);
    const bool letter = (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z';
    // Caps Lock turns the case of letters round.
    if ((m & 64) && letter) ch = std::uint8_t(ch ^ 0x20);
    if (Has_Alt(m)) return Alt_Key_Word(ch);
    if (Has_Ctrl(m) && letter) return Key_Word_For_Char(std::uint8_t((ch | 0x20) - 'a' + 1));
    return Key_Word_For_Char(ch);
  }
  if (code >= 57399 && code <= 57426) {
    // Keypad keys of the kitty protocol.
    if (code <= 57413) return kKeypad[code - 57399];
    switch (code) {
      case 57414: return Has_Alt(m) ? 0xA600 : kEnter;   // the keypad's Enter
      case 57415: return 0x0D3D;                          // the keypad's =
      case 57417: return Pad(Left, m);
      case 57418: return Pad(Right, m);
      case 57419: return Pad(Up, m);
      case 57420: return Pad(Down, m);
      case 57421: return Pad(Page_Up, m);
      case 57422: return Pad(Page_Down, m);
      case 57423: return Pad(Home, m);
      case 57424: return Pad(End, m);
      case 57425: return Pad(Insert, m);
      case 57426: return Pad(Delete, m);
      default: return 0;
    }
  }
  if (code >= 128 && code < 0xE000 && !Has_Alt(m)) {
    const int c = Unicode_To_Cp437(char32_t(code));
    if (c > 0) return std::uint16_t(c);
  }
  return 0;
}

// A byte (or a UTF-8 character) as the terminal sends it for a plain key.
std::uint16_t Terminal_Char(unsigned char ch) {
  if (ch == 0x7F || ch == 0x08) return kBackspace;
  // In raw mode the main Enter sends CR; a LF comes from the keypad's Enter
  // (tmux sends it so), which is Enter too.
  if (ch == '\n') return kEnter;
  return Key_Word_For_Char(ch);
}

// Esc and then a control character: the terminal's form of Alt with that key.
std::uint16_t Alt_Control(unsigned char ch) {
  switch (ch) {
    case 0x1B: return kAltEsc;
    case '\r': case '\n': return kAltEnter;
    case '\t': return kAltTab;
    case 0x08: case 0x7F: return kAltBackspace;
    default: break;
  }
  if (ch >= 1 && ch <= 26) return Alt_Key_Word(std::uint8_t('a' + ch - 1));   // Ctrl-Alt with a letter
  return 0;
}

int Utf8_Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;   // a stray continuation byte or no lead at all
}

// Splits the parameter bytes of a CSI sequence at ';' (up to four fields);
// the sub-parameter of the first field (kitty: the key's shifted form) goes
// to `shifted`. Absent fields stay -1.
void Parse_Params(std::string_view params, int (&p)[4], int& shifted) {
  int n = 0;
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
  if (ch < 32 || ch > 126) return 0;
  if (ch == ' ') return 0x3920;   // Alt-Space is the space itself
  const std::uint8_t scan = kScan[ch - 32];
  // The digit row, 1 to 0 and then - and =: Alt gives the words 78h to 83h.
  if (scan >= 0x02 && scan <= 0x0D) return std::uint16_t((0x76 + scan) << 8);
  return std::uint16_t(scan << 8);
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

// The old forms: ESC [ M and three values, each 32 more than the button
// bits, the column and the row. Plain (X10, normal tracking) they are single
// bytes; with the UTF-8 extension (1005) a value of 128 or more comes as two
// UTF-8 bytes. A release is button 3 and names no button. The whole report
// is taken, never typed; one cut short is dropped once the wait is over.
std::size_t Key_Decoder::Decode_Old_Mouse(std::string_view s, bool final, std::vector<Input_Event>& out) {
  int value[3] = {0, 0, 0};
  std::size_t at = 3;
  for (int& v : value) {
    if (at >= s.size()) return final ? s.size() : 0;
    const unsigned char b = std::uint8_t(s[at]);
    if (b >= 0xC2 && b < 0xE0) {
      if (at + 1 >= s.size()) return final ? s.size() : 0;
      const unsigned char b2 = std::uint8_t(s[at + 1]);
      if ((b2 & 0xC0) == 0x80) {
        v = ((b & 0x1F) << 6 | (b2 & 0x3F)) - 32;
        at += 2;
        continue;
      }
    }
    v = b - 32;
    ++at;
  }
  if (value[1] >= 1 && value[2] >= 1) Mouse_Report(value[0], value[1], value[2], (value[0] & 3) != 3, out);
  return at;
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

std::size_t Key_Decoder::Decode_Csi(std::string_view s, bool alt, bool final, std::vector<Input_Event>& out) {
  // ESC [ then parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
  const int alt_bits = alt ? kAlt : 0;
  if (s.size() > 2 && s[2] == '[') {   // the Linux console's F1-F5: ESC [ [ A..E
    if (s.size() < 4) return final ? s.size() : 0;
    const char c = s[3];
    if (c >= 'A' && c <= 'E') Put_Key(Function_Key(c - 'A' + 1, alt_bits), out);
    return 4;
  }
  if (s.size() > 2 && s[2] == 'M') return Decode_Old_Mouse(s, final, out);
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
  if (i >= s.size()) {
    if (!final && s.size() < 64) return 0;
    return s.size();   // never completed: dropped
  }
  const char fin = s[i];
  const std::size_t used = i + 1;
  if (fin < 0x40 || fin > 0x7E) return i;   // malformed: drop what was read
  // rxvt ends its Ctrl and Ctrl-Shift forms of the ~ keys with ^ and @.
  int rxvt_mods = -1;
  if (fin == '^') rxvt_mods = kCtrl;
  else if (fin == '@' && i > 2) rxvt_mods = kShift | kCtrl;
  std::string_view params(s.data() + 2, i - 2);
  char marker = 0;
  if (!params.empty() && (params[0] == '<' || params[0] == '?' || params[0] == '>' || params[0] == '=')) {
    marker = params[0];
    params.remove_prefix(1);
  }
  int p[4] = {-1, -1, -1, -1};
  int shifted = -1;
  Parse_Params(params, p, shifted);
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
  if (fin == 'M' && p[0] >= 32 && p[1] >= 1 && p[2] >= 1) {
    // urxvt's form (1015): CSI button+32 ; column ; row M.
    Mouse_Report(p[0] - 32, p[1], p[2], (p[0] & 3) != 3, out);
    return used;
  }
  if (rxvt_mods >= 0) {
    Put_Key(Tilde_Key(p[0], rxvt_mods | alt_bits), out);
    return used;
  }
  int mods = p[1];
  std::uint16_t word = 0;
  if (fin == '~' && p[0] == 27 && p[2] >= 0) {
    // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
    word = Coded_Key(p[2], Modifier_Bits(mods) | alt_bits, -1);
  } else if (fin == '~') {
    word = Tilde_Key(p[0], Modifier_Bits(mods) | alt_bits);
  } else if (fin == 'u') {
    word = Coded_Key(p[0], Modifier_Bits(mods) | alt_bits, shifted);
  } else if (fin >= 'a' && fin <= 'd' && p[0] < 0) {
    word = Final_Key(char(fin - 'a' + 'A'), kShift | alt_bits);   // rxvt's Shift-arrows
  } else {
    word = Final_Key(fin, Modifier_Bits(mods) | alt_bits);
  }
  Modifier_Locks(mods, out);
  Put_Key(word, out);
  return used;
}

std::size_t Key_Decoder::Decode_Ss3(std::string_view s, bool alt, bool final, std::vector<Input_Event>& out) {
  // ESC O, an optional modifier number (older xterm: ESC O 2 P), a final byte.
  std::size_t i = 2;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i >= s.size()) {
    if (!final) return 0;
    if (s.size() == 2 && !alt) Put_Key(Alt_Key_Word('O'), out);   // Alt-Shift-O, alone
    return s.size();
  }
  const char c = s[i];
  if (c < 0x40 || c > 0x7E) {
    // No final byte: Alt-Shift-O with something else after it (another
    // sequence, perhaps), which stays whole.
    if (i == 2 && !alt) Put_Key(Alt_Key_Word('O'), out);
    return i;
  }
  const int mods = i > 2 ? Modifier_Bits(std::atoi(std::string(s.substr(2, i - 2)).c_str())) : 0;
  const int m = mods | (alt ? kAlt : 0);
  std::uint16_t word = 0;
  switch (c) {
    case 'M': word = Has_Alt(m) ? 0xA600 : kEnter; break;   // the keypad's Enter
    case 'a': word = Pad(Up, m | kCtrl); break;              // rxvt's Ctrl-arrows
    case 'b': word = Pad(Down, m | kCtrl); break;
    case 'c': word = Pad(Right, m | kCtrl); break;
    case 'd': word = Pad(Left, m | kCtrl); break;
    case 'j': word = kKeypad[12]; break;
    case 'k': word = kKeypad[14]; break;
    case 'm': word = kKeypad[13]; break;
    case 'n': word = kKeypad[10]; break;
    case 'o': word = kKeypad[11]; break;
    case 'X': word = 0x0D3D; break;
    default:
      if (c >= 'p' && c <= 'y') word = kKeypad[c - 'p'];
      else word = Final_Key(c, m);
  }
  Put_Key(word, out);
  return i + 1;
}

void Key_Decoder::Put_Char(char32_t c, std::vector<Input_Event>& out) {
  // C1 control codes are no characters a key types.
  if (c >= 0x80 && c < 0xA0) return;
  const int code = Unicode_To_Cp437(c);
  if (code > 0) Put_Key(Key_Word_For_Char(std::uint8_t(code)), out);
}

void Key_Decoder::Put_Key(std::uint16_t word, std::vector<Input_Event>& out) {
  if (word) out.push_back({Input_Event::Key, word});
}

std::size_t Key_Decoder::Decode_Escape(std::string_view s, bool alt, bool final, std::vector<Input_Event>& out) {
  // Sequences the terminal's description names.
  bool prefix_of_known = false;
  if (!alt) {
    for (const auto& [seq, word] : sequences_) {
      if (s.compare(0, seq.size(), seq) == 0) {
        Put_Key(word, out);
        return seq.size();
      }
      if (seq.compare(0, s.size(), s) == 0) prefix_of_known = true;
    }
  }
  if (s.size() == 1) {
    if (!final) return 0;
    Put_Key(alt ? kAltEsc : kEsc, out);
    return 1;
  }
  const unsigned char c1 = std::uint8_t(s[1]);
  if (c1 == '[' || c1 == 'O') {
    std::size_t used = c1 == '[' ? Decode_Csi(s, alt, final, out) : Decode_Ss3(s, alt, final, out);
    if (used == 0 && final) used = s.size();
    return used;
  }
  if (prefix_of_known && !final) return 0;
  if (c1 == 0x1B && !alt) {
    // Esc before a sequence is the terminal's form of Alt with that key.
    // Esc before anything else is the Esc key pressed on its own: two Escs
    // typed quickly (or held back together by tmux) are two Esc presses.
    if (s.size() == 2 && !final) return 0;
    if (s.size() > 2 && (s[2] == '[' || s[2] == 'O')) {
      const std::size_t used = Decode_Escape(s.substr(1), true, final, out);
      return used ? used + 1 : 0;
    }
    Put_Key(kEsc, out);
    return 1;
  }
  // ESC and a character: Alt with that key. A character no key gives with
  // Alt (beyond ASCII) is dropped with its Esc, never typed.
  if (c1 >= 0x80) {
    const int len = utf8_ ? Utf8_Length(c1) : 1;
    if (len > 1 && s.size() < std::size_t(1 + len) && !final) return 0;
    return std::min(s.size(), std::size_t(1 + (len > 0 ? len : 1)));
  }
  Put_Key(c1 < 32 || c1 == 0x7F ? Alt_Control(c1) : Alt_Key_Word(c1), out);
  return 2;
}

std::size_t Key_Decoder::Decode_One(bool final, std::vector<Input_Event>& out) {
  const std::string_view s = pending_;
  const unsigned char c0 = std::uint8_t(s[0]);
  if (c0 == 0x1B) return Decode_Escape(s, false, final, out);
  if (c0 < 0x80) {
    Put_Key(Terminal_Char(c0), out);
    return 1;
  }
  if (!utf8_) {
    Put_Char(byte_map_[c0 - 0x80], out);
    return 1;
  }
  const int len = Utf8_Length(c0);
  // A byte that starts no UTF-8 character, or one whose next byte does not
  // go on with it, is a character of its own in Latin-1 (what a terminal
  // not set to UTF-8 sends); the bytes after it stay whole.
  std::size_t k = 1;
  char32_t cp = c0 & (0x7F >> len);
  for (; len > 1 && k < std::size_t(len) && k < s.size(); ++k) {
    const unsigned char b = std::uint8_t(s[k]);
    if ((b & 0xC0) != 0x80) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (len > 1 && k == std::size_t(len) && cp >= 0x80) {
    Put_Char(cp, out);
    return k;
  }
  if (len > 1 && k == s.size() && !final) return 0;   // the rest may follow
  Put_Char(c0, out);
  return 1;
}

}  // namespace host
