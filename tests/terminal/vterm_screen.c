// libvterm, the terminal library of neovim's :terminal, as a terminal of the tests. It is fed the
// program's output and answers the program's questions as libvterm answers them;
// tests/terminal/harness_session.py drives it over its standard input and output, one command a line:
//   w HEX          the bytes to parse; then every answer of the terminal's as "a HEX", then "w"
//   r ROWS COLUMNS the window's new size; then "r"
//   s              the screen: one line of JSON, {rows, cursor: [row, column], backgrounds}
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vterm.h>

static void put_hex(const char *bytes, size_t length) {
  for (size_t index = 0; index < length; index++) printf("%02x", (unsigned char)bytes[index]);
}

static void answer(const char *bytes, size_t length, void *user) {
  (void)user;
  fputs("a ", stdout);
  put_hex(bytes, length);
  putchar('\n');
}

static size_t from_hex(const char *hex, char *bytes) {
  size_t length = 0;
  unsigned int byte;
  while (sscanf(hex + 2 * length, "%2x", &byte) == 1) bytes[length++] = (char)byte;
  return length;
}

static void put_utf8(uint32_t code) {
  if (code < 0x80) {
    if (code == '"' || code == '\\') putchar('\\');
    if (code < 0x20) {
      printf("\\u%04x", code);
      return;
    }
    putchar((int)code);
  } else if (code < 0x800) {
    putchar((int)(0xc0 | code >> 6));
    putchar((int)(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    putchar((int)(0xe0 | code >> 12));
    putchar((int)(0x80 | (code >> 6 & 0x3f)));
    putchar((int)(0x80 | (code & 0x3f)));
  } else {
    putchar((int)(0xf0 | code >> 18));
    putchar((int)(0x80 | (code >> 12 & 0x3f)));
    putchar((int)(0x80 | (code >> 6 & 0x3f)));
    putchar((int)(0x80 | (code & 0x3f)));
  }
}

static void put_screen(VTerm *terminal, VTermScreen *screen) {
  int rows, columns;
  vterm_get_size(terminal, &rows, &columns);
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal), &cursor);
  printf("{\"cursor\":[%d,%d],\"rows\":[", cursor.row, cursor.col);
  VTermScreenCell cell;
  for (int row = 0; row < rows; row++) {
    printf(row ? ",\"" : "\"");
    // Spaces at a row's end are left out, as the other terminals' rows leave them.
    int end = columns;
    while (end > 0 && vterm_screen_get_cell(screen, (VTermPos){row, end - 1}, &cell) &&
           (cell.chars[0] == 0 || cell.chars[0] == ' '))
      end--;
    for (int column = 0; column < end; column++) {
      vterm_screen_get_cell(screen, (VTermPos){row, column}, &cell);
      if (cell.chars[0] == (uint32_t)-1) continue;  // the second half of a wide character
      if (cell.chars[0] == 0) put_utf8(' ');
      for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index]; index++) put_utf8(cell.chars[index]);
    }
    putchar('"');
  }
  printf("],\"backgrounds\":[");
  for (int row = 0; row < rows; row++) {
    printf(row ? ",[" : "[");
    VTermColor background = {0};
    for (int column = 0; column < columns; column++) {
      vterm_screen_get_cell(screen, (VTermPos){row, column}, &cell);
      // libvterm gives the second half of a wide character no colours of its own: it has its first's.
      if (cell.chars[0] == (uint32_t)-1) cell.bg = background;
      background = cell.bg;
      if (column) putchar(',');
      if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
        printf("\"default\"");
      else if (VTERM_COLOR_IS_INDEXED(&cell.bg))
        printf("\"%d\"", cell.bg.indexed.idx);
      else
        printf("\"#%02x%02x%02x\"", cell.bg.rgb.red, cell.bg.rgb.green, cell.bg.rgb.blue);
    }
    putchar(']');
  }
  printf("]}\n");
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ROWS COLUMNS\n", argv[0]);
    return 2;
  }
  VTerm *terminal = vterm_new(atoi(argv[1]), atoi(argv[2]));
  vterm_set_utf8(terminal, 1);
  vterm_output_set_callback(terminal, answer, NULL);
  VTermScreen *screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  static char line[1 << 20], bytes[1 << 19];
  while (fgets(line, sizeof line, stdin)) {
    if (line[0] == 'w') {
      vterm_input_write(terminal, bytes, from_hex(line + 2, bytes));
      puts("w");
    } else if (line[0] == 'r') {
      int rows, columns;
      if (sscanf(line + 2, "%d %d", &rows, &columns) == 2) vterm_set_size(terminal, rows, columns);
      puts("r");
    } else if (line[0] == 's') {
      put_screen(terminal, screen);
    }
    fflush(stdout);
  }
  vterm_free(terminal);
  return 0;
}
