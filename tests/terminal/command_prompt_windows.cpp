// A stand-in for the command prompt in the console tests under wine: runs the command line it is
// given in its own console, as cmd.exe would, outlives a Ctrl-C that ends the program, and then
// writes one line in whatever colours the console has at that moment. That line is what a person
// sees after the program: on Windows the console and its colours outlive the program, and the
// command prompt goes on in them. (Wine's cmd.exe ends on Ctrl-C itself, and a console that wine
// starts for a single program ends with it, resetting the terminal, so neither can show this.)
//
//   command_prompt.exe [--code-page N] PROGRAM [ARGUMENTS...]
//
// --code-page sets the console's input and output code page first, as `chcp N` does in cmd.exe
// (65001: UTF-8), for the program to meet.
//
// It ends with the program's exit status; it writes "after the program, status N" followed by a
// line end.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

// Ctrl-C and Ctrl-Break go to every process of the console; the prompt takes them as handled and
// waits for the program, as cmd.exe does while a program runs.
BOOL WINAPI outliveInterrupts(DWORD) { return TRUE; }

// The command line after its first word, quoting kept as typed.
wchar_t* afterFirstWord(wchar_t* line) {
  bool quoted = false;
  for (; *line != L'\0'; ++line) {
    if (*line == L'"') quoted = !quoted;
    if (!quoted && (*line == L' ' || *line == L'\t')) break;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// Sets the console's code pages where the command line starts with --code-page N, and gives the
// command line after it.
wchar_t* afterCodePage(wchar_t* line) {
  constexpr wchar_t OPTION[] = L"--code-page ";
  if (wcsncmp(line, OPTION, wcslen(OPTION)) != 0) return line;
  const auto codePage = static_cast<UINT>(wcstoul(line + wcslen(OPTION), nullptr, 10));
  SetConsoleCP(codePage);
  SetConsoleOutputCP(codePage);
  return afterFirstWord(afterFirstWord(line));
}

}  // namespace

int main() {
  SetConsoleCtrlHandler(outliveInterrupts, TRUE);
  wchar_t* command = afterCodePage(afterFirstWord(GetCommandLineW()));
  if (*command == L'\0') return 2;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
    return 3;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  char line[64];
  const int length = std::snprintf(line, sizeof line, "after the program, status %lu\n", status);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  return static_cast<int>(status);
}
