/* One line of the report: the word padded to a column, its count, its
   checksum in hexadecimal. */
#include <stdio.h>
#include <string.h>

void fmt_entry(char *out, const char *word, int count, unsigned check)
{
    int len = strlen(word);
    strcpy(out, word);
    while (len < 12) out[len++] = '.';
    sprintf(out + len, "%3d  %04X", count, check);
}
