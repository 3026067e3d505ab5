// The machine's settings, read once from the environment at start-up
// (DOSDRIVES, DOSVER, DOSEMS, DOSVIDEO, DOSCLOCK, DOSLOCKS, DOSRUNNER, DOSGRAPHICS, NO_COLOR):
// its drives, DOS version, expanded memory, video mode, clock and lock keys,
// the DOS emulator, and what the host process started with.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine {

enum class Drive_Kind { Fixed, Floppy360, Floppy720, Floppy1200, Floppy1440, Floppy_Other };

struct Drive_Settings {
  bool mapped = false;
  std::string root;                // host folder, absolute, no trailing '/'
  Drive_Kind kind = Drive_Kind::Fixed;
  bool read_only = false;          // write-protected: writes raise critical error 0
  bool not_ready = false;          // every access raises critical error 2
  std::optional<std::uint64_t> free_bytes;  // free=BYTES, else from the host
  char subst = 0;                  // subst=X: a substituted drive whose real drive is X
  // Media details for drive classification, overriding what the kind gives:
  std::optional<std::uint8_t> media, fats, sectors_per_fat;
  std::optional<std::uint16_t> highest_cluster;
};

enum class Video_Choice { Colour, Mono, Mode };

struct Settings {
  Drive_Settings drives[26];
  std::uint8_t dos_major = 5, dos_minor = 0;
  bool ems_on = true;
  std::uint32_t ems_kib = 4096;
  bool ems_noframe = false, ems_remote = false;
  Video_Choice video = Video_Choice::Colour;
  std::uint8_t video_mode = 3;               // with Video_Choice::Mode
  std::optional<std::int64_t> clock_start;   // seconds since the epoch, local time as given
  std::optional<bool> caps, num;             // DOSLOCKS; unset: from the terminal
  // DOSRUNNER: the DOS emulator that runs DOS executables, a program name
  // looked up on PATH or an absolute path; empty when DOS programs are off.
  std::string dos_runner = "machine";
  // DOSGRAPHICS: how the terminal draws graphics modes (the host reads which
  // way); off, and the machine has none: a program that sets one ends as
  // for a mode it cannot draw.
  bool graphics = true;
  std::string host_cwd;                      // the host working directory at start
  // The command tail exactly as the parent's EXEC gave it (DOSTAIL, set by
  // the machine for the programs it starts), when this program was started
  // by one; host arguments lose runs of blanks.
  std::optional<std::string> command_tail;
  // DOSSCREEN: the screen the calling program of this machine left (its
  // video memory and cursor as text), for a DOS program to start on.
  std::optional<std::string> caller_screen;
  // DOSKEYS: the key words (four hex digits each) that the calling program
  // of this machine had read from the terminal and not used, for this one's
  // BIOS buffer first, in the order typed.
  std::optional<std::string> typed_ahead;
  // DOSDIRS: the current drive and directories of the machine program that
  // started this one; DOSDIRSOUT: the host file this one leaves its own in
  // when it ends, for that parent to take back.
  std::optional<std::string> caller_directories;
  std::string directories_out;
  std::vector<std::string> environment;      // NAME=value, the host's
};

// Reads the configuration from the process environment. A malformed value
// gives false and one line in `error` naming the variable.
bool Read_Settings(Settings& c, std::string& error);

// The same, from given NAME=value strings and working directory (for tests).
bool Parse_Settings(const std::vector<std::string>& environment, const std::string& cwd,
                  Settings& c, std::string& error);

}  // namespace machine
