// zuvo10 --check FILE...: reads every kind of file the transmitter reads,
// with the firmware's own readers, as loading them would, and reports
// every diagnostic as "FILE:LINE: message" (or "FILE: message" for what
// belongs to no line) on standard output.
#pragma once

#include "target/common/platform_only.h"

// The kind of a file, as the transmitter keeps them: one in a directory
// named "layout" is read as a layout, in "template" as a template, in
// "models" as a model; one in "language" whose name begins with "lang" as
// a language file; else "tx.ini" as the transmitter settings,
// "hardware.ini" as the hardware options, "voice.ini" as the voice map, and
// any other as a model. Each file is read over the transmitter's defaults
// with the radio modules of filesystem/zuvo10/hardware.ini (else
// hardware.ini) of the current directory, and voice clip numbers of models
// are checked against filesystem/zuvo10/media/voice.ini (else
// media/voice.ini), as the transmitter would. Returns the exit status:
// 0 when every line of every file was accepted and nothing was reported, 1
// otherwise (also for a file that cannot be read).
int CHECK_Files(int count, const char *const *files);
