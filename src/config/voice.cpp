#include "config/voice.h"

#include <cstring>

#include "config/ini.h"
#include "config/tx.h"
#include "util.h"

VoiceMap voice_map[MAX_VOICEMAP_ENTRIES];
u16 voice_map_entries = CUSTOM_ALARM_ID;

namespace {

constexpr const char VOICE_FILE[] = "media/voice.ini";
constexpr int VALUE_SIZE = 100;  // 99 characters of a value are looked at
constexpr int NUM_SYSTEM_ENTRIES = CUSTOM_ALARM_ID;
constexpr long U16_MAX = 0xFFFF;

// The leading decimal number of `s` as atoi reads it, but without its
// overflow, and held to what a u16 field stores.
u16 decimal_u16(const char *s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v <= U16_MAX)
            v = v * 10 + (*s - '0');
    }
    if (negative)
        return 0;
    return static_cast<u16>(v > U16_MAX ? U16_MAX : v);
}

// The position a [global] key names: its text must be exactly the decimal
// text of 0...199 ("7", not "07" or "+7"). -1 otherwise.
int system_position(const char *key)
{
    const std::size_t len = std::strlen(key);
    if (len == 0 || len > 3 || (len > 1 && key[0] == '0'))
        return -1;
    int v = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (key[i] < '0' || key[i] > '9')
            return -1;
        v = v * 10 + (key[i] - '0');
    }
    return v < NUM_SYSTEM_ENTRIES ? v : -1;
}

// At most 25 bytes, never ending inside a UTF-8 sequence: a label cut in
// the middle of a character would draw as a replacement mark.
void copy_label(char (&label)[VOICE_LABEL_SIZE], const char *text)
{
    std::size_t n = std::strlen(text);
    if (n >= sizeof label) {
        n = sizeof label - 1;
        while (n > 0 && utf8_is_continuation(text[n]))
            --n;
    }
    std::memcpy(label, text, n);
    std::memset(label + n, 0, sizeof label - n);
}

VoiceMap entry_from(u16 id, const char *value)
{
    char fields[VALUE_SIZE];
    strlcpy(fields, value, sizeof fields);
    char label_field[VALUE_SIZE];
    strlcpy(label_field, fields, sizeof label_field);
    VoiceMap entry = {};
    entry.id = id;
    entry.duration = decimal_u16(voice::getfield(fields, 2));
    copy_label(entry.label, voice::getfield(label_field, 1));
    return entry;
}

}  // namespace

namespace voice {

const char *getfield(char *value, int num)
{
    if (!value || num < 1)
        return "";
    char *field = value;
    for (int i = 1; i < num; ++i) {
        // From the second split on, a line feed ends the text as well.
        char *comma = std::strpbrk(field, i == 1 ? "," : ",\n");
        if (!comma || *comma != ',')
            return "";
        field = comma + 1;
    }
    field[std::strcspn(field, num == 1 ? "," : ",\n")] = '\0';
    return field;
}

int ini_handler(void *, const char *section, const char *name, const char *value)
{
    if (same_text_nocase(section, "global")) {
        const int pos = system_position(name);
        if (pos >= 0) {
            voice_map[pos] = entry_from(static_cast<u16>(pos), value);
            return 1;
        }
    } else if (same_text_nocase(section, "custom")) {
        // Lines past the last position are ignored, not errors.
        if (voice_map_entries < MAX_VOICEMAP_ENTRIES)
            voice_map[voice_map_entries++] = entry_from(decimal_u16(name), value);
        return 1;
    }
    tfp_printf("Unknown entry in voice.ini: %s\n", value);
    return 0;
}

}  // namespace voice

void CONFIG_VoiceParse()
{
    CONFIG_VoiceReset();
    if (CONFIG_IniParse(VOICE_FILE, voice::ini_handler, nullptr) != 0) {
        tfp_printf("Failed to parse voice.ini\n");
        Transmitter.audio_player = AUDIO_NONE;
    }
}

void CONFIG_VoiceReset()
{
    std::memset(voice_map, 0, sizeof voice_map);
    voice_map_entries = CUSTOM_ALARM_ID;
}
