// Tunes from sound files played on the buzzer (heard through the audio
// log), the choice between buzzer and voice, and the words of spoken
// values (heard through the voice queue).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/model_record.h"
#include "config/tx.h"
#include "config/voice.h"
#include "harness.h"
#include "heard.h"
#include "music.h"
#include "target.h"
#include "target/common/emu/audio_log.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

namespace fs = std::filesystem;

// One line of the audio log. Equality includes `ms`, so a test that compares tones builds its
// expected times from the first tone's own time.
struct Tone {
    u32 ms;
    unsigned freq;
    unsigned volume;
    unsigned length;
    bool operator==(const Tone &o) const = default;
};

// Lets gtest print a tone the way the log writes it when a comparison fails, instead of dumping
// its bytes.
std::ostream &operator<<(std::ostream &os, const Tone &t)
{
    return os << t.ms << " tone " << t.freq << " " << t.volume << " " << t.length;
}

// A tone as the tests write it: when, relative to the first, is checked
// apart.
struct Note {
    // 0 is a rest: it takes up its time in the tune but sounds nothing.
    unsigned freq;
    unsigned volume;
    unsigned length;
    bool operator==(const Note &o) const = default;
};

std::ostream &operator<<(std::ostream &os, const Note &n)
{
    return os << n.freq << "/" << n.volume << "/" << n.length;
}

// The queue refuses `id`: its position of the voice map has no clip.
void refuse_clip(u16 id)
{
    // A length of zero makes the queue answer "Voice: mp3 length is zero", and the music code then
    // falls back to the buzzer. The change stays in the shared map, so the tests that loop over
    // cases call HEARD_Listen before each one to start afresh.
    voice_map[id].duration = 0;
}

// Plays music on the emulated transmitter and reads back what the buzzer did. Each test writes its
// own media/sound.ini into a temporary directory, starts a tune, lets emulated time pass and
// collects the tones logged since the last look.
class Music : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The music code opens "media/sound.ini" relative to the current directory, so the test's
        // own file is found only from here.
        fs::current_path(dir.path());
        // 10 is full volume in these tests: a tune without a volume key then plays at 100, and at
        // 5 it plays at 50.
        Transmitter.volume = 10;
        CLOCK_Init();
        SOUND_Init();
        run_ms(100);  // the tick runs from here on
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // log to listen to.
        ASSERT_TRUE(AUDIOLOG_Open(log_path().c_str()));
    }

    std::string log_path() const { return dir.path() + "/audio.log"; }
    // Replaces the whole file. A later call in the same test leaves nothing of the earlier
    // sections.
    void sounds(const std::string &ini) const { dir.write("media/sound.ini", ini); }

    // The tones that began while `ms` passed.
    std::vector<Tone> tones_for(u32 ms)
    {
        // Time has to pass before the log is drained, and the drain has to come before the read;
        // otherwise tones of this stretch would turn up in the next call or not at all.
        run_ms(ms);
        AUDIOLOG_Drain();
        // Skips the part that earlier calls have returned. The log only grows during a test, so
        // `read_` is never past its end, where substr would throw.
        std::istringstream in(read_file(log_path()).substr(read_));
        read_ = read_file(log_path()).size();
        std::vector<Tone> tones;
        std::string word;
        Tone t{};
        // A line reads "<ms> tone <freq> <volume> <length>". Reading stops at the end of the text
        // or at the first field that is not a number.
        while (in >> t.ms >> word >> t.freq >> t.volume >> t.length) {
            EXPECT_EQ(word, "tone");
            tones.push_back(t);
        }
        return tones;
    }
    // Drops the start times, for tests that care about order, pitch, volume and length. It uses up
    // the log just as tones_for does.
    std::vector<Note> notes_for(u32 ms)
    {
        std::vector<Note> notes;
        for (const Tone &t : tones_for(ms))
            notes.push_back({t.freq, t.volume, t.length});
        return notes;
    }
    // The notes of `music` played to its end, and the console meanwhile.
    std::vector<Note> play(u16 music, std::string *console = nullptr)
    {
        // The capture covers just the call that reads the file and starts the tune; the notes
        // sound afterwards, in notes_for.
        std::string out = capture_console([music] { MUSIC_Play(music); });
        // A caller that passes no `console` states that the file gives no message, so an
        // unexpected one fails the test.
        if (console)
            *console = out;
        else
            EXPECT_EQ(out, "");
        // 30 seconds outlast the tunes played this way; the longest, in the test of clamped
        // lengths, takes 2550 + 2550 + 2550 + 10 = 7660 ms.
        return notes_for(30000);
    }

    TempDir dir;
    // Bytes of the log already handed out by tones_for.
    std::size_t read_ = 0;
};

// ---- The note table -----------------------------------------------------------

TEST_F(Music, NoteTableIsTheEqualTemperedScaleFromA220)
{
    // Entry 0 is the rest, with frequency 0, so the scale itself begins at entry 1.
    EXPECT_STREQ(note_map[0].str, "xx");
    EXPECT_EQ(note_map[0].note, 0);
    const char *names[] = {"c", "cx", "d", "dx", "e", "f", "fx", "g", "gx", "a", "ax", "b"};
    EXPECT_STREQ(note_map[1].str, "a");
    EXPECT_STREQ(note_map[2].str, "ax");
    EXPECT_STREQ(note_map[3].str, "b");
    for (int octave = 0; octave < 5; octave++) {
        // Three notes without an octave number come first, so c0 is entry 4. For c2, octave 2 and
        // k 0 give 4 + 24 + 0 = 28, and b4 is entry 4 + 48 + 11 = 63.
        for (int k = 0; k < 12; k++)
            EXPECT_EQ(note_map[4 + 12 * octave + k].str, std::string(names[k]) + std::to_string(octave));
    }
    // Entry 13 is a0 at 440 Hz, and each step multiplies by the twelfth root of two. Entry 1 lies
    // twelve steps lower, at 220; entry 28 is 440 * 2^(15/12) = 1046.5, rounded to 1047.
    for (int i = 1; i < NUM_NOTES; i++)
        EXPECT_EQ(note_map[i].note, std::lround(440 * std::pow(2.0, (i - 13) / 12.0))) << note_map[i].str;
    const std::pair<const char *, unsigned> known[] = {{"a", 220},   {"c0", 262},  {"a0", 440},
                                                       {"c1", 523},  {"c2", 1047}, {"c3", 2093},
                                                       {"c4", 4186}, {"b4", 7902}};
    // Playing some of the notes from a file shows that the name is looked up in the same table and
    // that its frequency reaches the buzzer unchanged.
    for (const auto &[name, hz] : known) {
        sounds(std::string("[startup]\n") + name + "=100\n");
        EXPECT_EQ(play(MUSIC_STARTUP), (std::vector<Note>{{hz, 100, 100}})) << name;
    }
}

// ---- Tunes read from the file ---------------------------------------------------

TEST_F(Music, TunePlaysItsLinesInOrderWithTheirLengthsInTenMsSteps)
{
    // The wanted section stands between two others, so reading too early or too far would add a
    // 500 ms note. Its header and one note are in mixed case, and c2 appears twice to show that a
    // repeated key is a second note and does not replace the first.
    sounds("; a comment\n"
           "[shutdown]\nc0=500\n"
           "[StartUp]\nC2=100\nxx=50\na0=1234\nc2=100\n"
           "[alarm1]\nd0=500\n");
    MUSIC_Play(MUSIC_STARTUP);
    const std::vector<Tone> tones = tones_for(3000);
    ASSERT_EQ(tones.size(), 4u);
    // The absolute start depends on how long the set-up ran, so the expected times are offsets:
    // 100, then 100 + 50 = 150, then 150 + 1230 = 1380.
    const u32 t0 = tones[0].ms;
    EXPECT_EQ(tones, (std::vector<Tone>{{t0, 1047, 100, 100},
                                        {t0 + 100, 0, 100, 50},      // a rest
                                        {t0 + 150, 440, 100, 1230},  // 1234 ms rounded down
                                        {t0 + 1380, 1047, 100, 100}}));
    EXPECT_FALSE(HEADLESS_SoundPlaying());  // ended after its last note
    EXPECT_EQ(MUSIC_TuneEnd(), t0 + 1480);  // what the power-off waits for
}

TEST_F(Music, TuneIsReadAnewAtEveryPlay)
{
    // The same section is played twice with a new file in between; a tune kept from the first play
    // would sound 523 again instead of 587.
    sounds("[saving]\nc1=100\n");
    EXPECT_EQ(play(MUSIC_SAVING), (std::vector<Note>{{523, 100, 100}}));
    sounds("[saving]\nd1=200\n");
    EXPECT_EQ(play(MUSIC_SAVING), (std::vector<Note>{{587, 100, 200}}));
}

TEST_F(Music, VolumeKeyIsAShareOfTheTransmittersVolumeHeldToZeroToHundred)
{
    // The volume played is the key, or 100 without one, times the transmitter's volume over 10.
    // Volume 5 with key 30 gives 15; volume 7 with a key that is no number gives 70, as if the
    // line were absent.
    const struct {
        u8 tx_volume;
        const char *key;  // the volume line, or none
        unsigned played;
        const char *console;
    } cases[] = {
        {10, nullptr, 100, ""},
        {5, nullptr, 50, ""},
        {10, "volume=30", 30, ""},
        {5, "volume=30", 15, ""},
        {10, "volume=150", 100, "media/sound.ini:2: [volume] volume=150: held to 100\n"},
        {10, "volume=-20", 0, "media/sound.ini:2: [volume] volume=-20: held to 0\n"},
        {7, "volume=loud", 70, "media/sound.ini:2: [volume] volume=loud: not a number; ignored\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "none");
        Transmitter.volume = c.tx_volume;
        sounds(std::string("[volume]\n") + (c.key ? std::string(c.key) + "\n" : "") + "e1=100\n");
        std::string console;
        EXPECT_EQ(play(MUSIC_VOLUME, &console), (std::vector<Note>{{659, c.played, 100}}));
        EXPECT_EQ(console, c.console);
    }
}

TEST_F(Music, NoteLengthsThatDoNotFitAreClampedOrDroppedWithAMessage)
{
    // The lines surround both limits: 2560 is cut and 2550 passes without a message, while 10 is
    // the shortest that sounds. The twenty-digit length must count as too long and not wrap to
    // some other number.
    sounds("[startup]\n"
           "c1=2560\n"
           "d1=99999999999999999999\n"
           "e1=2550\n"
           "f1=5\n"  // under 10 ms: sounds nothing
           "g1=-10\n"
           "a1=long\n"
           "b1=10\n");
    std::string console;
    EXPECT_EQ(play(MUSIC_STARTUP, &console),
              (std::vector<Note>{{523, 100, 2550}, {587, 100, 2550}, {659, 100, 2550}, {988, 100, 10}}));
    // f1=5 has no message, since rounding down to 10 ms steps leaves it a length of 0; a negative
    // length and a word are reported and dropped.
    EXPECT_EQ(console, "media/sound.ini:2: [startup] c1=2560: longer than 2550 ms; 2550 played\n"
                       "media/sound.ini:3: [startup] d1=99999999999999999999: longer than 2550 ms; 2550 played\n"
                       "media/sound.ini:6: [startup] g1=-10: not a length in ms; note dropped\n"
                       "media/sound.ini:7: [startup] a1=long: not a length in ms; note dropped\n");
}

TEST_F(Music, NotesPastTheHundredthAreDroppedWithOneMessage)
{
    std::string ini = "[startup]\n";
    // Even steps write d1 and odd ones c1. The first note over the limit has i = 100, so the
    // message names d1, and the four notes after it add no message of their own.
    for (int i = 0; i < 105; i++)
        ini += (i % 2 ? "c1" : "d1") + std::string("=10\n");
    sounds(ini);
    std::string console;
    const std::vector<Note> notes = play(MUSIC_STARTUP, &console);
    EXPECT_EQ(notes.size(), 100u);
    // Line 1 is the header: the 101st note is on line 102.
    EXPECT_EQ(console, "media/sound.ini:102: [startup] d1=10: more than 100 notes; this one and the rest dropped\n");
}

TEST_F(Music, DeviceAndVibrateKeysAreReadWithoutRegardToCase)
{
    // With a voice player present and no device key this music would be spoken, so hearing the
    // buzzer shows that "DEVICE=Buzzer" was understood.
    HEARD_Listen();
    sounds("[Batt_Alarm]\nDEVICE=Buzzer\nVibrate=OFF\nc1=100\n");
    EXPECT_EQ(play(MUSIC_BATT_ALARM), (std::vector<Note>{{523, 100, 100}}));
    EXPECT_TRUE(HEARD_Clips().empty());
}

TEST_F(Music, BadKeysOfThePlayedSectionAreReportedAndTheRestPlays)
{
    // The bad line under [shutdown] must bring no message, as that section is not the one played.
    // The good note comes last, after the bad keys, to show that reading goes on past them.
    sounds("[startup]\nc5=100\ndevice=speaker\nvibrate=maybe\nno separator\nc1=100\n"
           "[shutdown]\nnot read=1\n");
    std::string console;
    EXPECT_EQ(play(MUSIC_STARTUP, &console), (std::vector<Note>{{523, 100, 100}}));
    EXPECT_EQ(console, "media/sound.ini:2: [startup] c5=100: not a note name, device, vibrate or volume; ignored\n"
                       "media/sound.ini:3: [startup] device=speaker: not all, buzzer or voice; ignored\n"
                       "media/sound.ini:4: [startup] vibrate=maybe: not on or off; ignored\n");
    // Here the line without a separator is the only trouble in the file, and it is then reported
    // by number alone.
    sounds("[startup]\nno separator\nc1=100\n");
    EXPECT_EQ(play(MUSIC_STARTUP, &console), (std::vector<Note>{{523, 100, 100}}));
    EXPECT_EQ(console, "media/sound.ini:2: line not read\n");
}

TEST_F(Music, MissingFileSectionOrNotesPlayNothing)
{
    std::string console;
    EXPECT_TRUE(play(MUSIC_STARTUP, &console).empty());
    EXPECT_EQ(console, "ERROR: Could not read media/sound.ini\n");
    // 1 means that the file could not be read or the id is no music. A music whose section is
    // missing from a readable file gives 0, as checked below.
    EXPECT_EQ(MUSIC_GetSound(MUSIC_STARTUP), 1);

    sounds("[shutdown]\nc1=100\n[startup]\ndevice=buzzer\n");
    EXPECT_TRUE(play(MUSIC_STARTUP).empty());  // no section, or no notes in it
    EXPECT_TRUE(play(MUSIC_SAVING).empty());
    EXPECT_EQ(MUSIC_GetSound(MUSIC_SAVING), 0);

    // MUSIC_TOTAL is one past the last music, so it has no section name to look for, and the
    // message gives the number 20 instead.
    EXPECT_TRUE(play(MUSIC_TOTAL, &console).empty());
    EXPECT_EQ(console, "ERROR: Music 20 can not be found in sound.ini");
    // The capture just keeps the expected error message out of the test output.
    capture_console([] { EXPECT_EQ(MUSIC_GetSound(MUSIC_TOTAL), 1); });
}

TEST_F(Music, WithoutTheFileAVoicePlayerSpeaksOnlyValues)
{
    HEARD_Listen();
    // Each call tries the file for itself, hence two errors. The start-up music has no value and
    // stays silent, while the battery value is spoken even though its device setting could not be
    // read.
    std::string console = capture_console([] {
        MUSIC_Play(MUSIC_STARTUP);
        MUSIC_PlayValue(MUSIC_BATT_ALARM, 799, VOICE_UNIT_VOLT, 2);
    });
    EXPECT_EQ(console, "ERROR: Could not read media/sound.ini\nERROR: Could not read media/sound.ini\n");
    EXPECT_EQ(HEARD_Texts(), (std::vector<std::string>{"music 7 value 799 unit 3 prec 2"}));
}

// ---- Buzzer or voice -----------------------------------------------------------------

TEST_F(Music, DeviceKeyAndTheVoicePlayerChooseWhereAMusicPlays)
{
    const std::vector<Note> tune = {{784, 100, 100}};
    // The last two columns follow from the first three: without a device key the voice goes first
    // and the buzzer steps in when it cannot speak, "all" uses both, "buzzer" never speaks, and
    // "voice" still falls back to the buzzer.
    const struct {
        const char *device;  // the device line, or none
        bool voice;          // a voice player is available
        bool queue_takes;    // and takes the clip
        bool spoken;
        bool buzzed;
    } cases[] = {
        {nullptr, false, true, false, true},   {nullptr, true, true, true, false},
        {nullptr, true, false, false, true},   // the queue refuses: the buzzer instead
        {"device=all", true, true, true, true}, {"device=all", false, true, false, true},
        {"device=buzzer", true, true, false, true}, {"device=voice", true, true, true, false},
        {"device=voice", false, true, false, true},  {"device=voice", true, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.device ? c.device : "none") + (c.voice ? " voice" : "") +
                     (c.queue_takes ? "" : " refused"));
        // Has to come before the two changes below: it brings back the voice player and the clip's
        // length that an earlier case took away.
        HEARD_Listen();
        if (!c.voice)
            Transmitter.audio_player = AUDIO_NONE;
        if (!c.queue_takes)
            refuse_clip(MUSIC_DONE_BINDING);
        sounds(std::string("[done_binding]\n") + (c.device ? std::string(c.device) + "\n" : "") + "g1=100\n");
        std::string console;
        EXPECT_EQ(play(MUSIC_DONE_BINDING, &console), c.buzzed ? tune : std::vector<Note>{});
        // The refusal message appears only where the queue was really asked, which needs a voice
        // player.
        EXPECT_EQ(console, c.voice && !c.queue_takes ? "Voice: mp3 length is zero\n" : "");
        EXPECT_EQ(HEARD_Clips(), c.spoken ? std::vector<u16>{MUSIC_DONE_BINDING} : std::vector<u16>{});
    }
}

TEST_F(Music, ClipsAboveTheMusicsOnlySpeakAndOutsideTheVoiceMapAreRefused)
{
    HEARD_Listen();
    sounds("[startup]\nc1=100\n");
    // 21 and 399 have no section in the sound file; they are heard as clips and leave the buzzer
    // silent.
    EXPECT_TRUE(play(21).empty());
    EXPECT_TRUE(play(399).empty());
    std::string console;
    // 400 is the first id past the voice map and 65535 the largest a u16 holds. Both are refused
    // with a message before they reach the queue.
    EXPECT_TRUE(play(400, &console).empty());
    EXPECT_EQ(console, "Music 400 is not a sound id (0...399); not played\n");
    console = capture_console([] { MUSIC_PlayValue(65535, 5, VOICE_UNIT_VOLT, 0); });
    EXPECT_EQ(console, "Music 65535 is not a sound id (0...399); not played\n");
    EXPECT_EQ(HEARD_Clips(), (std::vector<u16>{21, 399}));
    Transmitter.audio_player = AUDIO_NONE;
    // Without a voice player a plain clip has nothing to fall back on, so it passes in silence,
    // without a message, and the count of clips stays at two.
    EXPECT_TRUE(play(250).empty());
    EXPECT_EQ(HEARD_Clips().size(), 2u);
}

TEST_F(Music, NewTuneIsStagedAndLeavesThePlayingOneUntilItStarts)
{
    sounds("[startup]\nc1=500\nd1=500\ne1=500\n"
           "[saving]\n"  // no notes
           "[alarm1]\ng1=100\n");
    MUSIC_Play(MUSIC_STARTUP);
    // After 200 ms only the first note, 500 ms long, has begun.
    const std::vector<Tone> first = tones_for(200);
    ASSERT_EQ(first.size(), 1u);
    // Read while the start-up tune plays: nothing to start, so it goes on.
    MUSIC_Play(MUSIC_SAVING);
    // Reads another tune without starting it; the playing one must not pick up its notes.
    EXPECT_EQ(MUSIC_GetSound(MUSIC_ALARM1), 0);
    capture_console([] { MUSIC_Play(MUSIC_TOTAL); });
    // This takes the clock to about 800 ms after the start: the second note began at 500 and the
    // third is not due until 1000.
    const std::vector<Tone> rest = tones_for(600);
    EXPECT_EQ(rest, (std::vector<Tone>{{first[0].ms + 500, 587, 100, 500}}));
    // A tune with notes stops it and starts from its own first note.
    MUSIC_Play(MUSIC_ALARM1);
    // The third note of the start-up tune never sounds, since the alarm replaced it first.
    const std::vector<Note> after = notes_for(3000);
    EXPECT_EQ(after, (std::vector<Note>{{784, 100, 100}}));
}

// ---- Beeps -----------------------------------------------------------------------------

TEST_F(Music, BeepsAreNoteAndRestPairsOfAtMostFifty)
{
    // Each beep is the note followed by its interval as a rest, so two beeps give four entries.
    // The note name is matched without regard to case.
    MUSIC_Beep("C2", 100, 50, 2);
    EXPECT_EQ(notes_for(1000), (std::vector<Note>{{1047, 100, 100}, {0, 100, 50}, {1047, 100, 100}, {0, 100, 50}}));
    MUSIC_Beep("zz", 100, 0, 2);  // an unknown note is silent; no interval, no rest
    EXPECT_EQ(notes_for(1000), (std::vector<Note>{{0, 100, 100}, {0, 100, 100}}));
    MUSIC_Beep("a0", 100, 100, 0);
    EXPECT_TRUE(notes_for(1000).empty());
    std::string console = capture_console([] { MUSIC_Beep("a0", 3000, 10, 60); });
    // Fifty pairs of 2550 + 10 ms take 128 seconds, so the wait has to be much longer than in the
    // other tests.
    const std::vector<Note> many = notes_for(200000);
    EXPECT_EQ(many.size(), 100u);
    EXPECT_EQ(many.front(), (Note{440, 100, 2550}));
    EXPECT_EQ(console, "Beep: 60 beeps asked, 50 played\nBeep: 3000 ms, 2550 played\n");
}

// ---- Spoken values ---------------------------------------------------------------------

struct SpokenCase {
    // A whole number scaled by ten to the power `prec`: 799 with two decimals is 7.99.
    s32 value;
    VoiceUnit unit;
    u8 prec;
    // The clips expected after the clip of the music itself.
    std::vector<u16> words;
};

TEST_F(Music, ValuesAreSpokenAsNumberWordsWithDecimalsAndUnit)
{
    const u16 VOLT = VOICE_UNIT_BASE + VOICE_UNIT_VOLT;
    // In the expected lists, ids 20 to 119 are the numbers 0 to 99, 120 to 128 the hundreds, 129
    // the thousand, 130 the decimal point and 131 the minus. So 1050 is 1, thousand, 50, and 12.3
    // is 12, point, 3. Decimals are spoken digit by digit. INT_MIN is in the list because its
    // magnitude does not fit an s32.
    const SpokenCase cases[] = {
        {1050, VOICE_UNIT_NONE, 0, {21, 129, 70}},
        {123, VOICE_UNIT_NONE, 1, {32, 130, 23}},
        {0, VOICE_UNIT_NONE, 0, {20}},
        {3725, VOICE_UNIT_TIME, 0, {21, 150, 22, 149, 25, 148}},
        {799, VOICE_UNIT_VOLT, 2, {27, 130, 29, 29, VOLT}},
        {-5, VOICE_UNIT_VOLT, 2, {131, 20, 130, 20, 25, VOLT}},
        {7, VOICE_UNIT_PERCENT, 3, {20, 130, 20, 20, 27, 145}},
        {100, VOICE_UNIT_NONE, 0, {120}},
        {101, VOICE_UNIT_NONE, 0, {120, 21}},
        {200, VOICE_UNIT_NONE, 0, {121}},  // no zero after whole hundreds
        {999, VOICE_UNIT_METERS, 0, {128, 119, 142}},
        {1000, VOICE_UNIT_NONE, 0, {21, 129}},
        {1100, VOICE_UNIT_NONE, 0, {21, 129, 120}},
        {100999, VOICE_UNIT_NONE, 0, {120, 129, 128, 119}},
        // Thousands above 100 are spoken as any number before the thousand.
        {101000, VOICE_UNIT_NONE, 0, {120, 21, 129}},
        {250000, VOICE_UNIT_RPM, 0, {121, 70, 129, 134}},
        {1234567, VOICE_UNIT_NONE, 0, {21, 129, 121, 54, 129, 124, 87}},
        {INT_MAX, VOICE_UNIT_NONE, 0, {22, 129, 120, 67, 129, 123, 103, 129, 125, 67}},
        {INT_MIN, VOICE_UNIT_NONE, 0, {131, 22, 129, 120, 67, 129, 123, 103, 129, 125, 68}},
        {0, VOICE_UNIT_TIME, 0, {}},
        {59, VOICE_UNIT_TIME, 0, {79, 148}},
        {7200, VOICE_UNIT_TIME, 0, {22, 150}},
        {-61, VOICE_UNIT_TIME, 0, {131, 21, 149, 21, 148}},
        // Hours above 100 are any number before the hours word.
        {INT_MAX, VOICE_UNIT_TIME, 0, {124, 116, 129, 124, 43, 150, 34, 149, 27, 148}},
    };
    for (const SpokenCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " unit " + std::to_string(c.unit) + " prec " + std::to_string(c.prec));
        HEARD_Listen();
        // 250 is a clip and no music, so no sound file is needed and nothing but the voice can
        // answer.
        MUSIC_PlayValue(250, c.value, c.unit, c.prec);
        std::vector<u16> expect = {250};
        expect.insert(expect.end(), c.words.begin(), c.words.end());
        const std::vector<u16> clips = HEARD_Clips();
        EXPECT_EQ(clips, expect);
        for (u16 id : clips)
            EXPECT_LT(id, 400);  // every word is in the voice map
    }
}

TEST_F(Music, TooManyDecimalsOrAnUnknownUnitAreSaidAndLeftOut)
{
    HEARD_Listen();
    // Twelve decimals are cut to ten before the entry is queued, so the queued text shows 10 as
    // well.
    std::string console = capture_console([] { MUSIC_PlayValue(250, 1, VOICE_UNIT_NONE, 12); });
    EXPECT_EQ(console, "Voice: 12 decimals asked, 10 spoken\n");
    EXPECT_EQ(HEARD_Spoken().at(0).text(), "music 250 value 1 unit 0 prec 10");
    HEARD_Clear();
    // The unit is dropped but the number stays: clip 25 is the number 5.
    console = capture_console([] { MUSIC_PlayValue(250, 5, static_cast<VoiceUnit>(40), 0); });
    EXPECT_EQ(console, "Voice: unit 40 unknown; value spoken without it\n");
    EXPECT_EQ(HEARD_Clips(), (std::vector<u16>{250, 25}));
}

TEST_F(Music, ValueOfAMusicFollowsItsDevice)
{
    const struct {
        const char *section;
        bool spoken;  // the value is spoken after the music
        bool buzzed;
    } cases[] = {
        {"[telem_alarm1]\nc1=100\n", true, false},
        {"[telem_alarm1]\ndevice=voice\nc1=100\n", true, false},
        {"[telem_alarm1]\ndevice=buzzer\nc1=100\n", false, true},  // never spoken
        {"[telem_alarm1]\ndevice=all\nc1=100\n", false, true},     // the music, no value
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        HEARD_Listen();
        sounds(c.section);
        MUSIC_PlayValue(MUSIC_TELEMALARM1, 42, VOICE_UNIT_AMPS, 0);
        const std::vector<Note> tune = {{523, 100, 100}};
        EXPECT_EQ(notes_for(1000), c.buzzed ? tune : std::vector<Note>{});
        // With device=all the music's own clip may be in the queue too, so the silent cases only
        // rule out the entry with the value.
        const std::vector<std::string> said = HEARD_Texts();
        if (c.spoken)
            EXPECT_EQ(said, (std::vector<std::string>{"music 13 value 42 unit 5 prec 0"}));
        else
            EXPECT_NE(said, (std::vector<std::string>{"music 13 value 42 unit 5 prec 0"}));
    }
    // Without a voice player, or when the queue refuses, the tune instead.
    for (bool refuse : {false, true}) {
        // The first round has no voice player, the second has one whose clip is refused; both must
        // end with the same tune on the buzzer.
        HEARD_Listen();
        if (refuse)
            refuse_clip(MUSIC_TELEMALARM1);
        else
            Transmitter.audio_player = AUDIO_NONE;
        sounds("[telem_alarm1]\nc1=100\n");
        MUSIC_PlayValue(MUSIC_TELEMALARM1, 42, VOICE_UNIT_AMPS, 0);
        EXPECT_EQ(notes_for(1000), (std::vector<Note>{{523, 100, 100}})) << refuse;
    }
    // A clip that is no music: nothing without a voice player.
    HEARD_Listen();
    Transmitter.audio_player = AUDIO_NONE;
    MUSIC_PlayValue(250, 42, VOICE_UNIT_AMPS, 0);
    EXPECT_TRUE(HEARD_Clips().empty());
    EXPECT_TRUE(notes_for(1000).empty());
}

TEST_F(Music, ModelsOwnClipsReplaceTheTimerAndTelemetryAlarms)
{
    // Index 1 belongs to MUSIC_ALARM2 and telemetry index 5 to MUSIC_TELEMALARM6, as both lists
    // count from their first alarm. Alarms whose entry is left untouched keep their standard
    // music.
    Model.voice.timer[1].music = 230;
    Model.voice.telemetry[5].music = 240;
    EXPECT_EQ(MUSIC_GetTimerAlarm(MUSIC_ALARM1), MUSIC_ALARM1);
    EXPECT_EQ(MUSIC_GetTimerAlarm(MUSIC_ALARM2), 230);
    EXPECT_EQ(MUSIC_GetTimerAlarm(MUSIC_ALARM4), MUSIC_ALARM4);
    // An id outside the timer alarms comes back unchanged, and so does a timer alarm given to the
    // telemetry function below.
    EXPECT_EQ(MUSIC_GetTimerAlarm(MUSIC_TELEMALARM2), MUSIC_TELEMALARM2);
    EXPECT_EQ(MUSIC_GetTelemetryAlarm(MUSIC_TELEMALARM1), MUSIC_TELEMALARM1);
    EXPECT_EQ(MUSIC_GetTelemetryAlarm(MUSIC_TELEMALARM6), 240);
    EXPECT_EQ(MUSIC_GetTelemetryAlarm(MUSIC_ALARM2), MUSIC_ALARM2);
}

// ---- The shipped tunes -------------------------------------------------------------------

TEST_F(Music, EveryShippedTuneReadsCleanlyIsShortAndDistinct)
{
    // Leaves the temporary directory for the one with the shipped files, so the relative path now
    // finds the real media/sound.ini.
    fs::current_path(fs::path(ZUVO_SOURCE_DIR) / "filesystem/zuvo10");
    std::vector<std::vector<Note>> tunes;
    for (u16 m = 0; m < MUSIC_TOTAL; m++) {
        SCOPED_TRACE(music_sections[m]);
        EXPECT_EQ(capture_console([m] { MUSIC_Play(m); }), "");
        const std::vector<Tone> tones = tones_for(10000);
        ASSERT_FALSE(tones.empty());
        const Tone &last = tones.back();
        // Measured from the start of the first tone to the end of the last, so rests within the
        // tune count towards the two seconds.
        EXPECT_LE(last.ms + last.length - tones.front().ms, 2000u);
        std::vector<Note> notes;
        for (const Tone &t : tones)
            notes.push_back({t.freq, t.volume, t.length});
        tunes.push_back(notes);
    }
    for (size_t a = 0; a < tunes.size(); a++) {
        for (size_t b = a + 1; b < tunes.size(); b++)
            EXPECT_NE(tunes[a], tunes[b]) << music_sections[a] << " " << music_sections[b];
    }
    // Rests stay in the list as 0, so one in the middle of the start-up or shutdown tune would
    // break the order checked below.
    auto pitches = [&](u16 m) {
        std::vector<unsigned> f;
        for (const Note &n : tunes[m])
            f.push_back(n.freq);
        return f;
    };
    // Counts the notes that are heard, leaving rests out.
    auto sounding = [&](u16 m) {
        size_t n = 0;
        for (const Note &note : tunes[m])
            n += note.freq != 0;
        return n;
    };
    const std::vector<unsigned> up = pitches(MUSIC_STARTUP), down = pitches(MUSIC_SHUTDOWN);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    // Sorted when read backwards means that the pitch never rises; a repeated pitch is allowed.
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    // Each alarm must have strictly more sounding notes than the one before it. The loop stops one
    // short because it looks at m + 1.
    for (u16 m = MUSIC_ALARM1; m < MUSIC_ALARM4; m++)
        EXPECT_LT(sounding(m), sounding(m + 1)) << music_sections[m];
    for (u16 m = MUSIC_TELEMALARM1; m < MUSIC_TELEMALARM6; m++)
        EXPECT_LT(sounding(m), sounding(m + 1)) << music_sections[m];
    // The key click is soft and never waits for the voice player.
    HEARD_Listen();
    // at(0) throws when no tone came, so a silent key click fails too. A voice player is present
    // here, and the click must still go to the buzzer.
    EXPECT_LT(play(MUSIC_KEY_PRESSING).at(0).volume, 50u);
    EXPECT_TRUE(HEARD_Clips().empty());
}

}  // namespace

namespace {

TEST(SoundFileCheck, CheckReadsEverySectionOnceAndRefusesOthers)
{
    TempDir dir;
    dir.write("media/sound.ini", "[startup]\nc1=abc\nbad line\n[shutdown]\nvolume=300\nc1=100\n[other]\nx=1\n");
    const ProgramRun run = run_program({"-C", dir.path(), "--check", "media/sound.ini"}, "");
    EXPECT_EQ(run.out, "media/sound.ini:2: [startup] c1=abc: not a length in ms; note dropped\n"
                       "media/sound.ini:3: no '=' or ':'\n"
                       "media/sound.ini:5: [shutdown] volume=300: held to 100\n"
                       "media/sound.ini:8: [other] is no music's section; ignored\n");
    // The exit status tells a script the outcome: 1 after messages, 0 for a file without any, as
    // the second run shows.
    EXPECT_EQ(run.status, 1);
    dir.write("media/sound.ini", "[startup]\nc1=100\n");
    EXPECT_EQ(run_program({"-C", dir.path(), "--check", "media/sound.ini"}, "").status, 0);
}

}  // namespace
