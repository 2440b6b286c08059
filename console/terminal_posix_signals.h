#pragma once
// What the POSIX terminal's signal handlers must know, kept where they can read it safely: the
// colour the terminal shows, and whether standard input is in single-key mode. The device tells
// this file of every change; the handlers leave the terminal as it was found however a signal ends
// the program, and give it back to the shell and take it again around Ctrl-Z and `fg`.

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

// Switches standard input from `lineMode` to `keyMode`, and later back, such that no handler ever
// sees one without the other: each switch and its record happen with the handled signals held off.
void enterKeyMode(const termios& lineMode, const termios& keyMode);
void leaveKeyMode();

}  // namespace console::posix_signals
