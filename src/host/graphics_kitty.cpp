// A graphics frame through the kitty graphics protocol: the frame's own
// pixels as 24-bit RGB, which the terminal scales into the cells given;
// sent again whole (as image 1, placement 1, replacing it) when it changed.
#include <cstring>
#include <string>

#include "host/graphics_output.h"

namespace host {

namespace {
void Append_Base64(std::string& out, const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += kDigits[v >> k & 63];
  }
  if (i < size) {
    const std::uint32_t v = std::uint32_t(data[i]) << 16 | (i + 1 < size ? std::uint32_t(data[i + 1]) << 8 : 0);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
}
}  // namespace

void Graphics_Output::Render_Kitty(const Graphics_Frame& f, std::string& out) {
  std::vector<std::uint32_t> rgb(f.pixels.size());
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = f.palette[f.pixels[i]];
  if (rgb == sent_) return;
  std::vector<std::uint8_t> bytes(rgb.size() * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    bytes[3 * i] = std::uint8_t(rgb[i] >> 16);
    bytes[3 * i + 1] = std::uint8_t(rgb[i] >> 8);
    bytes[3 * i + 2] = std::uint8_t(rgb[i]);
  }
  std::string data;
  Append_Base64(data, bytes.data(), bytes.size());
  out += "\x1b[" + std::to_string(place_.row + 1) + ';' + std::to_string(place_.column + 1) + 'H';
  // Chunks of 4,096 base64 bytes, the first with the image's keys.
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    const bool more = at + kChunk < data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,f=24,i=1,p=1,q=2,C=1,s=" + std::to_string(f.width) + ",v=" + std::to_string(f.height) +
             ",c=" + std::to_string(place_.columns) + ",r=" + std::to_string(place_.rows) + ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, kChunk);
    out += "\x1b\\";
    if (data.empty()) break;
  }
  sent_ = std::move(rgb);
}

}  // namespace host
