/* CC name: a compiler driver in the era's manner. It runs its passes as
   child programs, each with its standard handles redirected, and checks
   each one's return code (INT 21h 4Dh) before going on:
     pass 1: CC itself with /1 (found by its own path after the
             environment), name.SRC as its standard input and a temporary
             file (INT 21h 5Ah) as its standard output; it drops comments
             and blank lines.
     pass 2: ASM.COM tempfile name.COM
   The temporary file is deleted in every case. Exit code: 0, or the code
   of the pass that failed. */
#include <stdio.h>
#include <string.h>
#include <dos.h>

#define LINE 160

union REGS r;
struct SREGS s;
char self[80], temp[80], source[80], target[80], tail[128];
unsigned char fcb[2][16];
struct {
  unsigned env, tail_off, tail_seg, fcb1_off, fcb1_seg, fcb2_off, fcb2_seg;
} block;

int dos(ax)
unsigned ax;
{
  r.x.ax = ax;
  segread(&s);
  s.es = s.ds;
  int86x(0x21, &r, &r, &s);
  return r.x.cflag ? -1 : r.x.ax;
}

/* The program's own path: after the environment's last string and a word. */
void own_path()
{
  unsigned off = 0;
  int i = 0;
  __set_es(__envseg);
  while (__peek_es(off) & 0xFF) {
    while (__peek_es(off) & 0xFF) off++;
    off++;
  }
  off += 3;
  while ((self[i] = __peek_es(off + i)) != 0 && i < 79) i++;
  self[i] = 0;
}

/* Pass 1: copies standard input to standard output without comments. */
int strip()
{
  char buf[LINE], *p;
  int quoted;
  while (fgets(buf, LINE, stdin)) {
    for (p = buf, quoted = 0; *p; p++) {
      if (*p == '\'') quoted = !quoted;
      if ((*p == ';' && !quoted) || *p == '\r' || *p == '\n') break;
    }
    while (p > buf && (p[-1] == ' ' || p[-1] == '\t')) p--;
    *p = 0;
    if (buf[0]) printf("%s\n", buf);
  }
  return 0;
}

/* Runs `path` with `args`, handle 0 from `in` and handle 1 to `out` where
   given (handles of this program, restored afterwards); gives the child's
   return code, or -1 when it could not be run or did not end normally. */
int run(path, args, in, out)
char *path, *args;
int in, out;
{
  int saved_in = -1, saved_out = -1, e, code;
  sprintf(tail + 1, " %s\r", args);
  tail[0] = strlen(tail + 1) - 1;
  block.env = 0;
  block.tail_off = (unsigned)tail;
  block.tail_seg = block.fcb1_seg = block.fcb2_seg = __get_ds();
  block.fcb1_off = (unsigned)fcb[0];
  block.fcb2_off = (unsigned)fcb[1];
  if (in >= 0) {
    r.x.bx = 0;
    saved_in = dos(0x4500);
    r.x.bx = in, r.x.cx = 0;
    dos(0x4600);
  }
  if (out >= 0) {
    r.x.bx = 1;
    saved_out = dos(0x4500);
    r.x.bx = out, r.x.cx = 1;
    dos(0x4600);
  }
  r.x.dx = (unsigned)path;
  r.x.bx = (unsigned)&block;
  e = dos(0x4B00);
  if (e < 0) e = r.x.ax;
  if (saved_in >= 0) {
    r.x.bx = saved_in, r.x.cx = 0;
    dos(0x4600);
    r.x.bx = saved_in;
    dos(0x3E00);
  }
  if (saved_out >= 0) {
    r.x.bx = saved_out, r.x.cx = 1;
    dos(0x4600);
    r.x.bx = saved_out;
    dos(0x3E00);
  }
  if (e > 0 && r.x.cflag) {
    printf("CC: cannot run %s (error %d)\n", path, e);
    return -1;
  }
  code = dos(0x4D00);
  if ((code >> 8) != 0) {
    printf("CC: %s ended abnormally (type %d)\n", path, code >> 8);
    return -1;
  }
  return code & 0xFF;
}

int main(argc, argv)
int argc;
char **argv;
{
  int in, tmp, code;
  if (argc > 1 && strcmp(argv[1], "/1") == 0) return strip();
  if (argc != 2) {
    printf("usage: CC name\n");
    return 255;
  }
  /* Give back all but 64 KiB of data so the passes have memory to run in. */
  __set_es(__psp);
  r.x.bx = __get_ds() - __psp + 0x1000;
  segread(&s);
  s.es = __psp;
  r.x.ax = 0x4A00;
  int86x(0x21, &r, &r, &s);
  own_path();
  sprintf(source, "%s.SRC", argv[1]);
  sprintf(target, "%s.COM", argv[1]);
  r.x.dx = (unsigned)source;
  if ((in = dos(0x3D00)) < 0) {
    printf("CC: cannot open %s\n", source);
    return 255;
  }
  strcpy(temp, ".\\");
  r.x.dx = (unsigned)temp, r.x.cx = 0;
  if ((tmp = dos(0x5A00)) < 0) {
    printf("CC: no temporary file\n");
    return 255;
  }
  code = run(self, "/1", in, tmp);
  r.x.bx = in;
  dos(0x3E00);
  r.x.bx = tmp;
  dos(0x3E00);
  if (code == 0) {
    sprintf(source, "%s %s", temp, target);
    code = run("ASM.COM", source, -1, -1);
    if (code != 0) printf("CC: pass 2 failed (%d)\n", code);
  } else {
    printf("CC: pass 1 failed (%d)\n", code);
  }
  r.x.dx = (unsigned)temp;
  dos(0x4100);
  return code < 0 ? 255 : code;
}
