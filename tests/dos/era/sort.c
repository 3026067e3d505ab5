/* SORT: sorts the lines of standard input to standard output, ignoring
   case as DOS SORT does; /R sorts in reverse. Lines live in malloc'ed
   memory so a long file exercises the heap. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_LINES 1000
#define LINE 256

char *lines[MAX_LINES];
int reverse;

int lower(c)
int c;
{
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int compare(a, b)
char **a, **b;
{
  char *p = *a, *q = *b;
  int d;
  while (*p && lower(*p) == lower(*q)) p++, q++;
  d = lower(*p) - lower(*q);
  return reverse ? -d : d;
}

int main(argc, argv)
int argc;
char **argv;
{
  char buf[LINE];
  int n = 0, i, len;
  for (i = 1; i < argc; i++)
    if ((argv[i][0] == '/' || argv[i][0] == '-') && lower(argv[i][1]) == 'r') reverse = 1;
  while (n < MAX_LINES && fgets(buf, LINE, stdin)) {
    len = strlen(buf);
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = 0;
    if ((lines[n] = malloc(len + 1)) == NULL) {
      fputs("SORT: Insufficient memory\n", stderr);
      return 1;
    }
    strcpy(lines[n++], buf);
  }
  /* An insertion sort of its own: this C library's qsort orders by the
     opposite sign of the comparison. */
  for (i = 1; i < n; i++) {
    char *key = lines[i];
    int j = i - 1;
    while (j >= 0 && compare(&lines[j], &key) > 0) lines[j + 1] = lines[j], j--;
    lines[j + 1] = key;
  }
  for (i = 0; i < n; i++) {
    fputs(lines[i], stdout);
    fputs("\n", stdout);
    free(lines[i]);
  }
  return 0;
}
