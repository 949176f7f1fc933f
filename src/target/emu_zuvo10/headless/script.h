// Scripts for headless runs: one command a line, run against the virtual
// clock. Lines before the first that lets time pass set the controls the
// transmitter is switched on with.
#pragma once

#include "target/common/platform_only.h"

#include <cstdio>

#include "common.h"

// Takes `in` (closed at the end); `name` is used in error messages. Installs
// the script as the headless driver and runs its power-on lines.
void SCRIPT_Start(FILE *in, const char *name);
// Runs one command line now, as if it came from the script (tests). A bad
// line ends the program as in a script.
void SCRIPT_RunLine(const char *line);
// Closes the script's input and stops driving the clock: for callers that
// catch the program's end and run another script in the same process.
void SCRIPT_End();
// For scripts that are not trusted (fuzzing): from now on a script ends, as
// at its last line, once the clock reaches `end_ms` (0: no such end), and
// "lcd" writes only `lcd_file` (nullptr: where the script says).
void SCRIPT_Confine(u32 end_ms, const char *lcd_file);
