// Scripts for headless runs: one command a line, run against the virtual
// clock. Lines before the first that lets time pass set the controls the
// transmitter is switched on with.
#pragma once

#include "target/common/platform_only.h"

#include <cstdio>

// Takes `in` (closed at the end); `name` is used in error messages. Installs
// the script as the headless driver and runs its power-on lines.
void SCRIPT_Start(FILE *in, const char *name);
// Runs one command line now, as if it came from the script (tests). A bad
// line ends the program as in a script.
void SCRIPT_RunLine(const char *line);
