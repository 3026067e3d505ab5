/* COMP [/B] file1 file2: compares two files. Text (the default): the first
   differing line of each, numbered. /B: each differing byte as
   "offset: xx yy" (hex, as this C library writes it: lower case), then whether the sizes differ. Exit code 0: the
   same, 1: different, 2: a file could not be opened. */
#include <stdio.h>
#include <string.h>

#define LINE 256

int binary_compare(a, b)
FILE *a, *b;
{
  long offset = 0;
  int ca, cb, differ = 0, shown = 0;
  for (;;) {
    ca = getc(a);
    cb = getc(b);
    if (ca == EOF || cb == EOF) break;
    if (ca != cb) {
      differ = 1;
      if (shown++ < 10) printf("%08lx: %02x %02x\n", offset, ca, cb);
    }
    offset++;
  }
  if (ca != cb) {
    printf("files are different sizes\n");
    differ = 1;
  }
  return differ;
}

/* Drops the line end: text reads keep the CR, and stdout adds its own. */
void chop(s)
char *s;
{
  int len = strlen(s);
  while (len > 0 && (s[len - 1] == '\n' || s[len - 1] == '\r')) s[--len] = 0;
}

int text_compare(a, b, na, nb)
FILE *a, *b;
char *na, *nb;
{
  char la[LINE], lb[LINE];
  char *ra, *rb;
  long line = 0;
  for (;;) {
    ra = fgets(la, LINE, a);
    rb = fgets(lb, LINE, b);
    line++;
    if (!ra && !rb) return 0;
    chop(la);
    chop(lb);
    if (!ra || !rb || strcmp(la, lb)) {
      printf("***** %s %ld: %s\n", na, line, ra ? la : "(end)");
      printf("***** %s %ld: %s\n", nb, line, rb ? lb : "(end)");
      return 1;
    }
  }
}

int main(argc, argv)
int argc;
char **argv;
{
  int first = 1, binary = 0, differ;
  FILE *a, *b;
  if (argc > 1 && argv[1][0] == '/' && (argv[1][1] | 32) == 'b') binary = 1, first = 2;
  if (argc != first + 2) {
    fprintf(stderr, "usage: COMP [/B] file1 file2\n");
    return 2;
  }
  a = fopen(argv[first], binary ? "rb" : "r");
  b = fopen(argv[first + 1], binary ? "rb" : "r");
  if (!a || !b) {
    fprintf(stderr, "cannot open %s\n", a ? argv[first + 1] : argv[first]);
    return 2;
  }
  differ = binary ? binary_compare(a, b) : text_compare(a, b, argv[first], argv[first + 1]);
  if (!differ) printf("no differences encountered\n");
  fclose(a);
  fclose(b);
  return differ;
}
