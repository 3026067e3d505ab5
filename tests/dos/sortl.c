/* Sorts the lines of its standard input. With a file name as its argument
   it writes them there (fopen, fputs, fclose) and says how many on standard
   output. Its exit code is the number of lines. */
#include <stdio.h>
#include <string.h>

#define MAX_LINES 64
#define LINE 80

char lines[MAX_LINES][LINE];

int main(argc, argv)
int argc;
char **argv;
{
  FILE *out = stdout;
  char swap[LINE];
  int n = 0, i, j;
  while (n < MAX_LINES && fgets(lines[n], LINE, stdin)) n++;
  for (i = 0; i < n; i++)
    for (j = i + 1; j < n; j++)
      if (strcmp(lines[i], lines[j]) > 0) {
        strcpy(swap, lines[i]);
        strcpy(lines[i], lines[j]);
        strcpy(lines[j], swap);
      }
  if (argc > 1 && (out = fopen(argv[1], "w")) == NULL) return 255;
  for (i = 0; i < n; i++) fputs(lines[i], out);
  if (out != stdout) {
    fclose(out);
    printf("%d lines to %s\n", n, argv[1]);
  }
  return n;
}
