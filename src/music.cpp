/*
 * Reads tunes from an INI file and plays them on the buzzer, or queues voice clips, including the
 * words of a spoken number. A request first fills the shared staging tune, either from the sound
 * file or with generated beeps. The device chosen there then decides between the voice queue and
 * the buzzer. For the buzzer, the staged tune is copied over the playing one with the stream
 * stopped, and a callback in the tick steps through its notes. Since there is a single staging
 * tune, each new request overwrites what the last one staged.
 */
#include "music.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "audio.h"
#include "config/ini.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "config/voice.h"
#include "target.h"
#include "util.h"

// 440 × 2^((i − 13) / 12) Hz, rounded.
const NoteMap note_map[NUM_NOTES] = {
    {"xx", 0},     {"a", 220},    {"ax", 233},   {"b", 247},    {"c0", 262},   {"cx0", 277},  {"d0", 294},
    {"dx0", 311},  {"e0", 330},   {"f0", 349},   {"fx0", 370},  {"g0", 392},   {"gx0", 415},  {"a0", 440},
    {"ax0", 466},  {"b0", 494},   {"c1", 523},   {"cx1", 554},  {"d1", 587},   {"dx1", 622},  {"e1", 659},
    {"f1", 698},   {"fx1", 740},  {"g1", 784},   {"gx1", 831},  {"a1", 880},   {"ax1", 932},  {"b1", 988},
    {"c2", 1047},  {"cx2", 1109}, {"d2", 1175},  {"dx2", 1245}, {"e2", 1319},  {"f2", 1397},  {"fx2", 1480},
    {"g2", 1568},  {"gx2", 1661}, {"a2", 1760},  {"ax2", 1865}, {"b2", 1976},  {"c3", 2093},  {"cx3", 2217},
    {"d3", 2349},  {"dx3", 2489}, {"e3", 2637},  {"f3", 2794},  {"fx3", 2960},  {"g3", 3136},  {"gx3", 3322},
    {"a3", 3520},  {"ax3", 3729}, {"b3", 3951},  {"c4", 4186},  {"cx4", 4435}, {"d4", 4699},  {"dx4", 4978},
    {"e4", 5274},  {"f4", 5588},  {"fx4", 5920}, {"g4", 6272},  {"gx4", 6645}, {"a4", 7040},  {"ax4", 7459},
    {"b4", 7902},
};

// Indexed by music id, so the order must match the ids: MUSIC_GetSound takes its section name from
// here, and check_handler turns a section name back into an id by position.
const char *const music_sections[MUSIC_TOTAL] = {
    "startup",      "shutdown",     "volume",       "alarm1",       "alarm2",        "alarm3",       "alarm4",
    "batt_alarm",   "done_binding", "timer_warning", "key_pressing", "saving",       "max_len",      "telem_alarm1",
    "telem_alarm2", "telem_alarm3", "telem_alarm4", "telem_alarm5", "telem_alarm6",  "inactivity_alarm",
};

namespace {

constexpr const char SOUND_FILE[] = "media/sound.ini";
constexpr unsigned UNIT_MS = 10;  // a stored length counts these
constexpr int MAX_VOLUME = 100;
constexpr int MAX_TX_VOLUME = 10;

enum PlaybackDevice : u8 {
    DEVICE_NONE = 0,  // not given: voice when a player can take it, else buzzer
    DEVICE_ALL = 1,
    DEVICE_BUZZER = 2,
    DEVICE_VOICE = 3,
};
// Indexed by PlaybackDevice; read_device stores the matching position as the device, so both lists
// must keep the same order.
constexpr const char *audio_devices[] = {"", "all", "buzzer", "voice"};

struct Note {
    u8 note;      // index into note_map
    u8 duration;  // 10 ms units
};

struct Tune {
    Note notes[MUSIC_MAX_NOTES];
    u8 num_notes;
    u8 volume;           // 0...100
    u8 playback_device;  // PlaybackDevice
    u8 vibrate;
};

// Two copies of a tune let the main flow parse a file at leisure while the tick still reads the
// old one; start_staged is the handover between them.
struct MusicState {
    // Filled by the main flow while the buzzer may still play `playing`.
    Tune staging;
    // Read by the next-note callback in the tick; written only with the
    // stream stopped.
    Tune playing;
    // Index of the note the callback looks at next, one past the note now sounding.
    u8 next_note;
    // CLOCK_getms() time at which the last started buzzer tune runs out; voice clips do not move
    // it.
    u32 tune_end;
};
MusicState music;

// ---- Reading a tune ------------------------------------------------------------

struct Loader {
    const char *file;  // named in the messages; null where the caller names it
    const char *section;
    Tune *tune;
    // MUSIC_GetSound compares this with the parser's result to tell a line already reported here
    // from one it has yet to report.
    int first_rejected;  // the first line this reader refused (0: none)
    // Set once the too-many-notes message is out, so a long section prints it once and not for
    // each further note.
    bool overflow_said;
};

void where(const Loader &l)
{
    if (l.file)
        tfp_printf("%s:%d: ", l.file, CONFIG_IniLine());
}

void say(const Loader &l, const char *name, const char *value, const char *what)
{
    where(l);
    tfp_printf("[%s] %s=%s: %s\n", l.section, name, value, what);
}

// Reports a refused line and returns 0, the handler's value for a line not taken. Only the first
// refused line number is kept; later ones are still printed.
int reject(Loader &l, const char *name, const char *value, const char *what)
{
    say(l, name, value, what);
    if (!l.first_rejected)
        l.first_rejected = CONFIG_IniLine();
    return 0;
}

// A whole decimal number, sign allowed; false for anything else.
bool whole_number(const char *s, long *out)
{
    // strtol sets errno only on failure, so an old ERANGE would otherwise be mistaken for this
    // call's.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    // The first test refuses text without digits, the second trailing characters: "12" passes,
    // "12ms" does not.
    if (end == s || *end != '\0')
        return false;
    // A number too large for a long still counts as a number, held to the nearest end, so callers
    // clamp it like any other value out of range.
    if (errno == ERANGE)
        v = v < 0 ? LONG_MIN : LONG_MAX;
    *out = v;
    return true;
}

// Finds a note's position in note_map, ignoring case; -1 if there is none. The first entry, "xx"
// at 0 Hz, is a valid result, so callers must test for below zero and not for zero.
int note_index(const char *name)
{
    for (int i = 0; i < NUM_NOTES; i++) {
        if (same_text_nocase(name, note_map[i].str))
            return i;
    }
    return -1;
}

// Capped at 10 so that the products with it stay within 0...100 and fit the tune's u8 volume.
u8 tx_volume()
{
    return static_cast<u8>(std::min<int>(Transmitter.volume, MAX_TX_VOLUME));
}

int read_device(Loader &l, const char *name, const char *value)
{
    // Starts past DEVICE_NONE, which stands for a device not given and cannot be chosen by name.
    for (u8 d = DEVICE_ALL; d < std::size(audio_devices); d++) {
        if (same_text_nocase(value, audio_devices[d])) {
            l.tune->playback_device = d;
            return 1;
        }
    }
    return reject(l, name, value, "not all, buzzer or voice; ignored");
}

int read_volume(Loader &l, const char *name, const char *value)
{
    long v;
    if (!whole_number(value, &v))
        return reject(l, name, value, "not a number; ignored");
    int pct = static_cast<int>(std::clamp<long>(v, 0, MAX_VOLUME));
    if (pct != v) {
        where(l);
        tfp_printf("[%s] %s=%s: held to %d\n", l.section, name, value, pct);
    }
    // The file's percentage scales the transmitter's volume: a transmitter volume of 5 with
    // volume=50 gives 5 * 50 / 10 = 25 of 100.
    l.tune->volume = static_cast<u8>(tx_volume() * pct / 10);
    return 1;
}

// Appends one note to the tune, so notes play in the order of their lines. A negative or
// non-numeric length drops the note, while one that is too long is shortened and kept.
int read_note(Loader &l, int index, const char *name, const char *value)
{
    long ms;
    if (!whole_number(value, &ms) || ms < 0)
        return reject(l, name, value, "not a length in ms; note dropped");
    if (l.tune->num_notes >= MUSIC_MAX_NOTES) {
        if (!l.overflow_said)
            say(l, name, value, "more than 100 notes; this one and the rest dropped");
        l.overflow_said = true;
        if (!l.first_rejected)
            l.first_rejected = CONFIG_IniLine();
        return 0;
    }
    if (ms > static_cast<long>(MUSIC_MAX_NOTE_MS)) {
        say(l, name, value, "longer than 2550 ms; 2550 played");
        ms = MUSIC_MAX_NOTE_MS;
    }
    // The cap above makes the largest stored length 2550 / 10 = 255, just what a u8 holds. The
    // division rounds down: 125 ms is stored as 12 and plays 120 ms, and anything under 10 ms is
    // stored as 0, which playback skips.
    l.tune->notes[l.tune->num_notes++] = {static_cast<u8>(index), static_cast<u8>(ms / UNIT_MS)};
    return 1;
}

// The settings are matched before the note names; whatever is neither is refused. Returns 1 for a
// line taken and 0 for one refused.
int read_line(Loader &l, const char *name, const char *value)
{
    if (same_text_nocase(name, "device"))
        return read_device(l, name, value);
    if (same_text_nocase(name, "vibrate")) {
        if (same_text_nocase(value, "off") || same_text_nocase(value, "on")) {
            l.tune->vibrate = same_text_nocase(value, "on");
            return 1;
        }
        return reject(l, name, value, "not on or off; ignored");
    }
    if (same_text_nocase(name, "volume"))
        return read_volume(l, name, value);
    int index = note_index(name);
    if (index >= 0)
        return read_note(l, index, name, value);
    return reject(l, name, value, "not a note name, device, vibrate or volume; ignored");
}

int ini_handler(void *user, const char *section, const char *name, const char *value)
{
    Loader &l = *static_cast<Loader *>(user);
    // Lines of other sections count as taken, so they do not show up as errors in the parser's
    // result.
    if (!same_text_nocase(section, l.section))
        return 1;
    return read_line(l, name, value);
}

// Every section at once, for MUSIC_CheckFile.
struct Checker {
    Tune tunes[MUSIC_TOTAL];
    bool overflow_said[MUSIC_TOTAL];
};

int check_handler(void *user, const char *section, const char *name, const char *value)
{
    Checker &c = *static_cast<Checker *>(user);
    for (u16 id = 0; id < MUSIC_TOTAL; id++) {
        if (same_text_nocase(section, music_sections[id])) {
            // A fresh Loader serves each line, so the overflow flag is carried in and copied back
            // afterwards. The null file leaves the file and line prefix out of the messages.
            Loader l{nullptr, music_sections[id], &c.tunes[id], 0, c.overflow_said[id]};
            int taken = read_line(l, name, value);
            c.overflow_said[id] = l.overflow_said;
            return taken;
        }
    }
    tfp_printf("[%s] is no music's section; ignored\n", section);
    return 0;
}

// ---- Playing ----------------------------------------------------------------------

u16 next_note_cb()
{
    // A length of 0 (a note under 10 ms) sounds nothing; 0 would end the tune.
    while (music.next_note < music.playing.num_notes && music.playing.notes[music.next_note].duration == 0)
        music.next_note++;
    if (music.next_note >= music.playing.num_notes)
        return 0;
    // Moves on before returning, so the next call finds the following note. The returned length in
    // ms is how long this one lasts.
    const Note &n = music.playing.notes[music.next_note++];
    SOUND_SetFrequency(note_map[n.note].note, music.playing.volume);
    return static_cast<u16>(n.duration * UNIT_MS);
}

// Starts the staged tune on the buzzer, replacing the one playing. The
// stream is stopped before the copy, so the tick never reads a tune half
// copied.
void start_staged()
{
    // Leading notes of length 0 are skipped here, as the callback does for later ones. If no note
    // has a length, the function returns before SOUND_Stop and the tune now playing goes on.
    const Tune &t = music.staging;
    u8 first = 0;
    while (first < t.num_notes && t.notes[first].duration == 0)
        first++;
    if (first >= t.num_notes)
        return;
    SOUND_Stop();
    music.playing = t;
    // The first note is started directly below, so the callback must begin with the one after it.
    music.next_note = static_cast<u8>(first + 1);
    u32 total = 0;
    for (u8 i = first; i < t.num_notes; i++)
        total += t.notes[i].duration * UNIT_MS;
    // The tick starts the sound at its next millisecond.
    music.tune_end = CLOCK_getms() + 1 + total;
    const Note &n = music.playing.notes[first];
    SOUND_SetFrequency(note_map[n.note].note, music.playing.volume);
    SOUND_Start(n.duration * UNIT_MS, next_note_cb, music.playing.vibrate);
}

// Queues the clip as a side effect and tells whether that worked; call it once per request, or the
// clip is queued twice.
bool voice_takes(u16 id)
{
    return AUDIO_VoiceAvailable() && AUDIO_AddQueue(id);
}

// What MUSIC_Play does once the tune is staged.
void play_staged(u16 id)
{
    const u8 device = music.staging.playback_device;
    // The order of the tests matters: a buzzer-only tune must not reach voice_takes, which would
    // queue a clip. With "all" the clip is queued and the buzzer plays too; otherwise the buzzer
    // sounds only if the voice could not take the id.
    if (device != DEVICE_BUZZER && voice_takes(id) && device != DEVICE_ALL)
        return;
    start_staged();
}

bool is_sound_id(u16 id)
{
    if (id < MAX_VOICEMAP_ENTRIES)
        return true;
    tfp_printf("Music %u is not a sound id (0...%d); not played\n", id, MAX_VOICEMAP_ENTRIES - 1);
    return false;
}

// ---- Spoken values -------------------------------------------------------------------

// Most significant first; never more than what a 64-bit value with the
// most decimals needs.
struct Words {
    u16 id[48];
    int count;
    void add(u64 clip)
    {
        // Words beyond the array's end are dropped, so the array is never overrun.
        if (count < static_cast<int>(std::size(id)))
            id[count++] = static_cast<u16>(clip);
    }
};

// A whole number as number, hundreds and thousand words. A count of
// thousands above 100 has no clip of its own, so it is spoken the same way
// before its thousand word: 250000 is two hundred fifty thousand, 1234567
// one thousand two hundred thirty-four thousand five hundred sixty-seven.
void add_integer(Words &w, u64 v)
{
    if (v >= 1000) {
        add_integer(w, v / 1000);
        w.add(VOICE_THOUSAND);
        v %= 1000;
        if (v == 0)
            return;
    }
    // Exactly 100 has its own number clip and falls through to the last line, so the test is
    // "above". For example, 342 becomes the hundreds clip 3 and then the number 42.
    if (v > 100) {
        w.add(VOICE_HUNDREDS_BASE + v / 100);
        v %= 100;
        if (v == 0)  // two hundred, not two hundred zero
            return;
    }
    w.add(VOICE_NUMBER_ZERO + v);
}

// Speaks hours, minutes and seconds, leaving out parts that are zero: 3605 is 1 hours 5 seconds. A
// value of 0 adds no words.
void add_time(Words &w, u64 seconds)
{
    constexpr u16 HOURS = VOICE_UNIT_BASE + VOICE_UNIT_HOURS;
    constexpr u16 MINUTES = VOICE_UNIT_BASE + VOICE_UNIT_MINUTES;
    constexpr u16 SECONDS = VOICE_UNIT_BASE + VOICE_UNIT_SECONDS;
    if (seconds >= 3600) {
        add_integer(w, seconds / 3600);  // above 100 hours as any number
        w.add(HOURS);
        seconds %= 3600;
    }
    if (seconds >= 60) {
        w.add(VOICE_NUMBER_ZERO + seconds / 60);
        w.add(MINUTES);
        seconds %= 60;
    }
    if (seconds >= 1) {
        w.add(VOICE_NUMBER_ZERO + seconds);
        w.add(SECONDS);
    }
}

// Turns a fixed-point value into clip ids: -1234 with 2 decimals and a unit gives minus, 12,
// point, 3, 4, unit. Times are taken as whole seconds and ignore prec.
Words spoken_value(s32 value, VoiceUnit unit, u8 prec)
{
    Words w{};
    s64 v = value;  // the most negative value negates without overflow
    if (v < 0) {
        w.add(VOICE_UNIT_BASE + VOICE_UNIT_MINUS);
        v = -v;
    }
    const u64 mag = static_cast<u64>(v);
    if (unit == VOICE_UNIT_TIME) {
        add_time(w, mag);
        return w;
    }
    if (prec > MUSIC_MAX_PREC) {
        tfp_printf("Voice: %u decimals asked, %u spoken\n", prec, MUSIC_MAX_PREC);
        prec = MUSIC_MAX_PREC;
    }
    u64 scale = 1;
    for (u8 i = 0; i < prec; i++)
        scale *= 10;
    add_integer(w, mag / scale);
    if (prec > 0) {
        w.add(VOICE_DECIMAL_POINT);
        u64 frac = mag % scale;
        // Takes the decimals digit by digit from the left, which keeps leading zeros: 1205 with 2
        // decimals has frac 5 and speaks 0, then 5.
        for (u64 d = scale / 10; d > 0; d /= 10)
            w.add(VOICE_NUMBER_ZERO + frac / d % 10);
    }
    if (unit >= VOICE_UNIT_TOTAL)
        tfp_printf("Voice: unit %u unknown; value spoken without it\n", unit);
    else if (unit != VOICE_UNIT_NONE)
        w.add(VOICE_UNIT_BASE + unit);
    return w;
}

// An empty tune at the transmitter's volume, with the motor.
Tune &restage(u8 device)
{
    // The old notes stay in the array; resetting num_notes is enough, as nothing reads past it.
    Tune &t = music.staging;
    t.num_notes = 0;
    t.volume = static_cast<u8>(tx_volume() * 10);
    t.playback_device = device;
    t.vibrate = 1;
    return t;
}

}  // namespace

// Loads a tune into staging without playing it; returns 0 on success and 1 for an unknown id or an
// unreadable file. Refused lines do not make it fail, and a missing section leaves a tune without
// notes.
int MUSIC_GetSound(u16 id)
{
    Tune &t = restage(DEVICE_NONE);
    if (id >= MUSIC_TOTAL) {
        tfp_printf("ERROR: Music %d can not be found in sound.ini", id);
        return 1;
    }
    Loader l{SOUND_FILE, music_sections[id], &t, 0, false};
    int result = CONFIG_IniParse(SOUND_FILE, ini_handler, &l);
    if (result < 0) {
        tfp_printf("ERROR: Could not read %s\n", SOUND_FILE);
        return 1;
    }
    // A line the INI reader itself could not split.
    if (result > 0 && result != l.first_rejected)
        tfp_printf("%s:%d: line not read\n", SOUND_FILE, result);
    return 0;
}

// Runs the whole file through the same line reader as playback, so the messages match, but into a
// local Checker: staging and the playing tune stay untouched. Returns the parser's result.
int MUSIC_CheckFile(const char *file)
{
    Checker c{};
    return CONFIG_IniParse(file, check_handler, &c);
}

void MUSIC_Play(u16 id)
{
    if (!is_sound_id(id))
        return;
    if (id > MUSIC_TOTAL) {
        if (AUDIO_VoiceAvailable())
            AUDIO_AddQueue(id);
        return;
    }
    if (MUSIC_GetSound(id))
        return;
    play_staged(id);
}

// Plays a sound followed by its value in words. A tune set to buzzer or all plays as in
// MUSIC_Play, without the value being spoken. Otherwise the id's own clip is queued first and the
// value's words after it.
void MUSIC_PlayValue(u16 id, s32 value, VoiceUnit unit, u8 prec)
{
    if (!is_sound_id(id))
        return;
    const bool has_tune = id < MUSIC_TOTAL;
    const bool loaded = has_tune && MUSIC_GetSound(id) == 0;
    if (loaded) {
        const u8 device = music.staging.playback_device;
        if (device == DEVICE_BUZZER || device == DEVICE_ALL) {
            play_staged(id);
            return;
        }
    }
    // If the voice cannot take the id, the value is not spoken either, and the loaded tune sounds
    // on the buzzer instead. An id without a loaded tune then stays silent.
    if (!voice_takes(id)) {
        if (loaded)
            start_staged();
        return;
    }
    const Words w = spoken_value(value, unit, prec);
    for (int i = 0; i < w.count; i++)
        AUDIO_AddQueue(w.id[i]);
}

// Builds a tune of count tones, each followed by a rest, and starts it on the buzzer, replacing
// any tune playing there. Lengths are in ms and are held to 2550.
void MUSIC_Beep(const char *note, u16 duration, u16 interval, u8 count)
{
    if (count == 0)
        return;
    if (count > MUSIC_MAX_BEEPS) {
        tfp_printf("Beep: %u beeps asked, %d played\n", count, MUSIC_MAX_BEEPS);
        count = MUSIC_MAX_BEEPS;
    }
    auto units = [](u16 ms) {
        if (ms > MUSIC_MAX_NOTE_MS) {
            tfp_printf("Beep: %u ms, 2550 played\n", ms);
            ms = MUSIC_MAX_NOTE_MS;
        }
        return static_cast<u8>(ms / UNIT_MS);
    };
    // A null or unknown note name falls back to entry 0 at 0 Hz, so the beep keeps its timing
    // without a pitch.
    int index = note ? note_index(note) : -1;
    const Note tone = {static_cast<u8>(index < 0 ? 0 : index), units(duration)};
    const Note rest = {0, units(interval)};
    Tune &t = restage(DEVICE_BUZZER);
    // Each beep takes two notes and the loop does not check the array's end, so MUSIC_MAX_BEEPS
    // must stay at or below half of MUSIC_MAX_NOTES.
    for (u8 i = 0; i < count; i++) {
        t.notes[t.num_notes++] = tone;
        t.notes[t.num_notes++] = rest;
    }
    start_staged();
}

// Swaps a timer alarm for the model's own sound for that timer, where 0 means none is set. Ids
// outside the alarm range pass through unchanged, so callers need not check first.
u16 MUSIC_GetTimerAlarm(u16 id)
{
    if (id < MUSIC_ALARM1 || id > MUSIC_ALARM4)
        return id;
    u16 own = Model.voice.timer[id - MUSIC_ALARM1].music;
    return own ? own : id;
}

// Works like MUSIC_GetTimerAlarm, with the telemetry alarm's distance from the first one as the
// index into the model's telemetry entries.
u16 MUSIC_GetTelemetryAlarm(u16 id)
{
    if (id < MUSIC_TELEMALARM1 || id > MUSIC_TELEMALARM6)
        return id;
    u16 own = Model.voice.telemetry[id - MUSIC_TELEMALARM1].music;
    return own ? own : id;
}

// Stays 0 until a buzzer tune has started, and keeps its value after that tune is over, so compare
// it with CLOCK_getms().
u32 MUSIC_TuneEnd()
{
    return music.tune_end;
}

// Overwrites the playing tune and its position as well, so the stream must be stopped beforehand,
// as the callback reads both in the tick.
void MUSIC_Reset()
{
    music = MusicState{};
}
