/*
 * Turns a colour scheme file into editable "key = colour" text and back. Export reads the file's
 * record and prints a line for each colour byte and one for the box style. Import feeds each text
 * line to Take_Line, which fills a scheme and notes the keys seen, and replaces the file only when
 * no key is missing. Both directions use a key's position in kColourKeys as the offset of its byte
 * in Colour_Scheme, so the two orders must agree. Both return 0 on success and 1 after a failure.
 */
#include "programs/menutext/colour_text.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "programs/colours/colours.h"
#include "programs/menutext/text_format.h"

namespace {

// Key of each colour byte of the scheme, in the order of the file.
constexpr const char* kColourKeys[] = {
    "main_screen_background",       "main_screen_foreground",
    "highlighted_topic_foreground", "highlighted_topic_background",
    "other_topics_foreground",      "other_topics_background",
    "menu_box_foreground",
    "main_screen_text_foreground",  "main_screen_text_background",
    "info_text_foreground",         "info_text_background",
    "info_window_background",       "info_window_foreground",
    "info_help_message_foreground", "info_help_message_background",
    "info_highlighted_field_foreground", "info_highlighted_field_background",
    "info_other_fields_foreground", "info_other_fields_background",
    "help_window_foreground",       "help_window_background",
    "help_window_text_foreground",  "help_window_text_background",
};
constexpr int kColourBytes = 23;
// Catches a key added or dropped without its count, but not two keys swapped, which would silently
// exchange their colours.
static_assert(sizeof kColourKeys / sizeof kColourKeys[0] == kColourBytes);

constexpr const char* kColourNames[] = {
    "black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Accepts plain decimal digits only, with no sign or spaces. Five digits at most keep the sum
// below 100000, so it cannot overflow; "00007" is 7, while "000007" is refused. value may have
// changed even when the result is false.
bool Number(const std::string& s, unsigned limit, unsigned& value) {
  if (s.empty() || s.size() > 5) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  return value <= limit;
}

// A colour by name (any case, "gray" for "grey") or as a number up to
// `highest`: 15 for a foreground, 7 for a background, the colours the set-up
// screens offer. A value past them would draw unreadable screens.
bool Colour_Value(const std::string& text, unsigned highest, Byte& value) {
  std::string name = Lower(text);
  // "Light Gray" becomes "light grey" and matches index 7, which even a background may use.
  if (const std::size_t g = name.find("gray"); g != std::string::npos) name.replace(g, 4, "grey");
  unsigned n = 0;
  bool known = false;
  for (unsigned i = 0; i < 16 && !known; ++i)
    if (name == kColourNames[i]) { n = i; known = true; }
  if (!known && !Number(text, 255, n)) return false;
  // Names are held to the limit as well as numbers: "yellow" is 14, fine for a foreground but
  // refused for a background.
  if (n > highest) return false;
  value = Byte(n);
  return true;
}

// A box style by its name or its number, 0 to kBoxStyles - 1.
bool Box_Value(const std::string& text, std::uint16_t& value) {
  // Names are tried before numbers, and both sides are lowered so that case does not matter.
  for (int i = 0; i < kBoxStyles; ++i)
    if (Lower(text) == Lower(Box_Style_Name(i))) { value = std::uint16_t(i); return true; }
  unsigned n = 0;
  if (!Number(text, kBoxStyles - 1, n)) return false;
  value = std::uint16_t(n);
  return true;
}

// The key's ending alone selects the 0 to 7 range, so a new background key has to end this way.
bool Is_Background(int byte) { return std::string_view(kColourKeys[byte]).ends_with("_background"); }

bool Read_Scheme(std::string_view name, std::string_view shown, Colour_Scheme& c) {
  Reset_Colours();
  // Gives c a complete set of values before the file is read over it.
  c = Scheme();
  bool found = false;
  std::string why;
  if (Read_Last_Record(name, &c, kSchemeSize, found, why)) return true;
  Say(std::string(shown) + ": " + why + "\n");
  return false;
}

// Handles one line of the text. False stops the import with the reason in why; blank lines pass
// without effect.
bool Take_Line(const std::string& raw, std::set<std::string>& given, Colour_Scheme& c, std::string& why) {
  const Text_Line line = Parse_Line(raw);
  if (line.kind == Text_Line::Blank) return true;
  if (line.kind != Text_Line::Pair) {
    why = "expected a key = colour line";
    return false;
  }
  // The set serves twice: it refuses a repeated key here, and Import_Colours later checks it for
  // keys left out.
  if (!given.insert(line.name).second) {
    why = "key " + line.name + " appears twice";
    return false;
  }
  if (line.name == "box_style") {
    std::uint16_t style = 0;
    if (!Box_Value(line.value, style)) {
      why = "unknown box style '" + line.value + "' (known: No Box, Single Box ... Style 2 Drop Shadow, or 0 to 9)";
      return false;
    }
    // The style is a 16-bit value kept as two bytes, low first: style 7 is stored as 7 and 0.
    // Export_Colours joins them the same way.
    c.box_style_low = Byte(style & 0xFF);
    c.box_style_high = Byte(style >> 8);
    return true;
  }
  for (int i = 0; i < kColourBytes; ++i) {
    if (line.name != kColourKeys[i]) continue;
    const bool background = Is_Background(i);
    // Writes straight into byte i of the scheme. A refused value leaves that byte as it was.
    if (!Colour_Value(line.value, background ? 7 : 15, reinterpret_cast<Byte*>(&c)[i])) {
      why = "unknown colour '" + line.value + "' for " + line.name +
            (background ? " (a background is black, blue ... light grey, or 0 to 7)"
                        : " (a foreground is black, blue ... white, or 0 to 15)");
      return false;
    }
    return true;
  }
  why = "unknown key " + line.name;
  return false;
}

}  // namespace

int Export_Colours(std::string_view name, std::string_view shown) {
  Colour_Scheme c;
  if (!Read_Scheme(name, shown, c)) return 1;
  std::string out = "# TOLVANE colour scheme " + std::string(shown) + "\n";
  out += "# Colours: black, blue, green, cyan, red, magenta, brown, light grey, dark grey,\n";
  out += "# light blue, light green, light cyan, light red, light magenta, yellow, white.\n\n";
  const Byte* bytes = reinterpret_cast<const Byte*>(&c);
  for (int i = 0; i < kColourBytes; ++i) {
    out.append(kColourKeys[i]).append(" = ");
    // A byte above 15 has no name and is written as its number. Import refuses such a number, so
    // it has to be changed in the text first.
    out.append(bytes[i] < 16 ? kColourNames[bytes[i]] : std::to_string(bytes[i])).append("\n");
  }
  const unsigned style = c.box_style_low | (c.box_style_high << 8);
  out.append("box_style = ").append(style < kBoxStyles ? Box_Style_Name(int(style)) : std::to_string(style)).append("\n");
  Say(out);
  return 0;
}

int Import_Colours(std::string_view text_name, std::string_view text_shown, std::string_view name,
                   std::string_view shown) {
  Reset_Colours();
  Colour_Scheme c = Scheme();
  std::set<std::string> given;
  // The callback keeps given and c by reference, so they gather the results of all lines.
  if (!Take_Text_Lines(text_name, text_shown,
                       [&](const std::string& line, std::string& why) { return Take_Line(line, given, c, why); }))
    return 1;
  // A key left out would leave that colour black, and black on black hides
  // the menu: the text must give every colour and the box style.
  std::string missing;
  int count = 0;
  // Collects every absent key, so that one message names them all, separated by commas.
  for (const char* key : kColourKeys)
    if (!given.count(key)) missing += (count++ ? ", " : "") + std::string(key);
  if (!given.count("box_style")) missing += (count++ ? ", " : "") + std::string("box_style");
  if (count) {
    Say(std::string(text_shown) + ": the text gives no " + missing + " (a colour scheme needs all " +
        std::to_string(kColourBytes + 1) + " keys)\n");
    return 1;
  }
  bool exists = false;
  // Reached only with a complete, valid scheme, so a faulty text leaves the existing file
  // untouched.
  if (!Writable_Target(name, shown, exists)) return 1;
  return Replace_Whole_File(name, shown, &c, kSchemeSize, false) ? 0 : 1;
}
