// The debug log: the last lines of the console, kept in a small ring for the
// debug-log page. It lives for the whole run.
#pragma once

#include "common.h"

inline constexpr int DEBUGLOG_SIZE = 200;   // characters, line ends included
inline constexpr int DEBUGLOG_LINES = 20;   // lines the page lists

// One console character; a newline ends the line. When the ring is full the
// oldest whole line makes room. A line cannot outgrow the ring: what does
// not fit (past DEBUGLOG_SIZE - 1 characters) is dropped up to its newline.
void DEBUGLOG_Putc(char c);
// A string and its line end.
void DEBUGLOG_AddStr(const char *str);
// Lines kept, the unfinished newest one included; at most DEBUGLOG_LINES.
int DEBUGLOG_LineCount();
// Line `i`, 0 the newest, into buf (always terminated); "" past the last.
const char *DEBUGLOG_Line(int i, char *buf, int len);
// Empty, as at power-on.
void DEBUGLOG_Reset();
