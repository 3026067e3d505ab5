/* Counts the words of a text, sorts them, and prints each with its count
   and a checksum from the assembler routine. */
#include <stdio.h>
#include <string.h>
#include "util\words.h"

extern unsigned sum(const char *s, int n);
extern void fmt_entry(char *out, const char *word, int count, unsigned check);

static char text[] =
    "the quick brown fox jumps over the lazy dog and the dog sleeps "
    "while the fox runs over the hill and far away from the brown dog";

int main(void)
{
    struct word_table table;
    char line[64];
    int i;
    words_init(&table);
    words_count(&table, text);
    words_sort(&table);
    for (i = 0; i < table.n; i++) {
        fmt_entry(line, table.w[i].text, table.w[i].count,
                  sum(table.w[i].text, strlen(table.w[i].text)));
        puts(line);
    }
    printf("%d words, %d distinct\n", words_total(&table), table.n);
    return 0;
}
