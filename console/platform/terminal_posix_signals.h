#pragma once
// What the POSIX terminal's signal handlers must know, kept where they can read it safely: the
// colour the terminal shows, whether standard input is in the program's own keyboard mode, and what
// a signal key's echo needs. The terminal tells this file of every change; the handlers leave the
// terminal as it was found however a signal ends the program, and give it back to the shell and
// take it again around Ctrl-Z and `fg`.

#include <termios.h>

#include <string_view>

namespace console::posix_signals {

// Takes over every signal whose default action ends the program (Ctrl-C, SIGTERM, a hang-up, an
// abort, a crash ...; the table in the .cpp), and Ctrl-Z; only those still at their default action,
// so that one the caller ignores stays ignored. `writesColours`: whether the handlers may write
// their colour resets and colours to standard output, which must then be a terminal that takes
// them and shows colours. Without, they write nothing, and still put the terminal's mode back.
void install(bool writesColours);

// The colour sequence the terminal shows from now on, written again after a resume; empty for the
// terminal's own colours.
void rememberColour(std::string_view sgr);

// Switches standard input from `lineMode` (the terminal's mode as found) to `keyMode` (the program's
// own: keys one by one, unechoed), and later back, such that no handler ever sees one without the
// other: each switch and its record happen with the handled signals held off.
void enterKeyMode(const termios& lineMode, const termios& keyMode);
void leaveKeyMode();

// While the line editor has the keyboard, the terminal echoes nothing, so a signal key's echo (^C,
// ^\, ^Z, as the terminal's own echo shows them) is written by the handler, after `toLineEnd`: the
// bytes that take the cursor to the end of the line being typed. Off at a key wait, whose key the
// terminal never echoed either.
void echoSignalKeys(bool on);
void rememberLineEnd(std::string_view toLineEnd);

// Whether the terminal brackets pastes (mode 2004, while the line editor reads a line): a stop, or an
// end by a signal, turns it off for the shell, and a resume on again. Told before the mode is turned
// on and after it is turned off, so that no handler leaves it on.
void rememberPastesBracketed(bool on);

// From now on, a resize of the window (SIGWINCH) and a resume after Ctrl-Z each write a byte to
// `wakeUpDescriptor` (a pipe's end that does not block) and raise their flag, so that a wait on the
// keyboard can wake for them. `wasResized` and `wasResumed` take the flags down.
void wakeOnResizeAndResume(int wakeUpDescriptor);
bool wasResized();
bool wasResumed();

}  // namespace console::posix_signals
