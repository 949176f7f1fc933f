/*
 * Loads the transmitter's settings from "tx.ini" into the global record and writes them back when
 * the record has changed. Tables of keys drive both directions: the reader's handler looks a key
 * up in them, and the writer walks the same tables, so a key's name and accessors stand in one
 * place. The handler tries the top-level keys, the calibration sections and then the named
 * sections; a helper answers -1 to pass a key on, 0 or 1 to settle it. Loading depends on its
 * order: defaults, hardware file, slot count, "tx.ini", then the CRC that later saves compare
 * with.
 */
#include "config/tx.h"

#include <array>
#include <cstring>

#include "config/hardware.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/voice.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

// Defaults, loading, writing and the CRC work on this one record; tx::ini_handler fills whichever
// record its `user` argument points to.
struct Transmitter Transmitter;

namespace {

constexpr const char TX_FILE[] = "tx.ini";
constexpr const char CALIBRATE[] = "calibrate";
// 9, without the terminator, so that `section + CALIBRATE_LEN` is the number after the word: "1"
// in "calibrate1".
constexpr std::size_t CALIBRATE_LEN = sizeof CALIBRATE - 1;

// The CRC of the record as "tx.ini" holds it: after loading or the last
// successful write.
u32 saved_crc;

// One numeric key: the field it fills and the values it may take (what the
// settings pages allow, else what the field holds). Nothing outside them
// is stored.
struct NumKey {
    const char *name;
    // Used for writing the file and for naming the kept value in a refusal message.
    u32 (*get)(const struct Transmitter &);
    // The setters narrow with a plain cast and check nothing, so they rely on set_key having
    // tested the range first.
    void (*set)(struct Transmitter &, u32);
    // Both limits are allowed values. `max` must fit the field behind the setter: 256 cast to a u8
    // would be stored as 0.
    u32 min;
    u32 max;
};
constexpr u32 U8_MAX = 0xFF;
constexpr u32 U16_MAX = 0xFFFF;
constexpr u32 LEVEL_MAX = 10;  // backlight, contrast, volumes, dimming

// "current_model" names a slot in use (1...this, never above the key's own
// maximum).
int model_slots = MAX_MODEL_SLOTS;

// Section "", in the order they are written ("%s=%d").
constexpr std::array TOP_KEYS{
    NumKey{"current_model", [](const struct Transmitter &t) -> u32 { return t.current_model; },
           [](struct Transmitter &t, u32 v) { t.current_model = static_cast<u8>(v); }, 1, MAX_MODEL_SLOTS},
    NumKey{"language", [](const struct Transmitter &t) -> u32 { return t.language; },
           [](struct Transmitter &t, u32 v) { t.language = static_cast<u8>(v); }, 0, U8_MAX},
    NumKey{"music_shutdown", [](const struct Transmitter &t) -> u32 { return t.music_shutdown; },
           [](struct Transmitter &t, u32 v) { t.music_shutdown = static_cast<u8>(v); }, 0, 1},
    NumKey{"mode", [](const struct Transmitter &t) -> u32 { return t.mode; },
           [](struct Transmitter &t, u32 v) { t.mode = static_cast<Mode>(v); }, MODE_1, MODE_4},
    NumKey{"brightness", [](const struct Transmitter &t) -> u32 { return t.backlight; },
           [](struct Transmitter &t, u32 v) { t.backlight = static_cast<u8>(v); }, 0, LEVEL_MAX},
    NumKey{"contrast", [](const struct Transmitter &t) -> u32 { return t.contrast; },
           [](struct Transmitter &t, u32 v) { t.contrast = static_cast<u8>(v); }, 0, LEVEL_MAX},
    NumKey{"volume", [](const struct Transmitter &t) -> u32 { return t.volume; },
           [](struct Transmitter &t, u32 v) { t.volume = static_cast<u8>(v); }, 0, LEVEL_MAX},
    NumKey{"audio_vol", [](const struct Transmitter &t) -> u32 { return t.audio_vol; },
           [](struct Transmitter &t, u32 v) { t.audio_vol = static_cast<u8>(v); }, 0, LEVEL_MAX},
    NumKey{"vibration", [](const struct Transmitter &t) -> u32 { return t.vibration_state; },
           [](struct Transmitter &t, u32 v) { t.vibration_state = static_cast<u8>(v); }, 0, 1},
    NumKey{"power_alarm", [](const struct Transmitter &t) -> u32 { return t.power_alarm; },
           [](struct Transmitter &t, u32 v) { t.power_alarm = static_cast<u8>(v); }, 0, 60},
    NumKey{"batt_alarm", [](const struct Transmitter &t) -> u32 { return t.batt_alarm; },
           [](struct Transmitter &t, u32 v) { t.batt_alarm = static_cast<u16>(v); }, 5500, 12000},
    NumKey{"batt_critical", [](const struct Transmitter &t) -> u32 { return t.batt_critical; },
           [](struct Transmitter &t, u32 v) { t.batt_critical = static_cast<u16>(v); }, 0, U16_MAX},
    NumKey{"batt_warning_interval", [](const struct Transmitter &t) -> u32 { return t.batt_warning_interval; },
           [](struct Transmitter &t, u32 v) { t.batt_warning_interval = static_cast<u16>(v); }, 0, 60},
    NumKey{"splash_delay", [](const struct Transmitter &t) -> u32 { return t.splash_delay; },
           [](struct Transmitter &t, u32 v) { t.splash_delay = static_cast<u8>(v); }, 0, U8_MAX},
};

// The calibration keys of [calibrateN] ("  %s=%d").
struct CalKey {
    const char *name;
    // A pointer to member, so that one table serves whichever calibration is indexed:
    // `t.calibration[i].*field`.
    u16 StickCalibration::*field;
};
constexpr std::array CAL_KEYS{
    CalKey{"max", &StickCalibration::max},
    CalKey{"min", &StickCalibration::min},
    CalKey{"zero", &StickCalibration::zero},
};

// The numeric keys of the named sections ("%s=%u"), in written order.
struct SectionKey {
    // Entries of one section must stay next to each other: write_file prints a header where the
    // section differs from the entry before, so a split group would get its header twice.
    const char *section;
    NumKey key;
};
constexpr const char AUTODIMMER[] = "autodimmer";
constexpr const char COUNTDOWN[] = "countdowntimersettings";
constexpr const char TELEMETRY[] = "telemetry";
constexpr std::array SECTION_KEYS{
    SectionKey{AUTODIMMER,
               {"timer", [](const struct Transmitter &t) -> u32 { return t.auto_dimmer.timer; },
                [](struct Transmitter &t, u32 v) { t.auto_dimmer.timer = v; }, 0, 120000}},
    SectionKey{AUTODIMMER,
               {"dimvalue", [](const struct Transmitter &t) -> u32 { return t.auto_dimmer.backlight_dim_value; },
                [](struct Transmitter &t, u32 v) { t.auto_dimmer.backlight_dim_value = static_cast<u8>(v); }, 0, LEVEL_MAX}},
    SectionKey{COUNTDOWN,
               {"prealerttime",
                [](const struct Transmitter &t) -> u32 { return t.countdown_timer_settings.prealert_time; },
                [](struct Transmitter &t, u32 v) {
                    // No cast here: the field is a u32, which the upper limit of 1800000 needs.
                    t.countdown_timer_settings.prealert_time = v;
                }, 0, 1800000}},
    SectionKey{COUNTDOWN,
               {"prealertinterval",
                [](const struct Transmitter &t) -> u32 { return t.countdown_timer_settings.prealert_interval; },
                [](struct Transmitter &t, u32 v) {
                    // The limit of 60000 lies below the 65535 a u16 holds, so the cast loses
                    // nothing.
                    t.countdown_timer_settings.prealert_interval = static_cast<u16>(v);
                }, 0, 60000}},
    SectionKey{COUNTDOWN,
               {"timeupinterval",
                [](const struct Transmitter &t) -> u32 { return t.countdown_timer_settings.timeup_interval; },
                [](struct Transmitter &t, u32 v) {
                    t.countdown_timer_settings.timeup_interval = static_cast<u16>(v);
                }, 0, 60000}},
};
// Kept out of SECTION_KEYS because it is written after the unit words, under the [telemetry]
// header they share. Its range starts at 1, so 0 is refused.
constexpr NumKey ALERT_INTERVAL{"alertinterval",
                                [](const struct Transmitter &t) -> u32 { return t.telem_alert_interval; },
                                [](struct Transmitter &t, u32 v) { t.telem_alert_interval = static_cast<u16>(v); }, 1, 255};

// The unit words of [telemetry]; the spellings are the file's own.
struct UnitKey {
    const char *name;
    // The mask of this unit in `telem`. The masks are separate bits (0x40 and 0x80), so setting
    // one unit leaves the other alone.
    u8 bit;
    // Written while the bit is 0, as the defaults leave it; `set_word` is written while it is 1.
    const char *clear_word;
    const char *set_word;
};
constexpr std::array UNIT_KEYS{
    UnitKey{"temp", TELEMUNIT_FAREN, "celcius", "farenheit"},
    UnitKey{"length", TELEMUNIT_FEET, "meters", "feet"},
};

// The value of a numeric key, when it is a number from `min` to `max`;
// else false, with a message, and the setting keeps `current`.
bool read_number(const char *section, const char *name, const char *value, u32 min, u32 max, u32 current,
                 u32 *number)
{
    // Top-level keys have no section name, so the space is dropped too: "volume: 11 is out of
    // range 0...10, keeping 10".
    const char *gap = *section ? " " : "";
    long long v;
    if (!CONFIG_ReadDecimal(value, &v)) {
        tfp_printf("%s%s%s: %s is not a number, keeping %u\n", section, gap, name, value, current);
        return false;
    }
    // The limits widen to long long for this test, so -1 counts as below `min` instead of wrapping
    // to a huge unsigned number. After it the cast to u32 is exact.
    if (v < min || v > max) {
        tfp_printf("%s%s%s: %s is out of range %u...%u, keeping %u\n", section, gap, name, value, min, max,
                   current);
        return false;
    }
    *number = static_cast<u32>(v);
    return true;
}

// A converter reading of a calibration key; false, with a message, when it
// is none (the setting keeps `current`). Files written before the fields
// were offset hold negative readings as their unsigned 16-bit wrap
// (-10000 as 55536): those still read as what they meant.
bool read_reading(const char *section, const char *name, const char *value, s32 current, s32 *reading)
{
    // The range spans both notations, -32768 for a signed reading up to 65535 for a wrapped one.
    constexpr long long LOWEST = -CALIBRATION_OFFSET;
    constexpr long long HIGHEST = U16_MAX;
    long long v;
    if (!CONFIG_ReadDecimal(value, &v)) {
        tfp_printf("%s %s: %s is not a number, keeping %d\n", section, name, value, current);
        return false;
    }
    // Tested before the wrap is undone; 65536 would otherwise turn into a reading of 0.
    if (v < LOWEST || v > HIGHEST) {
        tfp_printf("%s %s: %s is out of range %d...%d, keeping %d\n", section, name, value,
                   static_cast<int>(LOWEST), static_cast<int>(HIGHEST), current);
        return false;
    }
    *reading = static_cast<s32>(v >= CALIBRATION_OFFSET ? v - (HIGHEST + 1) : v);
    return true;
}

// -1: `name` is none of `keys`; else the handler's result.
template <std::size_t N>
int set_key(struct Transmitter &t, const std::array<NumKey, N> &keys, const char *section, const char *name,
            const char *value)
{
    // Names match without regard to case, and the first match settles the key, so a refused value
    // returns 0 and is not offered to a later table.
    for (const NumKey &k : keys) {
        if (!same_text_nocase(name, k.name))
            continue;
        // Another slot would be created at the next save.
        const u32 max = &k == &TOP_KEYS[0] ? static_cast<u32>(model_slots) : k.max;
        u32 v;
        // The record is touched only after this succeeds, so a refused value leaves the setting as
        // it was.
        if (!read_number(section, name, value, k.min, max, k.get(t), &v))
            return 0;
        k.set(t, v);
        return 1;
    }
    return -1;
}

// -1: the key is not a calibration key; else the handler's result.
int set_calibration(struct Transmitter &t, const char *section, const char *name, const char *value)
{
    // The section must be longer than the bare word; "calibrate" alone is passed on and ends as an
    // unknown section.
    if (std::strlen(section) <= CALIBRATE_LEN || !starts_with_nocase(section, CALIBRATE))
        return -1;
    long long idx = 0;
    if (!CONFIG_ReadDecimal(section + CALIBRATE_LEN, &idx) || idx < 1) {
        tfp_printf("%s: Unknown Calibration\n", section);
        return 0;
    }
    // Answers 1 although nothing is stored: a file with more calibrations than this build holds
    // gets a message for the extra keys, but they do not count as rejected.
    if (idx > NUM_TX_CALIBRATIONS) {
        tfp_printf("%s: Only %d calibrations are supported\n", section, NUM_TX_CALIBRATIONS);
        return 1;
    }
    for (const CalKey &k : CAL_KEYS) {
        if (same_text_nocase(name, k.name)) {
            // Sections count from 1 and the array from 0, so [calibrate1] fills calibration[0].
            // The checks above keep the index inside the array.
            u16 &field = t.calibration[idx - 1].*k.field;
            s32 reading;
            if (!read_reading(section, name, value, CONFIG_CalibrationReading(field), &reading))
                return 0;
            // The reading goes back to its offset form: -10000 is stored as 22768, and an old
            // 55536 ends up as the same 22768.
            field = CONFIG_CalibrationField(reading);
            return 1;
        }
    }
    // A valid calibration section with an unknown key; the handler goes on and reports it as
    // unknown.
    return -1;
}

// -1: the key is none of the named sections'; else the handler's result.
int set_section_key(struct Transmitter &t, const char *section, const char *name, const char *value)
{
    for (const SectionKey &k : SECTION_KEYS) {
        // Section and name have both matched, so set_key cannot answer -1 here. It gets a copy of
        // the entry, never the first element of TOP_KEYS, so the slot limit does not apply and the
        // entry's own `max` counts.
        if (same_text_nocase(section, k.section) && same_text_nocase(name, k.key.name))
            return set_key(t, std::array{k.key}, section, name, value);
    }
    if (!same_text_nocase(section, TELEMETRY))
        return -1;
    for (const UnitKey &k : UNIT_KEYS) {
        if (!same_text_nocase(name, k.name))
            continue;
        if (same_text_nocase(value, k.set_word))
            t.telem |= k.bit;
        else if (!same_text_nocase(value, k.clear_word)) {
            // The file's words are spelled their own way: "fahrenheit" is
            // not one of them.
            tfp_printf("%s %s: %s is neither %s nor %s, keeping %s\n", section, name, value, k.clear_word,
                       k.set_word, (t.telem & k.bit) ? k.set_word : k.clear_word);
            return 0;
        }
        return 1;
    }
    // The last candidate in [telemetry]; for another name set_key answers -1 and the key is
    // reported as unknown.
    return set_key(t, std::array{ALERT_INTERVAL}, section, name, value);
}

// The top-level keys must come first, since a key belongs to the last header above it.
// Calibrations are written as signed readings, not as the stored offset fields.
void write_file(FILE *fh, const struct Transmitter &t)
{
    for (const NumKey &k : TOP_KEYS)
        tfp_fprintf(fh, "%s=%d\n", k.name, static_cast<int>(k.get(t)));
    for (int i = 0; i < NUM_TX_CALIBRATIONS; ++i) {
        tfp_fprintf(fh, "[%s%d]\n", CALIBRATE, i + 1);
        for (const CalKey &k : CAL_KEYS)
            tfp_fprintf(fh, "  %s=%d\n", k.name, static_cast<int>(CONFIG_CalibrationReading(t.calibration[i].*k.field)));
    }
    const char *section = "";
    for (const SectionKey &k : SECTION_KEYS) {
        // Prints [autodimmer] once for its two keys, then [countdowntimersettings] once for its
        // three.
        if (std::strcmp(section, k.section) != 0) {
            section = k.section;
            tfp_fprintf(fh, "[%s]\n", section);
        }
        tfp_fprintf(fh, "%s=%u\n", k.key.name, static_cast<unsigned>(k.key.get(t)));
    }
    // This header is printed by hand because the section draws on two sources, the unit words and
    // ALERT_INTERVAL.
    tfp_fprintf(fh, "[%s]\n", TELEMETRY);
    for (const UnitKey &k : UNIT_KEYS)
        tfp_fprintf(fh, "%s=%s\n", k.name, (t.telem & k.bit) ? k.set_word : k.clear_word);
    tfp_fprintf(fh, "%s=%u\n", ALERT_INTERVAL.name, static_cast<unsigned>(ALERT_INTERVAL.get(t)));
}

// Covers the whole record, so a change to a field that "tx.ini" does not hold, such as `txid`,
// also makes the next save write.
u32 record_crc()
{
    return Crc(&Transmitter, sizeof Transmitter);
}

// A save cut short (power lost, the program killed) leaves its temporary
// beside the file; it is never data, and the next write of the file would
// only replace it.
void remove_stale(const char *path)
{
    if (ATOMIC_RemoveStale(path))
        tfp_printf("Removed %s%s, left by an interrupted save\n", path, ATOMIC_TEMP_SUFFIX);
}

// The files the transmitter writes: its settings and the model slots.
void remove_stale_temporaries()
{
    remove_stale(TX_FILE);
    char path[model_file::MODEL_PATH_SIZE];
    // Both ends are included, so slot number 0 is covered as well as MAX_MODEL_SLOTS.
    for (int slot = 0; slot <= MAX_MODEL_SLOTS; ++slot) {
        model_file::get_model_file(path, static_cast<u8>(slot));
        remove_stale(path);
    }
}

}  // namespace

namespace tx {

void set_model_slots(int count)
{
    // At least 1, so that the range of "current_model" is never empty: a count of 0 still allows
    // model 1.
    model_slots = count < 1 ? 1 : count > MAX_MODEL_SLOTS ? MAX_MODEL_SLOTS : count;
}

int ini_handler(void *user, const char *section, const char *name, const char *value)
{
    auto &t = *static_cast<struct Transmitter *>(user);
    if (section[0] == '\0') {
        const int top = set_key(t, TOP_KEYS, section, name, value);
        if (top >= 0)
            return top;
    }
    // A top-level key that TOP_KEYS does not know also falls through to here; with no section name
    // it matches nothing below and is reported.
    const int cal = set_calibration(t, section, name, value);
    if (cal >= 0)
        return cal;
    const int other = set_section_key(t, section, name, value);
    if (other >= 0)
        return other;
    tfp_printf("Unknown values section: %s key: %s\n", section, name);
    return 0;
}

}  // namespace tx

void CONFIG_ResetTxState()
{
    CONFIG_SetTxDefaults();
    // No write is on record, so the next save sees a CRC that differs and writes the file.
    saved_crc = 0;
}

void CONFIG_SetTxDefaults()
{
    // Lifts any earlier limit, so a caller that wants one must call tx::set_model_slots after this
    // function.
    model_slots = MAX_MODEL_SLOTS;
    // Clears the padding between fields too, which the CRC reads along with them. Fields not named
    // below, such as `language` and `telem`, start at 0.
    std::memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.current_model = 1;
    Transmitter.music_shutdown = 0;
    Transmitter.mode = MODE_2;
    Transmitter.backlight = 5;
    Transmitter.contrast = 5;
    Transmitter.volume = 10;
    Transmitter.vibration_state = 0;
    Transmitter.power_alarm = 0;
    Transmitter.batt_alarm = 8000;
    Transmitter.batt_critical = 7500;
    Transmitter.batt_warning_interval = 30;
    Transmitter.splash_delay = 35;
    Transmitter.auto_dimmer.timer = 20000;
    Transmitter.auto_dimmer.backlight_dim_value = 0;
    Transmitter.countdown_timer_settings = {30000, 10000, 10000};
    // Readings of 0: no range, which no input can be scaled with.
    for (StickCalibration &c : Transmitter.calibration)
        c.max = c.min = c.zero = CONFIG_CalibrationField(0);
    Transmitter.telem_alert_interval = 15;
    Transmitter.audio_player = AUDIO_NONE;
    Transmitter.audio_vol = 10;
    MCU_InitModules();
}

void CONFIG_LoadTx()
{
    remove_stale_temporaries();
    CONFIG_SetTxDefaults();
    CONFIG_LoadHardware();
    // Must stand between the defaults, which reset the limit, and the parse, which applies it:
    // with 3 slots, "current_model=4" is refused.
    tx::set_model_slots(CONFIG_ModelSlotCount());
    // The result is not looked at: a missing file or a rejected line does not stop the start-up.
    CONFIG_IniParse(TX_FILE, tx::ini_handler, &Transmitter);
    // Taken once the file has been applied, so default values it does not mention count as saved
    // and cause no write by themselves.
    saved_crc = record_crc();
    CONFIG_VoiceParse();
}

u8 CONFIG_WriteTx()
{
    AtomicFile af;
    FILE *fh = ATOMIC_Open(&af, TX_FILE);
    if (!fh) {
        tfp_printf("Couldn't open %s\n", TX_FILE);
        return 0;
    }
    // Switched off only after the open has succeeded and back on before the commit, so neither
    // error return leaves it off.
    CONFIG_EnableLanguage(0);
    write_file(fh, Transmitter);
    CONFIG_EnableLanguage(1);
    if (!ATOMIC_Commit(&af)) {
        tfp_printf("Couldn't write %s\n", TX_FILE);
        return 0;
    }
    return 1;
}

u8 CONFIG_SaveTxIfNeeded()
{
    // Taken once, before the write; writing does not alter the record, so the same value can be
    // remembered afterwards.
    const u32 crc = record_crc();
    if (crc == saved_crc)
        return 1;
    if (!CONFIG_WriteTx())
        return 0;
    saved_crc = crc;
    return 1;
}
