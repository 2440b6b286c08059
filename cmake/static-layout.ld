/* Where the static program keeps what no start runs: the line editor's code and data, and the
   Unicode tables of utf8proc that it reads (some 400 KB), after everything else of their kind. At
   start the kernel maps whole 64 KiB windows of the program's file around each page the start
   touches; placed among the code and data every start runs, the editor would be mapped at every
   start and shift the rest, though none of it runs until a question reads from a terminal. Added to
   GNU ld's own layout (INSERT), which stays as it is otherwise. */
SECTIONS
{
  .text.line_editor : {
    *libline_editing.a:*(.text .text.*)
    *libutf8proc.a:*(.text .text.*)
    *terminal_posix_editing.cpp.o(.text .text.*)
  }
}
INSERT AFTER .text;
SECTIONS
{
  .rodata.line_editor : {
    *libline_editing.a:*(.rodata .rodata.*)
    *libutf8proc.a:*(.rodata .rodata.*)
    *terminal_posix_editing.cpp.o(.rodata .rodata.*)
  }
}
INSERT AFTER .gcc_except_table;
