// The start-up limit: a statically linked C program that writes one line and exits.
#include <stdio.h>

int main(void) {
  puts("Hello, world!");
  return 0;
}
