#include "config/hardware.h"

#include <array>
#include <cstring>

#include "config/ini.h"
#include "config/tx.h"
#include "protocol/interface.h"
#include "target.h"
#include "util.h"

namespace {

constexpr const char HARDWARE_FILE[] = "hardware.ini";
constexpr const char MODULES[] = "modules";
constexpr u8 EXTRA_FORCE_MODULES = 2;

static_assert(TX_MODULE_LAST <= TX_MODULE_SLOTS);
static_assert(TX_MODULE_LAST <= 8, "module_poweramp holds one bit per module");

struct VoicePlayer {
    const char *name;
    AudioPlayers player;
};
constexpr std::array VOICE_PLAYERS{
    VoicePlayer{"audiofx", AUDIO_AUDIOFX},
    VoicePlayer{"dfplayer", AUDIO_DF_PLAYER},
};


enum class Read : u8 { Ok, NotANumber, TooLarge };

constexpr int hex_digit(char c)
{
    c = ascii_lower(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// `s` read as hexadecimal the way a C reader of these files reads it: an
// optional 0x, then digits up to the first character that is not one. No
// digit at all, or more than `max`, reads as nothing and leaves `value`.
Read parse_hex(const char *s, u32 max, u32 *value)
{
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_digit(s[2]) >= 0)
        s += 2;
    if (hex_digit(*s) < 0)
        return Read::NotANumber;
    u32 v = 0;
    for (int digit; (digit = hex_digit(*s)) >= 0; ++s) {
        if (v > (max >> 4) || (v << 4 | static_cast<u32>(digit)) > max)
            return Read::TooLarge;
        v = v << 4 | static_cast<u32>(digit);
    }
    *value = v;
    return Read::Ok;
}

// A yes/no given as a decimal number, read as atoi reads it: an optional
// sign, then digits up to the first character that is not one.
Read parse_flag(const char *s, bool *on)
{
    long long v;
    if (!CONFIG_ReadDecimal(s, &v))
        return Read::NotANumber;
    *on = v != 0;
    return Read::Ok;
}

// What cannot be read is said, and the field keeps what it held.
bool said_if_unread(Read r, const char *name, const char *value, const char *what)
{
    if (r == Read::NotANumber)
        tfp_printf("%s: Not %s: %s\n", name, what, value);
    else if (r == Read::TooLarge)
        tfp_printf("%s: Too large: %s\n", name, value);
    return r == Read::Ok;
}

constexpr const char HEX_NUMBER[] = "a hexadecimal number";
constexpr const char DECIMAL_NUMBER[] = "a number";

bool set_top_key(struct Transmitter &t, const char *name, const char *value)
{
    if (same_text_nocase(name, "voice")) {
        t.audio_player = AUDIO_NONE;
        for (const VoicePlayer &p : VOICE_PLAYERS) {
            if (same_text_nocase(value, p.name))
                t.audio_player = p.player;
        }
        return true;
    }
    if (same_text_nocase(name, "txid")) {
        u32 id;
        if (!said_if_unread(parse_hex(value, 0xFFFFFFFF, &id), name, value, HEX_NUMBER))
            return false;
        t.txid = id;
        return true;
    }
    return true;  // other top-level keys belong to other hardware
}

bool set_enable(struct Transmitter &t, const char *, int module, const char *value)
{
    struct mcu_pin &pin = t.module_enable[module];
    const struct mcu_pin before = pin;
    if (MCU_SetPin(&pin, value))
        return true;
    pin = before;  // the platform may have stored a pin it then refused
    return false;
}

bool set_poweramp(struct Transmitter &t, const char *name, int module, const char *value)
{
    bool on;
    if (!said_if_unread(parse_flag(value, &on), name, value, DECIMAL_NUMBER))
        return false;
    const u8 bit = static_cast<u8>(1u << module);
    t.module_poweramp = static_cast<u8>(on ? t.module_poweramp | bit : t.module_poweramp & ~bit);
    return true;
}

bool set_config(struct Transmitter &t, const char *name, int module, const char *value)
{
    u32 v;
    if (!said_if_unread(parse_hex(value, 0xFF, &v), name, value, HEX_NUMBER))
        return false;
    t.module_config[module] = static_cast<u8>(v);
    return true;
}

// "<prefix><one character><module name>", the character normally "-".
struct ModuleKey {
    const char *prefix;
    bool (*set)(struct Transmitter &, const char *name, int module, const char *value);
};
constexpr std::array MODULE_KEYS{
    ModuleKey{"enable", set_enable},
    ModuleKey{"has_pa", set_poweramp},
    ModuleKey{"config", set_config},
};

bool set_modules_key(struct Transmitter &t, const char *name, const char *value)
{
    if (same_text_nocase(name, "force")) {
        bool on;
        if (!said_if_unread(parse_flag(value, &on), name, value, DECIMAL_NUMBER))
            return false;
        if (on)
            t.extra_hardware |= EXTRA_FORCE_MODULES;
        return true;
    }
    for (const ModuleKey &k : MODULE_KEYS) {
        const std::size_t len = std::strlen(k.prefix);
        // The separator must be there: a bare "enable" has no module name.
        if (!starts_with_nocase(name, k.prefix) || name[len] == '\0')
            continue;
        const int module = hardware::get_module_index(name + len + 1);
        return module >= 0 && k.set(t, name, module, value);
    }
    return false;
}

}  // namespace

namespace hardware {

int get_module_index(const char *str)
{
    for (int i = 0; i < TX_MODULE_LAST; ++i) {
        if (same_text_nocase(str, MODULE_NAME[i]))
            return i;
    }
    return -1;
}

int ini_handler(void *user, const char *section, const char *name, const char *value)
{
    auto &t = *static_cast<struct Transmitter *>(user);
    if (section[0] == '\0')
        return set_top_key(t, name, value) ? 1 : 0;
    if (same_text_nocase(section, MODULES))
        return set_modules_key(t, name, value) ? 1 : 0;
    return 0;
}

}  // namespace hardware

void CONFIG_LoadHardware()
{
    CONFIG_IniParse(HARDWARE_FILE, hardware::ini_handler, &Transmitter);
}
