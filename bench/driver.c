// The measuring driver behind bench/run: starts the programs compared, feeds them, times them and
// prints medians. Written in C and linked statically so that its own start-up and memory stay out of
// the figures: a forked child carries the driver's pages until it execs, and those count towards
// the child's peak memory.
//
//   driver scripts N DIR                write the same N calculations as a calculator dialogue and
//                                       as bc input, for the two workloads: DIR/calculator-N.txt and
//                                       DIR/bc-N.txt (mixed: all ten operations, bc -l), and
//                                       DIR/simple-calculator-N.txt and DIR/simple-bc-N.txt (+ - * /
//                                       on whole numbers, bc -q at scale 6)
//   driver startup ROUNDS NAME CMD... [-- NAME CMD...]...
//                                       exec to exit with input and output /dev/null, interleaved
//   driver piped ROUNDS N NAME IN_N IN_2N CMD... [-- ...]...
//                                       the cost of N more lines of work: each command is fed IN_N
//                                       and IN_2N through a pipe, its output drained from a pipe;
//                                       the process's CPU time (user + system) of the fastest run of
//                                       each size, and the wall time of the fastest runs beside it
//   driver enter SAMPLES CALCULATOR ECHO
//                                       Enter to the whole next question in a pseudo-terminal, the
//                                       calculator's steps interleaved with the echo program's
//   driver intro RUNS CALCULATOR LIMIT  the key press that starts the intro to the welcome and to the
//                                       first question, against a program that only sleeps
//   driver intro-once CMD...            one intro conversation with CMD (e.g. under strace), untimed
//   driver paste BYTES RUNS CALCULATOR PYTHON3
//                                       a paste of BYTES bytes and Enter at the name question of an
//                                       80x24 pseudo-terminal, from its first byte written to the
//                                       text that follows the line read, beside Python's input()
//                                       with GNU readline for the same paste; runs interleaved
//
// Times are printed in microseconds; every section prints its own table rows.

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static void fail(const char* what) {
  fprintf(stderr, "driver: %s: %s\n", what, strerror(errno));
  exit(2);
}

// The program under test did not say what it should have: nothing to measure.
static void stopMeasuring(const char* what) {
  fprintf(stderr, "driver: %s\n", what);
  exit(2);
}

static double nowUs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int compareDoubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

// The q-quantile of n samples (sorted in place): q = 0.5 is the median.
static double quantile(double* samples, int n, double q) {
  qsort(samples, (size_t)n, sizeof *samples, compareDoubles);
  if (n == 0) return 0;
  if (q == 0.5) return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  int index = (int)(q * n + 0.999999) - 1;
  if (index < 0) index = 0;
  if (index >= n) index = n - 1;
  return samples[index];
}

static double* newSamples(int n) {
  double* samples = calloc((size_t)(n > 0 ? n : 1), sizeof(double));
  if (!samples) fail("calloc");
  return samples;
}

// ---------------------------------------------------------------------------------------------
// Commands given on the command line as NAME CMD... groups separated by "--".

typedef struct {
  const char* name;
  char** argv;  // NULL-terminated, points into the driver's own argv
  const char* inputN;
  const char* input2N;
} Command;

enum { MAX_COMMANDS = 8 };

// Splits argv[first..argc) at "--" into commands; each group starts with `fields` leading words.
static int parseCommands(int argc, char** argv, int first, int fields, Command* commands) {
  int count = 0;
  int i = first;
  while (i < argc && count < MAX_COMMANDS) {
    Command* command = &commands[count++];
    command->name = argv[i++];
    if (fields >= 3) {
      command->inputN = argv[i++];
      command->input2N = argv[i++];
    }
    command->argv = &argv[i];
    while (i < argc && strcmp(argv[i], "--") != 0) ++i;
    if (i < argc) argv[i++] = NULL;  // the separator becomes the terminator
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Start-up.

static double timeOneStart(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const double start = nowUs();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ) != 0) fail(argv[0]);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const double elapsed = nowUs() - start;
  posix_spawn_file_actions_destroy(&actions);
  return elapsed;
}

// Peak resident memory of one run, in KiB, and the page faults it took (the pages it touched,
// each bringing in its neighbours where they are in the page cache). The child is a fork of this
// small static driver; its own high-water mark is reset before the exec so that only the
// program's pages count, and the few faults of the fork before the exec are the same for every
// program.
typedef struct {
  long kib;
  long faults;
} MemoryUse;

static MemoryUse memoryOfOneRun(char** argv) {
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    const int refs = open("/proc/self/clear_refs", O_WRONLY);
    if (refs >= 0) {
      ssize_t ignored = write(refs, "5", 1);  // 5: reset the peak resident size
      (void)ignored;
      close(refs);
    }
    execvp(argv[0], argv);
    _exit(127);
  }
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return (MemoryUse){usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt};
}

static int runStartup(int argc, char** argv) {
  if (argc < 4) return 1;
  const int rounds = atoi(argv[2]);
  Command commands[MAX_COMMANDS];
  const int count = parseCommands(argc, argv, 3, 1, commands);
  double* samples[MAX_COMMANDS];
  for (int c = 0; c < count; ++c) {
    samples[c] = newSamples(rounds);
    timeOneStart(commands[c].argv);  // warm the page cache
  }
  for (int r = 0; r < rounds; ++r) {
    // Rotate the order every round so that no program always runs right after another.
    for (int k = 0; k < count; ++k) {
      const int c = (k + r) % count;
      samples[c][r] = timeOneStart(commands[c].argv);
    }
  }
  double medians[MAX_COMMANDS];
  for (int c = 0; c < count; ++c) medians[c] = quantile(samples[c], rounds, 0.5);
  for (int c = 0; c < count; ++c) {
    // Peak memory: the least of the runs, as a run can only be disturbed upwards. Pages touched: the
    // median, as their count moves both ways from run to run with where the stack and the heap
    // happen to start (by two or three pages, whatever the load).
    enum { MEMORY_RUNS = 21 };
    double faults[MEMORY_RUNS];
    long leastKib = 0;
    for (int m = 0; m < MEMORY_RUNS; ++m) {
      const MemoryUse use = memoryOfOneRun(commands[c].argv);
      if (m == 0 || use.kib < leastKib) leastKib = use.kib;
      faults[m] = (double)use.faults;
    }
    printf("startup\t%s\t%.1f\t%.2f\t%.1f\t%ld\t%.0f\n", commands[c].name, medians[c], medians[c] / medians[0],
           quantile(samples[c], rounds, 0.9), leastKib, quantile(faults, MEMORY_RUNS, 0.5));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Piped throughput.

typedef struct {
  char* data;
  size_t size;
} File;

static File readWholeFile(const char* path) {
  File file = {NULL, 0};
  const int fd = open(path, O_RDONLY);
  if (fd < 0) fail(path);
  struct stat info;
  fstat(fd, &info);
  file.size = (size_t)info.st_size;
  file.data = malloc(file.size ? file.size : 1);
  if (!file.data) fail("malloc");
  size_t done = 0;
  while (done < file.size) {
    const ssize_t count = read(fd, file.data + done, file.size - done);
    if (count <= 0) fail(path);
    done += (size_t)count;
  }
  close(fd);
  return file;
}

typedef struct {
  double wall;  // from the start to the exit, all output read
  double cpu;   // the process's user + system time
} RunTime;

static double microseconds(struct timeval t) { return (double)t.tv_sec * 1e6 + (double)t.tv_usec; }

// Runs argv with `input` written into its standard input and its standard output drained, both
// through pipes.
static RunTime timeOnePipedRun(char** argv, const File* input, size_t* outputBytes) {
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) fail("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  const double start = nowUs();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ) != 0) fail(argv[0]);
  close(toChild[0]);
  close(fromChild[1]);
  fcntl(toChild[1], F_SETFL, O_NONBLOCK);
  static char drain[64 * 1024];
  size_t written = 0;
  *outputBytes = 0;
  struct pollfd ends[2] = {{fromChild[0], POLLIN, 0}, {toChild[1], POLLOUT, 0}};
  if (input->size == 0) {
    close(toChild[1]);
    ends[1].fd = -1;
  }
  while (ends[0].fd >= 0) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (ends[1].fd >= 0 && (ends[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t count = write(toChild[1], input->data + written, input->size - written);
      if (count > 0) written += (size_t)count;
      if (count < 0 && errno != EAGAIN) written = input->size;  // the child stopped reading
      if (written == input->size) {
        close(toChild[1]);
        ends[1].fd = -1;
      }
    }
    if (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t count = read(fromChild[0], drain, sizeof drain);
      if (count > 0) {
        *outputBytes += (size_t)count;
      } else if (count == 0 || errno != EINTR) {
        close(fromChild[0]);
        ends[0].fd = -1;
      }
    }
  }
  if (ends[1].fd >= 0) close(toChild[1]);
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const RunTime time = {nowUs() - start, microseconds(usage.ru_utime) + microseconds(usage.ru_stime)};
  posix_spawn_file_actions_destroy(&actions);
  return time;
}

static int runPiped(int argc, char** argv) {
  if (argc < 8) return 1;
  const int rounds = atoi(argv[2]);
  const double n = atof(argv[3]);
  Command commands[MAX_COMMANDS];
  const int count = parseCommands(argc, argv, 4, 3, commands);
  File inputs[MAX_COMMANDS][2];
  // The fastest run of each size: on a shared machine the slower ones measure the other load, and
  // the fastest run's CPU time is steady to a few per cent where wall times swing by 2x.
  RunTime fastest[MAX_COMMANDS][2];
  size_t bytes[MAX_COMMANDS][2];
  for (int c = 0; c < count; ++c) {
    inputs[c][0] = readWholeFile(commands[c].inputN);
    inputs[c][1] = readWholeFile(commands[c].input2N);
    for (int size = 0; size < 2; ++size) fastest[c][size] = (RunTime){1e300, 1e300};
    timeOnePipedRun(commands[c].argv, &inputs[c][0], &bytes[c][0]);  // warm-up
  }
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < count; ++k) {
      const int c = (k + r) % count;
      // The short and the long run side by side, in alternating order: a load that comes or goes
      // between them hits both orders equally often.
      for (int i = 0; i < 2; ++i) {
        const int size = (r + i) % 2;
        const RunTime time = timeOnePipedRun(commands[c].argv, &inputs[c][size], &bytes[c][size]);
        if (time.cpu < fastest[c][size].cpu) fastest[c][size].cpu = time.cpu;
        if (time.wall < fastest[c][size].wall) fastest[c][size].wall = time.wall;
      }
    }
  }
  double cpu[MAX_COMMANDS], wall[MAX_COMMANDS];
  for (int c = 0; c < count; ++c) {
    cpu[c] = (fastest[c][1].cpu - fastest[c][0].cpu) / n;
    wall[c] = (fastest[c][1].wall - fastest[c][0].wall) / n;
  }
  for (int c = 0; c < count; ++c) {
    printf("piped\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%.0f\n", commands[c].name, cpu[c], cpu[c] / cpu[0], wall[c],
           wall[c] / wall[0], (double)(bytes[c][1] - bytes[c][0]) / n);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Scripts: the same calculations for the calculator and for bc.

typedef struct {
  char key;
  int operands;
  const char* bcFormat;  // printf format of the bc line, from the operands as text
} Operation;

// The ten operations in menu order. bc -l has no single-precision arithmetic; these are the nearest
// it has: the same operation, in its own decimal arithmetic at scale 20.
static const Operation OPERATIONS[] = {
    {'1', 2, "%s+%s\n"},      {'2', 2, "%s-%s\n"},   {'3', 2, "%s*%s\n"},    {'4', 2, "%s/%s\n"},
    {'5', 2, "mod(%s,%s)\n"}, {'6', 1, "abs(%s)\n"}, {'7', 1, "sqrt(%s)\n"}, {'8', 1, "ceil(%s)\n"},
    {'9', 1, "floor(%s)\n"},  {'0', 2, "%s^%s\n"},
};
enum { OPERATION_COUNT = 10, HELP_EVERY = 16 };

static const char BC_FUNCTIONS[] =
    "define trunc(x) { auto s; s = scale; scale = 0; x /= 1; scale = s; return (x); }\n"
    "define mod(a, b) { auto s; s = scale; scale = 0; a /= 1; b /= 1; a %= b; scale = s; return (a); }\n"
    "define abs(x) { if (x < 0) return (-x); return (x); }\n"
    "define floor(x) { auto t; t = trunc(x); if (t > x) t -= 1; return (t); }\n"
    "define ceil(x) { auto t; t = trunc(x); if (t < x) t += 1; return (t); }\n";

static unsigned nextRandom(unsigned* state) {
  *state = *state * 1103515245u + 12345u;
  return (*state >> 8) & 0xFFFFu;
}

// Operand pairs that every operation takes without a fault in bc: nonzero divisors, square roots
// of positive numbers, whole exponents.
static void makeOperands(const Operation* operation, unsigned* state, char* first, char* second) {
  const unsigned a = nextRandom(state), b = nextRandom(state);
  const int negative = (a & 3u) == 0;
  switch (operation->key) {
    case '7':
      sprintf(first, "%u.%02u", a % 5000, b % 100);
      break;
    case '0':
      sprintf(first, "%u.%u", 1 + a % 9, b % 10);
      sprintf(second, "%u", b % 8);
      return;
    default:
      sprintf(first, "%s%u.%02u", negative ? "-" : "", a % 5000, b % 100);
      break;
  }
  sprintf(second, "%u.%u", 1 + b % 97, a % 10);
}

// DIR/<prefix><program>-N.txt, open for writing.
static FILE* createScript(const char* directory, const char* prefix, const char* program, int cycles) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s%s-%d.txt", directory, prefix, program, cycles);
  FILE* script = fopen(path, "w");
  if (!script) fail(path);
  return script;
}

// The simple workload: bc's best case, + - * / on whole numbers, each line one expression.
static void writeSimpleScripts(int cycles, const char* directory) {
  FILE* calculator = createScript(directory, "simple-", "calculator", cycles);
  FILE* bc = createScript(directory, "simple-", "bc", cycles);
  fputs("Ann\ns\n", calculator);
  fputs("scale=6\n", bc);
  unsigned state = 2026;
  for (int k = 0; k < cycles; ++k) {
    const unsigned first = nextRandom(&state) % 10000, second = 1 + nextRandom(&state) % 999;
    fprintf(calculator, "%c\n%u\n%u\n%c\n", "1234"[k % 4], first, second, k + 1 < cycles ? 'y' : 'n');
    fprintf(bc, "%u%c%u\n", first, "+-*/"[k % 4], second);
  }
  fputs("quit\n", bc);
  fclose(calculator);
  fclose(bc);
}

static void writeScripts(int cycles, const char* directory) {
  FILE* calculator = createScript(directory, "", "calculator", cycles);
  FILE* bc = createScript(directory, "", "bc", cycles);
  fputs("Ann\ns\n", calculator);
  fputs(BC_FUNCTIONS, bc);
  unsigned state = 2026;
  for (int k = 0; k < cycles; ++k) {
    const Operation* operation = &OPERATIONS[k % OPERATION_COUNT];
    if (k % HELP_EVERY == HELP_EVERY - 1) {
      // One visit to the definitions: two topics, then back to the operations menu.
      fprintf(calculator, "h\n%c\nc\n%c\ng\n", OPERATIONS[(k / HELP_EVERY) % OPERATION_COUNT].key,
              OPERATIONS[(k / HELP_EVERY + 3) % OPERATION_COUNT].key);
    }
    char first[32], second[32];
    makeOperands(operation, &state, first, second);
    if (operation->operands == 2) {
      fprintf(calculator, "%c\n%s\n%s\n%c\n", operation->key, first, second, k + 1 < cycles ? 'y' : 'n');
      fprintf(bc, operation->bcFormat, first, second);
    } else {
      fprintf(calculator, "%c\n%s\n%c\n", operation->key, first, k + 1 < cycles ? 'y' : 'n');
      fprintf(bc, operation->bcFormat, first);
    }
  }
  fputs("quit\n", bc);
  fclose(calculator);
  fclose(bc);
}

// ---------------------------------------------------------------------------------------------
// Conversations in a pseudo-terminal.

typedef struct {
  int master;
  pid_t pid;
  char seen[256 * 1024];
  size_t length;
} Terminal;

static void startInTerminalOfSize(Terminal* terminal, char** argv, struct winsize size) {
  terminal->length = 0;
  terminal->pid = forkpty(&terminal->master, NULL, NULL, &size);
  if (terminal->pid < 0) fail("forkpty");
  if (terminal->pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
}

static void startInTerminal(Terminal* terminal, char** argv) {
  startInTerminalOfSize(terminal, argv, (struct winsize){50, 120, 0, 0});
}

// Long enough for the intro's 4.8 s of holds; a question that never comes (its text changed, say)
// ends the bench instead of hanging it.
enum { EXPECT_TIMEOUT_MS = 20000 };

// Reads until `text` has arrived whole (anywhere after the last call's match); the output up to
// and including it is consumed. Gives 0 when the program ended first.
static int expectText(Terminal* terminal, const char* text) {
  const size_t textLength = strlen(text);
  for (;;) {
    const char* found = memmem(terminal->seen, terminal->length, text, textLength);
    if (found) {
      const size_t used = (size_t)(found - terminal->seen) + textLength;
      memmove(terminal->seen, terminal->seen + used, terminal->length - used);
      terminal->length -= used;
      return 1;
    }
    if (terminal->length == sizeof terminal->seen) {
      // Keep the tail that might hold the start of the text.
      const size_t keep = textLength;
      memmove(terminal->seen, terminal->seen + terminal->length - keep, keep);
      terminal->length = keep;
    }
    struct pollfd output = {terminal->master, POLLIN, 0};
    const int ready = poll(&output, 1, EXPECT_TIMEOUT_MS);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      fprintf(stderr, "driver: no \"%s\" within %d s\n", text, EXPECT_TIMEOUT_MS / 1000);
      kill(terminal->pid, SIGKILL);
      exit(2);
    }
    const ssize_t count =
        read(terminal->master, terminal->seen + terminal->length, sizeof terminal->seen - terminal->length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return 0;
    terminal->length += (size_t)count;
  }
}

static void send(Terminal* terminal, const char* text) {
  const size_t length = strlen(text);
  if (write(terminal->master, text, length) != (ssize_t)length) fail("write to terminal");
}

static void stopTerminal(Terminal* terminal) {
  send(terminal, "\x04");  // Ctrl-D: the end of the input
  char sink[4096];
  struct pollfd end = {terminal->master, POLLIN, 0};
  while (poll(&end, 1, 2000) > 0 && read(terminal->master, sink, sizeof sink) > 0) {
  }
  kill(terminal->pid, SIGTERM);
  waitpid(terminal->pid, NULL, 0);
  close(terminal->master);
}

static const char NAME_QUESTION[] = "please enter your name: ";
static const char INTRO_QUESTION[] = "Enter a choice from above: ";
static const char OPERATION_QUESTION[] = "Please enter an option or operation from above: ";
static const char FIRST_NUMBER_QUESTION[] = "Please enter a number, then press enter: ";
static const char SECOND_NUMBER_QUESTION[] = "Thanks, Ann, Please enter a second number, then press enter: ";
static const char ANOTHER_QUESTION[] = "Enter an option from above: ";
static const char HELP_TOPIC_QUESTION[] = "which you would like to know about from above: ";
static const char HELP_CONTINUATION_QUESTION[] = "Please enter option from above: ";
static const char KEY_PROMPT[] = "Press any key to continue . . . ";
static const char WELCOME[] = "Hello, and welcome to the calculator";
static const char ECHO_PROMPT[] = "Please enter a number, then press enter: ";

typedef struct {
  const char* answer;
  const char* question;
} Step;

// One calculator cycle's steps: each answer and the question it leads to.
static int cycleSteps(int cycle, Step* steps) {
  static char keys[8][4];
  int count = 0;
  if (cycle % HELP_EVERY == HELP_EVERY - 1) {
    steps[count++] = (Step){"h\n", HELP_TOPIC_QUESTION};
    steps[count++] = (Step){"3\n", HELP_CONTINUATION_QUESTION};
    steps[count++] = (Step){"g\n", OPERATION_QUESTION};
  }
  const Operation* operation = &OPERATIONS[cycle % OPERATION_COUNT];
  snprintf(keys[0], sizeof keys[0], "%c\n", operation->key);
  steps[count++] = (Step){keys[0], FIRST_NUMBER_QUESTION};
  if (operation->operands == 2) {
    steps[count++] = (Step){"7.5\n", SECOND_NUMBER_QUESTION};
    steps[count++] = (Step){"2\n", ANOTHER_QUESTION};
  } else {
    steps[count++] = (Step){"7.5\n", ANOTHER_QUESTION};
  }
  steps[count++] = (Step){"y\n", OPERATION_QUESTION};
  return count;
}

// From the name question to the first operations question: the name, no intro, and the welcome's
// one-second wait.
static void skipToOperationsMenu(Terminal* calculator) {
  send(calculator, "Ann\n");
  expectText(calculator, INTRO_QUESTION);
  send(calculator, "s\n");
  if (!expectText(calculator, OPERATION_QUESTION)) stopMeasuring("no operations question");
}

static double timedStep(Terminal* terminal, const char* answer, const char* question) {
  const double start = nowUs();
  send(terminal, answer);
  if (!expectText(terminal, question)) {
    fprintf(stderr, "driver: the program ended before \"%s\"\n", question);
    exit(2);
  }
  return nowUs() - start;
}

static int runEnter(int argc, char** argv) {
  if (argc < 5) return 1;
  const int wanted = atoi(argv[2]);
  char* calculatorArgv[] = {argv[3], NULL};
  char* echoArgv[] = {argv[4], NULL};
  static Terminal calculator, echo;
  startInTerminal(&calculator, calculatorArgv);
  startInTerminal(&echo, echoArgv);
  if (!expectText(&calculator, NAME_QUESTION) || !expectText(&echo, ECHO_PROMPT)) {
    fprintf(stderr, "driver: no first question\n");
    return 2;
  }
  skipToOperationsMenu(&calculator);
  double* calculatorTimes = newSamples(wanted);
  double* echoTimes = newSamples(wanted);
  int taken = 0;
  for (int cycle = 0; taken < wanted; ++cycle) {
    Step steps[8];
    const int count = cycleSteps(cycle, steps);
    for (int s = 0; s < count; ++s) {
      const double calculatorTime = timedStep(&calculator, steps[s].answer, steps[s].question);
      const double echoTime = timedStep(&echo, "7.5\n", ECHO_PROMPT);
      if (taken < wanted) {
        calculatorTimes[taken] = calculatorTime;
        echoTimes[taken] = echoTime;
        ++taken;
      }
    }
  }
  stopTerminal(&calculator);
  stopTerminal(&echo);
  const double echoMedian = quantile(echoTimes, taken, 0.5);
  const double calculatorMedian = quantile(calculatorTimes, taken, 0.5);
  printf("enter\tcalculator\t%.1f\t%.2f\t%.1f\n", calculatorMedian, calculatorMedian / echoMedian,
         quantile(calculatorTimes, taken, 0.99));
  printf("enter\techo\t%.1f\t%.2f\t%.1f\n", echoMedian, 1.0, quantile(echoTimes, taken, 0.99));
  return 0;
}

// The intro: from the key press to the welcome and to the first question after it. The calculator
// is led to its key wait through its first two questions; the limit program waits at once.
static void introConversation(char** argv, int isCalculator, double* toWelcome, double* toQuestion) {
  static Terminal terminal;
  startInTerminal(&terminal, argv);
  if (isCalculator) {
    if (!expectText(&terminal, NAME_QUESTION)) stopMeasuring("no name question");
    send(&terminal, "Ann\n");
    expectText(&terminal, INTRO_QUESTION);
    send(&terminal, "i\n");
  }
  if (!expectText(&terminal, KEY_PROMPT)) {
    fprintf(stderr, "driver: no key wait before the intro\n");
    exit(2);
  }
  const double start = nowUs();
  send(&terminal, "x");
  expectText(&terminal, WELCOME);
  *toWelcome = nowUs() - start;
  expectText(&terminal, OPERATION_QUESTION);
  *toQuestion = nowUs() - start;
  stopTerminal(&terminal);
}

static int runIntro(int argc, char** argv) {
  if (argc < 5) return 1;
  const int runs = atoi(argv[2]);
  char* calculatorArgv[] = {argv[3], NULL};
  char* limitArgv[] = {argv[4], NULL};
  double* calculatorWelcome = newSamples(runs);
  double* calculatorQuestion = newSamples(runs);
  double* limitWelcome = newSamples(runs);
  double* limitQuestion = newSamples(runs);
  for (int r = 0; r < runs; ++r) {
    introConversation(calculatorArgv, 1, &calculatorWelcome[r], &calculatorQuestion[r]);
    introConversation(limitArgv, 0, &limitWelcome[r], &limitQuestion[r]);
  }
  printf("intro\tcalculator\t%.1f\t%.1f\n", quantile(calculatorWelcome, runs, 0.5),
         quantile(calculatorQuestion, runs, 0.5));
  printf("intro\tlimit\t%.1f\t%.1f\n", quantile(limitWelcome, runs, 0.5), quantile(limitQuestion, runs, 0.5));
  return 0;
}

static int runIntroOnce(int argc, char** argv) {
  if (argc < 3) return 1;
  double toWelcome, toQuestion;
  introConversation(&argv[2], 1, &toWelcome, &toQuestion);
  return 0;
}

// The same cycles as `enter`, untimed, for counting system calls per question under strace.
static int runEnterOnce(int argc, char** argv) {
  if (argc < 4) return 1;
  const int cycles = atoi(argv[2]);
  static Terminal calculator;
  startInTerminal(&calculator, &argv[3]);
  if (!expectText(&calculator, NAME_QUESTION)) stopMeasuring("no name question");
  skipToOperationsMenu(&calculator);
  int questions = 0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    Step steps[8];
    const int count = cycleSteps(cycle, steps);
    for (int s = 0; s < count; ++s, ++questions) timedStep(&calculator, steps[s].answer, steps[s].question);
  }
  stopTerminal(&calculator);
  printf("%d\n", questions);
  return 0;
}

// Writes the whole text to the terminal while reading what the program writes meanwhile (a program
// echoing a paste would otherwise wait for its output to be read, and the paste for the program);
// then reads on until `after` has arrived.
static int pasteAndExpect(Terminal* terminal, const char* text, size_t length, const char* after) {
  size_t written = 0;
  while (written < length) {
    struct pollfd both = {terminal->master, POLLIN | POLLOUT, 0};
    if (poll(&both, 1, EXPECT_TIMEOUT_MS) <= 0) return 0;
    if (both.revents & POLLIN) {
      char sink[65536];
      if (read(terminal->master, sink, sizeof sink) <= 0) return 0;
    }
    if (both.revents & POLLOUT) {
      const ssize_t count = write(terminal->master, text + written, length - written);
      if (count < 0 && errno != EINTR && errno != EAGAIN) return 0;
      if (count > 0) written += (size_t)count;
    }
  }
  terminal->length = 0;
  return expectText(terminal, after);
}

static double timedPaste(char** argv, const char* question, const char* paste, size_t length, const char* after) {
  static Terminal terminal;
  startInTerminalOfSize(&terminal, argv, (struct winsize){24, 80, 0, 0});
  if (!expectText(&terminal, question)) stopMeasuring("no question before the paste");
  fcntl(terminal.master, F_SETFL, fcntl(terminal.master, F_GETFL) | O_NONBLOCK);
  const double start = nowUs();
  if (!pasteAndExpect(&terminal, paste, length, after)) stopMeasuring("the paste was not read");
  const double time = nowUs() - start;
  fcntl(terminal.master, F_SETFL, fcntl(terminal.master, F_GETFL) & ~O_NONBLOCK);
  stopTerminal(&terminal);
  return time;
}

static int runPaste(int argc, char** argv) {
  if (argc < 6) return 1;
  const size_t bytes = (size_t)atol(argv[2]);
  const int runs = atoi(argv[3]);
  // Words of a few letters, as pasted text is, and the Enter that ends the line.
  char* paste = malloc(bytes + 1);
  if (!paste) fail("malloc");
  for (size_t i = 0; i < bytes; ++i) paste[i] = i % 7 == 6 ? ' ' : (char)('a' + i % 23);
  paste[bytes] = '\r';
  char* calculatorArgv[] = {argv[4], NULL};
  // Python reads a line through GNU readline once the module is imported, as its own prompt does.
  char* pythonArgv[] = {argv[5], "-c", "import readline; input('? '); print('read')", NULL};
  double* calculatorTimes = newSamples(runs);
  double* pythonTimes = newSamples(runs);
  for (int run = 0; run < runs; ++run) {
    // The editor is ready once it has asked the terminal its questions.
    calculatorTimes[run] = timedPaste(calculatorArgv, "\x1b[c", paste, bytes + 1, "Make you screen full screen");
    pythonTimes[run] = timedPaste(pythonArgv, "? ", paste, bytes + 1, "read");
  }
  const double calculatorMedian = quantile(calculatorTimes, runs, 0.5);
  const double pythonMedian = quantile(pythonTimes, runs, 0.5);
  printf("paste\tcalculator\t%.1f\t%.3f\n", calculatorMedian, calculatorMedian / pythonMedian);
  printf("paste\tpython\t%.1f\t%.3f\n", pythonMedian, 1.0);
  free(paste);
  return 0;
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc >= 2) {
    if (strcmp(argv[1], "scripts") == 0 && argc == 4) {
      writeScripts(atoi(argv[2]), argv[3]);
      writeSimpleScripts(atoi(argv[2]), argv[3]);
      return 0;
    }
    if (strcmp(argv[1], "startup") == 0) return runStartup(argc, argv);
    if (strcmp(argv[1], "piped") == 0) return runPiped(argc, argv);
    if (strcmp(argv[1], "enter") == 0) return runEnter(argc, argv);
    if (strcmp(argv[1], "enter-once") == 0) return runEnterOnce(argc, argv);
    if (strcmp(argv[1], "intro") == 0) return runIntro(argc, argv);
    if (strcmp(argv[1], "intro-once") == 0) return runIntroOnce(argc, argv);
    if (strcmp(argv[1], "paste") == 0) return runPaste(argc, argv);
  }
  fprintf(stderr, "usage: see the comment at the top of bench/driver.c\n");
  return 1;
}
