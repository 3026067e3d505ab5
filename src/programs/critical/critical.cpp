#include "programs/critical/critical.h"

#include <cctype>
#include <string>

#include "machine/console.h"
#include "machine/dos.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace {

constexpr std::uint8_t kCriticalVector = 0x24;
constexpr std::uint8_t kRetry = 1;

struct Critical_State {
  Critical_Routine slot;     // the routine the handler calls
  mem::Far_Ptr previous;     // INT 24h as found at installation
  bool installed;
};
rt::Module_State<Critical_State> S;

// Texts of the error codes; 0, 2 and 9 have windows worded on their own.
constexpr const char* kErrorText[13] = {
    "",         "Unknown unit", "",           "Unknown command",    "Data error (CRC)",
    "Bad request length", "Seek error",   "Unknown media type", "Sector not found",
    "",         "Write fault",  "Read fault", "General failure",
};

constexpr std::string_view kAbortLine = "Hit 'A' or CTRL BREAK to abort operation";
constexpr std::string_view kRetryLine = "or the SPACE BAR to try again.";

bool Is_Drive_Name(const Str<8>& name) { return name.Length() >= 2 && name.At(2) == ':'; }

// The device name DOS gives with the error: the drive for a disk error, the
// name of a character device from its header, otherwise nothing.
Str<8> Device_Name(const Regs& r) {
  Str<8> name;
  if ((r.ah() & 0x80) == 0) {
    char drive[2] = {char('A' + r.al()), ':'};
    name = std::string_view(drive, 2);
    return name;
  }
  std::uint32_t header = mem::Linear(r.bp, r.si);
  if ((mem::Peek_Word(header + 4) & 0x8000) == 0) return name;
  std::string text;
  for (std::uint32_t i = 0; i < 8; ++i) {
    char c = char(mem::Peek_Byte(header + 0x0A + i));
    if (c == ' ') break;
    text.push_back(c);
  }
  name = text;
  return name;
}

void Flush_Keys() {
  while (con::Key_Pressed()) con::Read_Key();
}

void Show_Window_For(Byte code, const Str<8>& name) {
  const std::string device = name.Text();
  switch (code) {
    case 0:
      Show_Error_Window("Disk in drive " + device + " is write protected ",
                        "Remove the write protect tab to continue.", kAbortLine, kRetryLine);
      return;
    case 2:
      if (Is_Drive_Name(name))
        Show_Error_Window("Drive " + device + " is not ready.", "Check the disk and close the door.",
                          kAbortLine, kRetryLine);
      else
        Show_Error_Window("Printer is not ready.  Check device " + device, kAbortLine, kRetryLine, "");
      return;
    case 9:
      Show_Error_Window("Printer (" + device + ") is out of paper.", kAbortLine, kRetryLine, "");
      return;
    default:
      break;
  }
  const std::string first =
      Is_Drive_Name(name) ? "Error with disk drive " + device : "Check the printer. (" + device + ")";
  if (code < 13)
    Show_Error_Window(first, std::string("Problem is ") + kErrorText[code], kAbortLine, kRetryLine);
  else  // no text for the code: the window names the device alone
    Show_Error_Window(first, kAbortLine, kRetryLine, "");
}

}  // namespace

void Install_Critical_Handler() {
  S->slot = Critical_Error_Routine;
  S->previous = dos::Get_Vector(kCriticalVector);
  dos::Set_Vector(kCriticalVector, ivt::Entry_Point(Critical_Error_Handler));
  if (!S->installed) rt::Add_Exit_Proc(Remove_Critical_Handler);
  S->installed = true;
}

void Remove_Critical_Handler() {
  if (!S->installed) return;
  dos::Set_Vector(kCriticalVector, S->previous);
  S->installed = false;
}

void Critical_Error_Handler(Regs& r) {
  const Str<8> name = Device_Name(r);
  const Byte code = Byte(r.di & 0xFF);
  bool retry = false;

  // A routine may leave a further routine in the slot, which runs in turn;
  // the slot is empty while one runs, so an error inside it is not asked.
  const Critical_Routine remembered = S->slot;
  while (S->slot != nullptr) {
    Critical_Routine routine = S->slot;
    S->slot = nullptr;
    routine(retry, code, name);
  }
  S->slot = remembered;

  if (retry) {
    r.set_al(kRetry);
    return;
  }
  // Abort: the previous handler acts as if DOS had called it, registers as given.
  ivt::Call(S->previous, r);
}

void Critical_Error_Routine(bool& retry, Byte code, const Str<8>& name) {
  if (retry) return;
  const bool check_break = con::Check_Break();
  con::Set_Check_Break(false);  // Ctrl-Break at the window reads as character 3

  const int before = Windows_Open();
  Show_Window_For(code, name);

  Flush_Keys();  // keys typed before the error do not answer the window
  const int key = std::toupper(static_cast<unsigned char>(con::Read_Key()));

  while (Windows_Open() > before) Close_Window();
  con::Set_Check_Break(check_break);

  retry = !(key == 'A' || key == 'Q' || key == 27 || key == 3);
  Flush_Keys();  // the second code of an extended key, and anything else waiting
}

void Show_Error_Window(std::string_view line1, std::string_view line2, std::string_view line3,
                       std::string_view line4) {
  Open_Window(15, 5, 65, 15, 0, 7, 3);
  const std::string_view lines[4] = {line1, line2, line3, line4};
  for (int i = 1; i <= 4; ++i)
    if (!lines[i - 1].empty()) Put_Between(15, 65, 6 + i, 14, 0, lines[i - 1]);
}
