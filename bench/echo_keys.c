// The floor for Enter to the next question in the keyboard's mode that any line editor needs: keys
// as they come, none echoed by the terminal (no ICANON, no ECHO), the line's echo written by the
// program with the question after it, one system call each way. Beside echo_prompt.c it shows what
// leaving the terminal's own line costs before any editing is done.
#include <string.h>
#include <termios.h>
#include <unistd.h>

static const char QUESTION[] = "Please enter a number, then press enter: ";

int main(void) {
  struct termios found;
  if (tcgetattr(0, &found) != 0) return 1;
  struct termios keys = found;
  keys.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &keys) != 0) return 1;
  char line[4096];
  char out[sizeof line + sizeof QUESTION];
  int status = 0;
  if (write(1, QUESTION, sizeof QUESTION - 1) < 0) status = 1;
  while (status == 0) {
    const ssize_t count = read(0, line, sizeof line);
    // Ctrl-D, unread by the terminal in this mode, ends the input as the program's own editor does.
    if (count <= 0 || memchr(line, 4, (size_t)count) != NULL) break;
    memcpy(out, line, (size_t)count);
    memcpy(out + count, QUESTION, sizeof QUESTION - 1);
    if (write(1, out, (size_t)count + sizeof QUESTION - 1) < 0) status = 1;
  }
  tcsetattr(0, TCSANOW, &found);
  return status;
}
