/* EDLINE file: a line editor in the manner of the era's. It reads the file
   into memory, then takes commands from standard input, one per line:
     [a][,b]L   list lines a to b (all by default)
     nI         insert before line n the lines that follow, up to "."
     a[,b]D     delete lines a to b
     n          replace line n by the next line
     E          end: the old file becomes name.BAK, the lines are written
     Q          quit without writing
   Renaming goes through INT 21h 56h, as the C library has no rename. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dos.h>

#define MAX_LINES 500
#define LINE 256

char *text[MAX_LINES];
int count;
char name[80], backup[80];

char *copy(s)
char *s;
{
  char *p = malloc(strlen(s) + 1);
  if (!p) {
    fputs("Insufficient memory\n", stdout);
    exit(1);
  }
  return strcpy(p, s);
}

void chop(s)
char *s;
{
  int len = strlen(s);
  while (len > 0 && (s[len - 1] == '\n' || s[len - 1] == '\r')) s[--len] = 0;
}

int dos_rename(from, to)
char *from, *to;
{
  union REGS r;
  struct SREGS s;
  segread(&s);
  s.es = s.ds;
  r.h.ah = 0x56;
  r.x.dx = (unsigned)from;
  r.x.di = (unsigned)to;
  int86x(0x21, &r, &r, &s);
  return r.x.cflag ? -1 : 0;
}

void load()
{
  char buf[LINE];
  FILE *in = fopen(name, "r");
  if (!in) {
    fputs("New file\n", stdout);
    return;
  }
  while (count < MAX_LINES && fgets(buf, LINE, in)) {
    chop(buf);
    text[count++] = copy(buf);
  }
  fclose(in);
}

int save()
{
  FILE *out;
  int i;
  char *dot;
  strcpy(backup, name);
  dot = strrchr(backup, '.');
  if (dot && !strchr(dot, '\\')) *dot = 0;
  strcat(backup, ".BAK");
  unlink(backup);
  if (dos_rename(name, backup) != 0 && fopen(name, "r") != NULL) {
    fputs("Cannot make the backup\n", stdout);
    return 1;
  }
  if ((out = fopen(name, "w")) == NULL) {
    fputs("Cannot write the file\n", stdout);
    return 1;
  }
  for (i = 0; i < count; i++) {
    fputs(text[i], out);
    fputs("\r\n", out);  /* files are not translated, so the DOS line end in full */
  }
  fclose(out);
  return 0;
}

int main(argc, argv)
int argc;
char **argv;
{
  char cmd[LINE], buf[LINE], *p;
  int a, b, i, k;
  if (argc != 2) {
    fputs("File name must be specified\n", stdout);
    return 1;
  }
  strcpy(name, argv[1]);
  load();
  while (fputs("*", stdout), fflush(stdout), fgets(cmd, LINE, stdin)) {
    chop(cmd);
    p = cmd;
    a = (int)strtol(p, &p, 10);
    b = a;
    if (*p == ',') b = (int)strtol(p + 1, &p, 10);
    switch (*p | 32) {
      case 'l':
        if (a == 0) a = 1, b = count;
        for (i = a; i <= b && i <= count; i++) printf("%5d: %s\n", i, text[i - 1]);
        break;
      case 'i':
        if (a < 1 || a > count + 1) a = count + 1;
        while (fgets(buf, LINE, stdin)) {
          chop(buf);
          if (strcmp(buf, ".") == 0 || count >= MAX_LINES) break;
          for (k = count; k >= a; k--) text[k] = text[k - 1];
          text[a - 1] = copy(buf);
          count++, a++;
        }
        break;
      case 'd':
        if (a < 1 || b > count || b < a) {
          fputs("Entry error\n", stdout);
          break;
        }
        for (i = a; i <= b; i++) free(text[i - 1]);
        for (i = b; i < count; i++) text[i - (b - a + 1)] = text[i];
        count -= b - a + 1;
        break;
      case 'e':
        return save();
      case 'q':
        return 0;
      default:
        if (*p == 0 && a >= 1 && a <= count && fgets(buf, LINE, stdin)) {
          chop(buf);
          free(text[a - 1]);
          text[a - 1] = copy(buf);
        } else {
          fputs("Entry error\n", stdout);
        }
    }
  }
  return 0;
}
