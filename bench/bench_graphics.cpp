// What a graphics program costs on a terminal. GFXDEMO.COM (mode 13h, a
// square bouncing once a retrace, 70 a second) runs under COMMAND on a
// pseudo-terminal of 80 x 25 with DOSGRAPHICS=sixel and =blocks; reported:
//   - frames a second that reach the terminal, and the frames a second the
//     program drew (it waits for each retrace: 70 a second, at best);
//   - bytes of the first frame against the least an image of that size
//     takes (sixel: a byte for every six pixels; blocks: a glyph a cell,
//     no colours), counted until the output first pauses;
//   - bytes a frame while it animates, and bytes a second.
// And in the process: the time to encode a whole 13h frame each way.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/graphics_output.h"
#include "machine/interrupts.h"
#include "machine/vga.h"
#include "pty_session.h"
#include "support/machine_fixture.h"

namespace {

std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

void Run_Demo(const std::string& build, const std::string& dir, const char* protocol) {
  Pty_Session pty;
  if (!pty.Start(build + "/z/COMMAND.COM", dir,
                 {"TMUX", "COLORTERM", "DOSCLOCK", "TERM=xterm-256color", std::string("DOSGRAPHICS=") + protocol,
                  "DOSDRIVES=C=" + dir + ",Z=" + build + "/z:ro"})) {
    std::printf("%s: COMMAND did not start\n", protocol);
    return;
  }
  std::string out;
  for (auto t0 = Bench_Clock::now(); out.find("C:\\>") == std::string::npos && Ms_Since(t0) < 5000;) pty.Read(50, out);
  pty.Type("GFXDEMO 1\r");
  const auto typed = Bench_Clock::now();
  // The first frame: everything until the output pauses after the image starts.
  std::string first;
  const std::string start = protocol == std::string("sixel") ? "\x1bP" : "\xE2\x96\x80";
  for (auto t0 = Bench_Clock::now(); Ms_Since(t0) < 5000;) {
    if (!pty.Read(100, first) && first.find(start) != std::string::npos) break;
  }
  const std::size_t at = first.find("\x1b[2J");
  const std::size_t first_bytes = at == std::string::npos ? first.size() : first.size() - at;
  // Then three seconds of animation.
  std::string anim;
  const auto t0 = Bench_Clock::now();
  while (Ms_Since(t0) < 3000) pty.Read(50, anim);
  const double seconds = Ms_Since(t0) / 1000.0;
  const std::size_t frames = protocol == std::string("sixel") ? Count(anim, "\x1bP") : Count(anim, "\x1b[0m");
  // Any key ends the program, which then says how many frames it drew.
  pty.Type("x");
  const double ran = Ms_Since(typed) / 1000.0;
  std::string tail;
  for (auto t1 = Bench_Clock::now(); tail.find(" frames") == std::string::npos && Ms_Since(t1) < 5000;) pty.Read(50, tail);
  const std::size_t said = tail.find(" frames");
  std::size_t digits = said;
  while (digits > 0 && tail[digits - 1] >= '0' && tail[digits - 1] <= '9') --digits;
  const double drawn = said == std::string::npos || digits == said ? 0 : std::stod(tail.substr(digits, said - digits));
  pty.End();
  // The picture: 4:3 in 80 x 25 cells of 8 x 16 (the pty tells no pixel size).
  const host::Image_Cells place =
      host::Fit_Image(4, 3, 80, protocol == std::string("sixel") ? 24 : 25, 8, 16);
  const std::size_t least = protocol == std::string("sixel")
                                ? std::size_t(place.columns) * 8 * std::size_t(place.rows) * 16 / 6
                                : std::size_t(place.columns) * std::size_t(place.rows) * 3;
  std::printf("%-6s picture %d x %d cells; first frame %zu bytes, least %zu (%.2fx)\n", protocol, place.columns,
              place.rows, first_bytes, least, double(first_bytes) / double(least));
  std::printf("%-6s animation: %.1f frames/s to the terminal, %.0f bytes/frame, %.0f bytes/s\n", protocol,
              double(frames) / seconds, frames ? double(anim.size()) / double(frames) : 0.0,
              double(anim.size()) / seconds);
  std::printf("%-6s the program drew %.1f frames/s (one a retrace)\n", protocol, drawn / ran);
}

void Encode_Times() {
  Test_Machine m;
  Regs r;
  r.ax = 0x0013;
  ivt::Interrupt(0x10, r);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) vga::Put_Pixel(x, y, std::uint8_t(32 + (x / 8 + y / 8) % 72));
  host::Graphics_Frame f;
  vga::Capture(f);
  for (const auto protocol : {host::Graphics_Protocol::Blocks, host::Graphics_Protocol::Sixel, host::Graphics_Protocol::Kitty}) {
    const char* name = protocol == host::Graphics_Protocol::Blocks ? "blocks" : protocol == host::Graphics_Protocol::Sixel ? "sixel" : "kitty";
    constexpr int kPasses = 20;
    std::size_t bytes = 0;
    const auto t0 = Bench_Clock::now();
    for (int i = 0; i < kPasses; ++i) {
      host::Graphics_Output out;
      out.Configure(protocol, 160, 50, 9, 18);
      std::string s;
      out.Render(f, s);
      bytes = s.size();
    }
    std::printf("%-6s whole 13h frame for 160 x 50 cells of 9 x 18: %.2f ms to encode, %zu bytes\n", name,
                Ms_Since(t0) / kPasses, bytes);
  }
}

}  // namespace

int main() {
  const std::string build = TOLVANE_BUILD_DIR;
  const std::string program = build + "/disk/GFXDEMO.COM";
  Encode_Times();
  if (!std::filesystem::exists(program)) {
    std::printf("GFXDEMO.COM is not built (no nasm): the demo is not measured\n");
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-graphics-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  std::filesystem::copy_file(program, dir + "/GFXDEMO.COM");
  Run_Demo(build, dir, "sixel");
  Run_Demo(build, dir, "blocks");
  std::filesystem::remove_all(dir);
  return 0;
}
