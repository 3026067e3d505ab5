/* A table of the distinct words of a text with their counts. */
#include <string.h>
#include <stdlib.h>
#include "words.h"

void words_init(struct word_table *t) { t->n = 0; }

static void add(struct word_table *t, const char *s, int len)
{
    int i;
    if (len >= WORD_LEN) len = WORD_LEN - 1;
    for (i = 0; i < t->n; i++)
        if ((int)strlen(t->w[i].text) == len && strncmp(t->w[i].text, s, len) == 0) {
            t->w[i].count++;
            return;
        }
    if (t->n == MAX_WORDS) return;
    memcpy(t->w[t->n].text, s, len);
    t->w[t->n].text[len] = 0;
    t->w[t->n].count = 1;
    t->n++;
}

void words_count(struct word_table *t, const char *s)
{
    while (*s) {
        const char *start;
        while (*s == ' ') s++;
        start = s;
        while (*s && *s != ' ') s++;
        if (s > start) add(t, start, s - start);
    }
}

static int by_text(const void *a, const void *b)
{
    return strcmp(((const struct word *)a)->text, ((const struct word *)b)->text);
}

void words_sort(struct word_table *t) { qsort(t->w, t->n, sizeof t->w[0], by_text); }

int words_total(const struct word_table *t)
{
    int i, n = 0;
    for (i = 0; i < t->n; i++) n += t->w[i].count;
    return n;
}
