// The limit for the intro: the same key wait, fifteen frames of the same size with the same holds
// (fourteen of 200 ms, one of 2 s), the welcome, its one-second wait and the first question, each
// written with one system call. What it takes beyond 4.8 s is the sleeps' own overshoot.
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { FRAME_COUNT = 15, FRAME_LINES = 33, LINE_LENGTH = 40 };

static void put(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(1, text, length);
    if (written <= 0) return;
    text += written;
    length -= (size_t)written;
  }
}

static void sleepMs(long milliseconds) {
  struct timespec remaining = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0) {
  }
}

int main(void) {
  static const char PROMPT[] = "Press any key to continue . . . ";
  put(PROMPT, sizeof PROMPT - 1);
  struct termios lineMode, keyMode;
  tcgetattr(0, &lineMode);
  keyMode = lineMode;
  keyMode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &keyMode);
  char key;
  if (read(0, &key, 1) != 1) return 0;
  tcsetattr(0, TCSANOW, &lineMode);

  static char frame[8 + FRAME_LINES * LINE_LENGTH];
  memcpy(frame, "\x1b[H\x1b[2J", 7);
  memset(frame + 7, '/', sizeof frame - 7);
  for (int line = 1; line <= FRAME_LINES; ++line) frame[7 + line * LINE_LENGTH - 1] = '\n';
  for (int f = 1; f <= FRAME_COUNT; ++f) {
    put(frame, 7 + FRAME_LINES * LINE_LENGTH);
    sleepMs(f < FRAME_COUNT ? 200 : 2000);
  }
  static const char WELCOME[] =
      "\x1b[H\x1b[2JHello, and welcome to the calculator Ann, I hope you enjoy your time with me.\n"
      " - Your Computer\n\n";
  put(WELCOME, sizeof WELCOME - 1);
  sleepMs(1000);
  static const char QUESTION[] = "Please enter an option or operation from above: ";
  put(QUESTION, sizeof QUESTION - 1);
  char line[256];
  while (read(0, line, sizeof line) > 0) {
  }
  return 0;
}
