// The pieces of the readable text form of menus and colour schemes: quoted
// strings, "key = value" lines and "[section]" lines, the text file read
// through DOS and the output written to the console.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A string of code page 437 bytes in double quotes: printable ASCII as it is
// (with \" and \\), codes 128 to 254 as they are, so the console shows their
// glyphs, and every other byte as \xHH.
std::string Quoted(std::string_view bytes);

// The other way: a quoted string of UTF-8 text back to code page 437 bytes.
// \xHH gives any byte; a character must have a code page 437 glyph. False
// with the reason in `why` when the value is not one quoted string.
bool Unquote(std::string_view text, std::string& bytes, std::string& why);

// One line of the text, after blanks at both ends are cut.
struct Text_Line {
  enum Kind { Blank, Section, Pair, Bad } kind;
  std::string name;    // the section's name, or the key
  std::string value;   // the raw value text after "="
};
Text_Line Parse_Line(std::string_view line);

// Reads the text file `name` through DOS and hands `take` each line in turn
// (split at LF; a CR before it stays for the line's parser to cut). False, with
// the reason said as "SHOWN: ..." (unreadable) or "SHOWN:LINE: WHY" (the
// first line `take` refuses), when the text cannot be taken whole.
bool Take_Text_Lines(std::string_view name, std::string_view shown,
                     const std::function<bool(const std::string& line, std::string& why)>& take);

// Reads a file of fixed records through DOS: false with `why` when it cannot
// be opened or its length is no whole number of records; `found` is false
// for a file with no record. The last record is left in `record`.
bool Read_Last_Record(std::string_view name, void* record, std::uint16_t size, bool& found, std::string& why);

// The file an import writes: false, said, when `name` is read-only or a
// directory; `exists` tells whether it is there at all.
bool Writable_Target(std::string_view name, std::string_view shown, bool& exists);

// Puts `size` bytes in the place of `name` in one step (owner-only when
// `secret`); false, said, when that fails, the file left as it was.
bool Replace_Whole_File(std::string_view name, std::string_view shown, const void* bytes, std::uint32_t size,
                        bool secret);

// Console output: the text, and a message line for the user.
void Say(std::string_view text);
