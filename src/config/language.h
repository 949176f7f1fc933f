// Translation of every user-visible text through a language file.
#pragma once

#include "common.h"

const char *_tr(const char *str);
void CONFIG_ReadLang(u8 idx);
// 0 suspends translation, non-zero ends the suspension. Suspensions nest:
// translation is back only when each one has ended.
void CONFIG_EnableLanguage(int state);
u16 fnv_16_str(const char *str);
unsigned fix_crlf(char *str);

// The idx-th language file (from 1), in the order that numbers them for
// `language`: copies its name (without "language/") into `name` and returns
// 1, or returns 0 when there is no such file.
int CONFIG_LanguageFile(u8 idx, char *name, int len);
// How many language files there are (0 without the directory).
int CONFIG_LanguageCount();
// The display name of language idx: "English" for 0, else the first line of
// its file. Returns 0 (and an empty name) when the file has none or cannot
// be read.
int CONFIG_LanguageName(u8 idx, char *name, int len);
// Loads the language file at `path` as CONFIG_ReadLang loads a numbered
// one, printing the same messages, but leaves `language` of Transmitter
// alone (zuvo10 --check). 0 when the file cannot be opened.
int CONFIG_ReadLangFile(const char *path);
// Back to English with no suspension pending (between tests).
void CONFIG_ResetLanguage();
