/* SORT [/R] [/+n]: sorts the lines of standard input to standard output as
   the MS-DOS 2.0 filter does: letters compared without case, from column n
   (1 by default; a line shorter than that sorts as an empty one), in
   reverse with /R; an insertion sort over the lines held in memory, so
   equal lines keep their order. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

#define MAX_LINES 4000
#define LINE 256

static char *lines[MAX_LINES];

static int compare(const char *a, const char *b, int column)
{
    int ca, cb;
    if ((int)strlen(a) < column) a = "";
    else a += column;
    if ((int)strlen(b) < column) b = "";
    else b += column;
    for (;; a++, b++) {
        ca = toupper((unsigned char)*a);
        cb = toupper((unsigned char)*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int main(int argc, char **argv)
{
    char buf[LINE];
    int n = 0, i, j, column = 0, reverse = 0;
    for (i = 1; i < argc; i++) {
        if (argv[i][0] != '/') continue;
        if (toupper(argv[i][1]) == 'R') reverse = 1;
        else if (argv[i][1] == '+' && atoi(argv[i] + 2) > 0) column = atoi(argv[i] + 2) - 1;
        else {
            fputs("Invalid parameter\n", stderr);
            return 1;
        }
    }
    while (fgets(buf, LINE, stdin)) {
        char *copy, *end = strchr(buf, '\n');
        if (end) *end = 0;
        if (n == MAX_LINES || (copy = malloc(strlen(buf) + 1)) == NULL) {
            fputs("Insufficient memory\n", stderr);
            return 1;
        }
        strcpy(copy, buf);
        for (j = n; j > 0; j--) {
            int c = compare(lines[j - 1], copy, column);
            if (reverse ? c >= 0 : c <= 0) break;
            lines[j] = lines[j - 1];
        }
        lines[j] = copy;
        n++;
    }
    for (i = 0; i < n; i++) {
        fputs(lines[i], stdout);
        putchar('\n');
    }
    return 0;
}
