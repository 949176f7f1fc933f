// Helpers shared by the whole firmware.
#pragma once

#include <cstddef>

#include "common.h"

inline constexpr u32 RAND_SEED_START = 0xB2C54A2F;
extern u32 rand_seed;
extern char tempstring[400];

// CRC-32 as in zlib (reflected 0xEDB88320, start and final inversion).
u32 Crc(const void *buffer, u32 size);
std::size_t strlcpy(char *dst, const char *src, std::size_t bufsize);
void tempstring_cpy(const char *src);
// The shared seed and text buffer as at power-on.
void UTIL_Reset();
// Decimal with optional sign and nothing after the digits; else 0.
int exact_atoi(const char *str);
// Equal but for the case of ASCII letters (whatever the host's locale).
bool same_text_nocase(const char *a, const char *b);
// `s` begins with `prefix`, ASCII case ignored.
bool starts_with_nocase(const char *s, const char *prefix);
constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
u32 rand32_r(u32 *seed, u8 update);
u32 rand32();
void update_lfsr(uint32_t *lfsr, uint8_t b);
// Decodes one character; null for a byte that cannot lead a sequence. A
// sequence cut short gives U+FFFD and the address of the byte that cut it.
const char *utf8_to_u32(const char *str, u32 *ch);
// A byte inside a UTF-8 sequence (10xxxxxx), never the first of a character.
constexpr bool utf8_is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
int fexists(const char *file);
// A name of one file inside a known directory: not empty, no directory part
// and no "..", so that a name taken from a file cannot reach other files.
bool is_plain_file_name(const char *name);
void Delay(u32 count);
[[noreturn]] void USB_Connect();
