/* Quicksort in C: N rounds (the first argument), each sorting 1,000 words
   made by a linear congruential generator. Exit code 0, or 1 when a round
   leaves them out of order. */
#include <stdlib.h>

#define COUNT 1000

unsigned int items[COUNT];

void sort(lo, hi)
int lo, hi;
{
  unsigned int pivot, swap;
  int i, j;
  while (lo < hi) {
    pivot = items[(lo + hi) / 2];
    i = lo;
    j = hi;
    while (i <= j) {
      while (items[i] < pivot) i++;
      while (items[j] > pivot) j--;
      if (i <= j) {
        swap = items[i];
        items[i] = items[j];
        items[j] = swap;
        i++;
        j--;
      }
    }
    /* The smaller side by recursion, the larger by the loop. */
    if (j - lo < hi - i) {
      sort(lo, j);
      lo = i;
    } else {
      sort(i, hi);
      hi = j;
    }
  }
}

int main(argc, argv)
int argc;
char **argv;
{
  long rounds = argc > 1 ? atol(argv[1]) : 0;
  unsigned int seed = 1;
  int i;
  while (rounds-- > 0) {
    for (i = 0; i < COUNT; i++) {
      seed = seed * 25173 + 13849;
      items[i] = seed;
    }
    sort(0, COUNT - 1);
    for (i = 1; i < COUNT; i++)
      if (items[i - 1] > items[i]) return 1;
  }
  return 0;
}
