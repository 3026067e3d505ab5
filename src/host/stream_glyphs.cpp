/*
 * Converts the bytes one by one through Cp437_Utf8, then sends them in one Stream_Out call.
 */
#include "host/stream_glyphs.h"

#include <string>

#include "host/cp437.h"
#include "host/stream_out.h"

namespace host {

void Stream_Write_Glyphs(std::string_view cp437) {
  std::string s;
  for (unsigned char ch : cp437) s += Cp437_Utf8(ch);
  Stream_Out(s);
}

}  // namespace host
