/* Counts the lines of its standard input up to its end, and says how many.
   Read from the keyboard, the end is a Ctrl-Z line. The exit code is the
   count. */
#include <stdio.h>

int main()
{
  char line[128];
  int n = 0;
  while (fgets(line, sizeof line, stdin)) n++;
  printf("%d lines\n", n);
  return n;
}
