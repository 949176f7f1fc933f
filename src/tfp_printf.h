// The firmware's own formatter: d, u, x, X, c, s and %, with "0" padding and
// a width. No precision, no left alignment, no floating point.
#pragma once

#include <cstdarg>
#include <cstdio>

using putcf = void (*)(void *, char);

// buffer_len: a character is written only while the count written plus one
// stays below it; TFP_UNLIMITED writes everything.
inline constexpr int TFP_UNLIMITED = -1;

void tfp_format(void *putp, putcf putf, int buffer_len, const char *fmt, va_list va);
void tfp_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void tfp_sprintf(char *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void tfp_snprintf(char *s, int len, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void tfp_fprintf(FILE *fh, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// One conversion as the formatter reads it: what follows a "%".
struct TfpSpec {
    char conv;       // the conversion character; 0 when the format ended
    bool zero_pad;
    bool is_long;    // "l": the argument is a long, printed as 32 bits
    int width;
};
inline constexpr int TFP_MAX_WIDTH = 999;

// Reads the conversion starting just after a "%"; returns where the format
// goes on (never past its terminator).
const char *tfp_parse_spec(const char *fmt, TfpSpec *item);
