/* FIND [/V] [/C] [/N] "string" [file...]: the lines of each file (or of
   standard input) that hold the string. /V the lines that do not, /C only
   their count, /N each with its line number. Exit code 0: some line
   matched, 1: none did, 2: a file could not be opened or bad arguments. */
#include <stdio.h>
#include <string.h>
#include <dos.h>

#define LINE 256

int invert, count_only, numbers;

int contains(line, s)
char *line, *s;
{
  return strstr(line, s) != NULL;
}

/* Writes the matching lines of one stream; gives how many matched. */
long scan(in, name, s)
FILE *in;
char *name, *s;
{
  char buf[LINE];
  long n = 0, count = 0;
  int len;
  if (name) printf("\n---------- %s", name);
  if (name && !count_only) printf("\n");
  while (fgets(buf, LINE, in)) {
    n++;
    len = strlen(buf);
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = 0;
    if (contains(buf, s) == invert) continue;
    count++;
    if (count_only) continue;
    if (numbers) printf("[%ld]", n);
    printf("%s\n", buf);
  }
  if (count_only) printf("%s%ld\n", name ? ": " : "", count);
  return count;
}

/* The command tail split into words as FIND sees them: a quoted string is
   one word with its quotes dropped. The C library's argv splits at blanks
   inside quotes, so FIND reads the tail at PSP:80h itself (the C start-up
   moves DS off the PSP, so through ES). */
char tail[128];
char *argv[64];
int argc;

void split_tail()
{
  char *p = tail;
  int len, i;
  __set_es(__psp);
  len = __peek_es(0x80) & 0xFF;
  for (i = 0; i < len; i++) tail[i] = __peek_es(0x81 + i);
  tail[len] = 0;
  argc = 1;
  for (;;) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p || *p == '\r') break;
    if (*p == '"') {
      argv[argc++] = ++p;
      while (*p && *p != '"' && *p != '\r') p++;
    } else {
      argv[argc++] = p;
      while (*p && *p != ' ' && *p != '\t' && *p != '\r') p++;
    }
    if (!*p) break;
    *p++ = 0;
  }
  *p = 0;
}

int main()
{
  char *s = NULL;
  int i, files = 0, bad = 0;
  long found = 0;
  FILE *in;
  split_tail();
  for (i = 1; i < argc && argv[i][0] == '/'; i++) {
    switch (argv[i][1] | 32) {
      case 'v': invert = 1; break;
      case 'c': count_only = 1; break;
      case 'n': numbers = 1; break;
      default:
        fprintf(stderr, "FIND: Invalid switch\n");
        return 2;
    }
  }
  if (i >= argc) {
    fprintf(stderr, "FIND: Parameter format not correct\n");
    return 2;
  }
  s = argv[i++];
  for (; i < argc; i++, files++) {
    if ((in = fopen(argv[i], "r")) == NULL) {
      fprintf(stderr, "File not found - %s\n", argv[i]);
      bad = 1;
      continue;
    }
    found += scan(in, argv[i], s);
    fclose(in);
  }
  if (files == 0) found = scan(stdin, (char *)NULL, s);
  if (bad) return 2;
  return found ? 0 : 1;
}
