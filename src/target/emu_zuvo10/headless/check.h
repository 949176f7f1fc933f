// zuvo10 --check FILE...: reads model, template and layout files with the
// firmware's own readers, as loading them would, and reports every
// diagnostic as "FILE:LINE: message" on standard output.
#pragma once

// A file in a directory named "layout" is read as a layout, one in
// "template" as a template, any other as a model. Voice clip numbers are
// checked against filesystem/zuvo10/media/voice.ini (else media/voice.ini)
// of the current directory. Returns the exit status: 0 when every line of
// every file was accepted, 1 otherwise (also for a file that cannot be
// read).
int CHECK_Files(int count, const char *const *files);
