#include "host/terminal.h"

namespace host {
bool Terminal_Open(std::string& error) { error = "no terminal"; return false; }
void Terminal_Close() {}
void Present() {}
void Present_If_Due() {}
bool Wait_Input(int) { return false; }
void Hand_Over() {}
void Take_Back() {}
int Pending_Signal() { return 0; }
}  // namespace host

namespace headless {
void Set_Script(std::vector<Event>) {}
void Push_Key(std::uint16_t) {}
void Push_Text(const std::string&) {}
std::size_t Keys_Left() { return 0; }
std::string Screen_Row(int) { return std::string(80, ' '); }
std::uint8_t Attribute_At(int, int) { return 7; }
unsigned char Char_At(int, int) { return ' '; }
std::vector<std::pair<std::uint16_t, std::uint16_t>> Beeps() { return {}; }
}  // namespace headless
