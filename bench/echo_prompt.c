// The limit for Enter to the next question: writes a question, then the question again after every
// line it reads, with one system call each way and nothing else.
#include <string.h>
#include <unistd.h>

static const char QUESTION[] = "Please enter a number, then press enter: ";

int main(void) {
  char line[4096];
  if (write(1, QUESTION, sizeof QUESTION - 1) < 0) return 1;
  for (;;) {
    const ssize_t count = read(0, line, sizeof line);
    if (count <= 0) return 0;
    for (ssize_t i = 0; i < count; ++i) {
      if (line[i] == '\n' && write(1, QUESTION, sizeof QUESTION - 1) < 0) return 1;
    }
  }
}
