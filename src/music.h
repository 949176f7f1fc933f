// Every acoustic signal is a numbered music: a tune on the buzzer, read from
// "media/sound.ini" each time it plays, and/or a clip of the voice player.
// MUSIC_PlayValue speaks a number with its unit after the music.
#pragma once

#include "common.h"

enum Music : u16 {
    MUSIC_STARTUP = 0,
    MUSIC_SHUTDOWN = 1,
    MUSIC_VOLUME = 2,
    MUSIC_ALARM1 = 3,  // timer alarms 1...4
    MUSIC_ALARM2,
    MUSIC_ALARM3,
    MUSIC_ALARM4,
    MUSIC_BATT_ALARM = 7,
    MUSIC_DONE_BINDING = 8,
    MUSIC_TIMER_WARNING = 9,
    MUSIC_KEY_PRESSING = 10,
    MUSIC_SAVING = 11,
    MUSIC_MAXLEN = 12,
    MUSIC_TELEMALARM1 = 13,
    MUSIC_TELEMALARM2,
    MUSIC_TELEMALARM3,
    MUSIC_TELEMALARM4,
    MUSIC_TELEMALARM5,
    MUSIC_TELEMALARM6,  // 18
    MUSIC_INACTIVITY_ALARM = 19,
    MUSIC_TOTAL = 20,  // no music; ids above are voice clips only
};

// The unit numbers name the unit clips (130 + unit).
enum VoiceUnit : u8 {
    VOICE_UNIT_NONE = 0,
    VOICE_UNIT_MINUS = 1,
    VOICE_UNIT_TEMP = 2,
    VOICE_UNIT_VOLT = 3,
    VOICE_UNIT_RPM = 4,
    VOICE_UNIT_AMPS = 5,
    VOICE_UNIT_ALTITUDE = 6,
    VOICE_UNIT_GFORCE = 7,
    VOICE_UNIT_KMH = 8,
    VOICE_UNIT_MPS = 9,
    VOICE_UNIT_MPH = 10,
    VOICE_UNIT_KNOTS = 11,
    VOICE_UNIT_METERS = 12,
    VOICE_UNIT_CELSIUS = 13,
    VOICE_UNIT_FAHRENHEIT = 14,
    VOICE_UNIT_PERCENT = 15,
    VOICE_UNIT_WATT = 16,
    VOICE_UNIT_DB = 17,
    VOICE_UNIT_SECONDS = 18,
    VOICE_UNIT_MINUTES = 19,
    VOICE_UNIT_HOURS = 20,
    VOICE_UNIT_TIME = 21,  // a value in seconds, spoken as hours, minutes, seconds
    VOICE_UNIT_TOTAL = 22,
};

// The clips of spoken numbers (sound ids of the voice map).
inline constexpr u16 VOICE_NUMBER_ZERO = 20;       // number n (0...100): 20 + n
inline constexpr u16 VOICE_HUNDREDS_BASE = 119;    // h hundred (1...9): 119 + h
inline constexpr u16 VOICE_THOUSAND = 129;
inline constexpr u16 VOICE_DECIMAL_POINT = 130;
inline constexpr u16 VOICE_UNIT_BASE = 130;        // unit u: 130 + u

inline constexpr int MUSIC_MAX_NOTES = 100;
inline constexpr int MUSIC_MAX_BEEPS = MUSIC_MAX_NOTES / 2;
inline constexpr int MUSIC_NOTE_NAME_SIZE = 4;
// A note's length is kept in 10 ms units in a byte.
inline constexpr unsigned MUSIC_MAX_NOTE_MS = 2550;
// MUSIC_PlayValue speaks at most this many decimals.
inline constexpr u8 MUSIC_MAX_PREC = 10;

struct NoteMap {
    char str[MUSIC_NOTE_NAME_SIZE];
    u16 note;  // Hz; 0 a rest
};
inline constexpr int NUM_NOTES = 64;
extern const NoteMap note_map[NUM_NOTES];

// "startup", "shutdown" ... "inactivity_alarm": the section of each music.
extern const char *const music_sections[MUSIC_TOTAL];

// Plays `music`: its tune on the buzzer, its clip on the voice player, or
// both, as its section's "device" and the voice player's availability say.
// Ids above MUSIC_TOTAL are clips only.
void MUSIC_Play(u16 music);
// MUSIC_Play, then `value` with `prec` decimals and its unit spoken (when
// the music goes to the voice player).
void MUSIC_PlayValue(u16 music, s32 value, VoiceUnit unit, u8 prec);
// `count` beeps of `note` (a note name; unknown: silent), `duration` ms
// each, each followed by `interval` ms of silence. At most 50 beeps.
void MUSIC_Beep(const char *note, u16 duration, u16 interval, u8 count);
// Reads the tune of `music` from the file into the staging buffer, where
// the next start takes it from: 0 on success, 1 on failure.
int MUSIC_GetSound(u16 music);
// Reads every section of `file` as playing its music would (a section of
// no music is refused), for a caller that names the file and line of each
// message: the INI reader's result (0 when every line was taken).
int MUSIC_CheckFile(const char *file);
// For MUSIC_ALARM1...4: the model's own clip for that timer, if any, else
// the id itself (and any other id as it is).
u16 MUSIC_GetTimerAlarm(u16 music);
// The same for MUSIC_TELEMALARM1...6.
u16 MUSIC_GetTelemetryAlarm(u16 music);
// The clock time (ms) at which the tune on the buzzer ends; at most now
// when none plays.
u32 MUSIC_TuneEnd();
// Nothing playing, nothing staged (between tests).
void MUSIC_Reset();
