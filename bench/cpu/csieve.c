/* The sieve of Eratosthenes in C, as the magazine benchmarks ran it: N
   rounds (the first argument) over 8,191 flags. Exit code 0. */
#include <stdlib.h>

#define SIZE 8190

char flags[SIZE + 1];

int main(argc, argv)
int argc;
char **argv;
{
  long rounds = argc > 1 ? atol(argv[1]) : 0;
  int i, k, prime, count;
  while (rounds-- > 0) {
    count = 0;
    for (i = 0; i <= SIZE; i++) flags[i] = 1;
    for (i = 0; i <= SIZE; i++)
      if (flags[i]) {
        prime = i + i + 3;
        for (k = i + prime; k <= SIZE; k += prime) flags[k] = 0;
        count++;
      }
  }
  return 0;
}
