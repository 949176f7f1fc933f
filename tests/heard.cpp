/*
 * Records the clip ids offered to the voice queue and turns them back into announcements. listen()
 * switches a player on and registers take(), which stamps each id with the clock; HEARD_Spoken()
 * later cuts the list into plays and decode() works out the number each one says. The recording is
 * file-level state that every new listen() empties, and reading it leaves it intact.
 */
#include "heard.h"

#include "audio.h"
#include "config/tx.h"
#include "config/voice.h"
#include "music.h"
#include "target.h"

namespace {

struct Clip {
    u32 ms;
    u16 id;
};
std::vector<Clip> clips;

// When set, ids the queue turned down are kept as well.
bool record_refused;

// The queue is emptied as it takes each id, as if the player spoke it at
// once: these tests hear what is asked for, not the queue's timing.
void take(u16 id, int taken)
{
    if (taken || record_refused)
        clips.push_back({CLOCK_getms(), id});
    num_audio = 0;
    next_audio = 0;
}

void listen(bool refused_too)
{
    Transmitter.audio_player = AUDIO_AUDIOFX;
    Transmitter.audio_vol = 10;
    clips.clear();
    record_refused = refused_too;
    AUDIO_WatchQueue(take);
}

bool starts_play(u16 id)
{
    // Ids from VOICE_NUMBER_ZERO up to the hours word continue a play; everything outside that
    // span opens one.
    return id < VOICE_NUMBER_ZERO || id > VOICE_UNIT_BASE + VOICE_UNIT_HOURS;
}

constexpr u16 SECONDS = VOICE_UNIT_BASE + VOICE_UNIT_SECONDS;
constexpr u16 MINUTES = VOICE_UNIT_BASE + VOICE_UNIT_MINUTES;
constexpr u16 HOURS = VOICE_UNIT_BASE + VOICE_UNIT_HOURS;

void decode(Spoken &s)
{
    // `total` holds the finished thousands and `cur` the part still being added up. The words 2,
    // thousand, 300, 45 give total 2000 and cur 345, so 2345.
    s64 total = 0, cur = 0, frac = 0, seconds = 0;
    bool negative = false, after_point = false, time = false;
    for (size_t i = 0; i < s.words.size(); i++) {
        const u16 w = s.words[i];
        const bool last = i + 1 == s.words.size();
        if (w == VOICE_UNIT_BASE + VOICE_UNIT_MINUS && i == 0) {
            negative = true;
        } else if (w == HOURS || w == MINUTES || w == SECONDS) {
            // A time: each count before its word.
            seconds += (total + cur) * (w == HOURS ? 3600 : w == MINUTES ? 60 : 1);
            // The counts start afresh for the next time word: 1 hours 2 minutes 5 seconds adds up
            // as 3600 + 120 + 5 = 3725.
            total = cur = 0;
            time = true;
        } else if (w >= VOICE_NUMBER_ZERO && w <= VOICE_NUMBER_ZERO + 100) {
            if (after_point) {
                // Decimals come digit by digit, and zeros count towards the precision: 7 point 0 5
                // ends with frac 5 and prec 2, hence value 705.
                frac = frac * 10 + (w - VOICE_NUMBER_ZERO);
                s.prec++;
            } else {
                cur += w - VOICE_NUMBER_ZERO;
            }
        } else if (w > VOICE_HUNDREDS_BASE + 1 && w <= VOICE_HUNDREDS_BASE + 9) {
            // Covers 200 to 900; 100 itself is still a number word and is taken by the branch
            // above.
            cur += (w - VOICE_HUNDREDS_BASE) * 100;
        } else if (w == VOICE_THOUSAND) {
            total = (total + cur) * 1000;
            cur = 0;
        } else if (w == VOICE_DECIMAL_POINT) {
            after_point = true;
        } else if (last) {
            // An unmatched word counts as the unit only at the end; earlier ones are passed over.
            s.unit = static_cast<u8>(w - VOICE_UNIT_BASE);
        }
    }
    if (time) {
        s.unit = VOICE_UNIT_TIME;
        s.value = seconds * (negative ? -1 : 1);
        return;
    }
    s64 scale = 1;
    for (u8 i = 0; i < s.prec; i++)
        scale *= 10;
    s.value = ((total + cur) * scale + frac) * (negative ? -1 : 1);
}

}  // namespace

std::string Spoken::text() const
{
    std::string t = "music " + std::to_string(music);
    if (!words.empty())
        t += " value " + std::to_string(value) + " unit " + std::to_string(unit) + " prec " + std::to_string(prec);
    return t;
}

void HEARD_ListenAsked()
{
    listen(true);
}

void HEARD_Listen()
{
    listen(false);
    // Every position of the map has a clip, so that the queue takes every
    // id it can hold.
    for (int i = 0; i < MAX_VOICEMAP_ENTRIES; i++) {
        if (voice_map[i].duration == 0)
            voice_map[i] = {static_cast<u16>(i), 1, ""};
    }
}

std::vector<Spoken> HEARD_Spoken()
{
    std::vector<Spoken> plays;
    for (const Clip &c : clips) {
        // The time compared is that of the play's first clip, so words queued a millisecond later
        // open a new play, even when they are numbers.
        if (plays.empty() || starts_play(c.id) || c.ms != plays.back().ms)
            plays.push_back({c.ms, c.id, {}, 0, 0, 0});
        else
            plays.back().words.push_back(c.id);
    }
    for (Spoken &s : plays)
        decode(s);
    return plays;
}

std::vector<std::string> HEARD_Texts()
{
    std::vector<std::string> texts;
    for (const Spoken &s : HEARD_Spoken())
        texts.push_back(s.text());
    return texts;
}

void HEARD_Clear()
{
    clips.clear();
}

std::vector<u16> HEARD_Clips()
{
    std::vector<u16> ids;
    for (const Clip &c : clips)
        ids.push_back(c.id);
    return ids;
}
