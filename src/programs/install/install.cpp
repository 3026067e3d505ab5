#include "programs/install/install.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "programs/critical/critical.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/runtime.h"
#include "machine/str.h"
#include "toolkit/line_input.h"
#include "toolkit/toolkit.h"

namespace {

constexpr std::uint16_t kBlock = 2000;

struct Install_State {
  Str<1> source;        // drive letters as typed
  Str<1> destination;
  Str<8> directory;
  bool confirmed;
  Byte progress_column;
  Byte progress_row;
  Str<40> source_name;
  Str<40> destination_name;
  std::uint8_t buffer[kBlock];
};
rt::Module_State<Install_State> S;

// The message window of the welcome, error and final windows.
constexpr int kLeft = 10, kTop = 5, kRight = 70, kBottom = 15;

constexpr Byte kBlack = 0, kLightGrey = 7, kYellow = 14;

struct Install_File {
  const char* source;
  const char* destination;
  int row;
  const char* status;
  bool holds_passwords;  // readable by its owner only
};

// Copied in this order. DEFAULT.DAT becomes the new installation's top menu.
constexpr Install_File kFiles[] = {
    {"TOLVANE.EXE", "TOLVANE.EXE", 5, "Copying TOLVANE.EXE", false},
    {"GO.BAT", "GO.BAT", 7, "Copying GO.BAT", false},
    {"MENUCOLS.DAT", "MENUCOLS.DAT", 9, "Copying MENUCOLS.DAT", false},
    {"DEFAULT.DAT", "KERLOM.DAT", 11, "Copying DEFAULT.DAT", true},
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string Upper_Text(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = Upper(c);
  return u;
}

void Draw_Heading_Screen() {
  con::Clr_Scr();
  Fill_Area(1, 3, 80, 25, kYellow, kBlack, 176);
  Put_Centred(1, kBlack, kLightGrey, "Tolvane Installation");
  Put_Text(1, 2, kBlack, kLightGrey, Date_Text());
  const dos::Version_Info v = dos::Version();
  Place_Cursor(65, 2);
  con::Write("DOS Version " + std::to_string(v.major) + "." + std::to_string(v.minor));
}

void Message_Window() { Open_Window(kLeft, kTop, kRight, kBottom, kBlack, kLightGrey, 2); }

void Message_Line(int row, std::string_view text) {
  Put_Between(kLeft, kRight, row, kYellow, kBlack, text);
}

// Enter goes on; Esc ends INSTALL with exit code 1; any other key shows the
// window again.
void Welcome_Window() {
  for (;;) {
    Message_Window();
    Message_Line(7, "Tolvane will now be installed on your hard disk");
    Message_Line(12, "Press ENTER to continue or ESC to exit");
    const Byte key = Next_Key();
    Close_Window();
    if (key == kEsc) {
      con::Clr_Scr();
      rt::Halt(1);
    }
    if (key == kEnter) return;
  }
}

template <std::size_t N>
void Ask(Byte column, Byte row, Byte length, std::string_view prompt, Str<N>& answer) {
  std::string text = answer.Text();
  Ask_Letters(column, row, length, prompt, 3, text);
  answer = text;
}

void Ask_Questions() {
  Install_State& s = *S;
  Ask(10, 5, 1, "Which disk drive are you installing Tolvane FROM?  ", s.source);
  Ask(17, 10, 1, "Enter disk drive to install Tolvane on  ", s.destination);
  Ask(10, 15, 8, "Enter directory drive to install Tolvane in  ", s.directory);
}

void Confirmation_Screen() {
  const Install_State& s = *S;
  Draw_Heading_Screen();
  Put_Text(2, 6, kBlack, kLightGrey, "Drive to install Tolvane FROM  ");
  Put_Text(60, 6, kBlack, kLightGrey, Upper_Text(s.source.View()));
  Put_Text(2, 8, kBlack, kLightGrey, "Drive where Tolvane will be installed ON is  ");
  Put_Text(60, 8, kBlack, kLightGrey, Upper_Text(s.destination.View()));
  Put_Text(2, 10, kBlack, kLightGrey, "Directory where Tolvane will be installed is  ");
  Put_Text(60, 10, kBlack, kLightGrey, s.directory.View());
  Put_Between(1, 80, 25, kBlack, kLightGrey, "Press ENTER to confirm choices ESC to alter");
}

// Question passes until the user confirms; each pass starts from the defaults.
void Question_Passes() {
  Install_State& s = *S;
  s.confirmed = false;
  while (!s.confirmed) {
    s.source = "A";
    s.destination = "C";
    s.directory = "TOLVANE";
    Draw_Heading_Screen();
    Welcome_Window();
    Ask_Questions();
    Confirmation_Screen();
    for (;;) {
      const Byte key = Next_Key();
      if (key == kEnter) {
        s.confirmed = true;
        break;
      }
      if (key == kEsc) break;
    }
  }
}

// The destination directory is the one the files are taken from (the same
// drive and its current directory): creating the copies there would cut the
// very files being read to nothing.
bool Source_Is_Destination() {
  const Install_State& s = *S;
  if (s.source.Empty() || s.destination.Empty()) return false;
  const char drive = Upper(char(s.source.At(1)));
  if (drive != Upper(char(s.destination.At(1))) || drive < 'A' || drive > 'Z') return false;
  std::string current;
  if (dos::Get_Current_Directory(std::uint8_t(drive - 'A' + 1), current) != 0) return false;
  return Upper_Text(current) == Upper_Text(s.directory.View());
}

// Ends INSTALL (exit code 0) with the screen left clear.
[[noreturn]] void Error_Window() {
  con::Clr_Scr();
  Message_Window();
  Message_Line(7, "An error has occured in the installation procedure");
  Message_Line(8, "You may have entered an invalid ");
  Message_Line(9, "disk drive and directory combination.");
  Message_Line(11, "Please check your settings and run INSTALL again");
  Message_Line(14, "Press any key to exit INSTALL");
  Next_Key();
  Close_Window();
  rt::Halt(0);
}

// One file, in blocks of up to 2000 bytes with a dot for each. False when
// any file operation failed (a short write, a full disk, counts as one); the
// first failure ends the copy, and a destination already created keeps what
// was written to it.
bool Copy_File(const Install_File& f) {
  Install_State& s = *S;
  Put_Text(3, f.row, kBlack, kLightGrey, f.status);
  s.progress_column = 26;
  s.progress_row = Byte(f.row);
  s.source_name = s.source + ":" + f.source;
  s.destination_name = s.destination + ":\\" + s.directory.Text() + "\\" + f.destination;

  std::uint16_t in = 0, out = 0;
  if (dos::Open(s.source_name.View(), 2, in) != 0) return false;
  if (dos::Create(s.destination_name.View(), 0, out) != 0) {
    dos::Close(in);
    return false;
  }
  if (f.holds_passwords) dos::Set_Owner_Only(out);
  bool ok = true;
  for (;;) {
    std::uint16_t got = 0;
    if (dos::Read(in, s.buffer, kBlock, got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    Put_Text(s.progress_column, s.progress_row, kBlack, kLightGrey, ".");
    if (s.progress_column <= 80) ++s.progress_column;
    std::uint16_t put = 0;
    if (dos::Write(out, s.buffer, got, put) != 0 || put != got) {
      ok = false;
      break;
    }
  }
  if (dos::Close(in) != 0) ok = false;
  if (dos::Close(out) != 0) ok = false;
  return ok;
}

void Final_Window() {
  Draw_Heading_Screen();
  Message_Window();
  Message_Line(7, "Tolvane is now installed on your hard disk");
  Message_Line(12, "Press any key to exit");
  Next_Key();
  Close_Window();
  con::Clr_Scr();
}

}  // namespace

void Install_Main(const std::vector<std::string>&) {
  // Left from the notice of a terminal too small for it: as Esc at the
  // welcome window, before anything is copied.
  rt::Set_Leave_Proc([] { return 1; });
  Toolkit_Init();
  Install_Critical_Handler();
  Question_Passes();

  Install_State& s = *S;
  const std::string destination = Upper_Text(s.destination.View());
  if (destination.size() == 1 && destination[0] - 'A' == dos::Current_Drive()) Error_Window();
  if (Source_Is_Destination()) Error_Window();

  // An existing directory is used as it is; a directory that cannot be made
  // shows up as the first copy failing.
  dos::Make_Directory(s.destination + ":\\" + s.directory.Text());

  Draw_Heading_Screen();
  for (const Install_File& f : kFiles)
    if (!Copy_File(f)) Error_Window();
  Final_Window();
}
