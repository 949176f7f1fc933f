// The buzzer's tone generator: the tone table, the note hand-over and the
// end of a tune, played by the tick and pulled as the audio thread pulls
// them; the ring that hands the samples over; the headless stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "target.h"
#include "target/common/emu/audio_log.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/face.h"
#include "target/common/emu/sound.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Written into the buffer before a pull: a frame left unfilled shows.
constexpr float UNFILLED = 9.0f;
constexpr double TOLERANCE = 1e-6;

struct Note {
    unsigned freq;
    unsigned volume;
    u16 msec;
};

// When the next-note callback was asked, and whether from inside the tick.
struct Ask {
    u32 ms;
    bool in_tick;
};

// The tune the next-note callback hands out, note by note.
std::vector<Note> tune;
size_t tune_next;
std::vector<Ask> asks;
bool in_tick;

u16 next_note()
{
    asks.push_back({HEADLESS_Now(), in_tick});
    if (tune_next >= tune.size())
        return 0;
    const Note &n = tune[tune_next++];
    SOUND_SetFrequency(n.freq, n.volume);
    return n.msec;
}

// Plays the first note now and hands out the others when asked.
void play_tune(const std::vector<Note> &notes)
{
    tune.assign(notes.begin() + 1, notes.end());
    tune_next = 0;
    SOUND_SetFrequency(notes[0].freq, notes[0].volume);
    SOUND_Start(notes[0].msec, next_note, 0);
}

// One millisecond as the device's timer interrupt would run it.
void tick()
{
    HEADLESS_Stall(1);
    in_tick = true;
    ALARMhandler();
    in_tick = false;
}

struct Fill {
    std::vector<float> left;  // one sample per frame; the right one is equal
    int sounding;
};

// The stream's pull, as the audio thread makes it.
Fill fill(unsigned long frames)
{
    std::vector<float> out(2 * frames, UNFILLED);
    Fill f{{}, SOUND_Fill(out.data(), frames)};
    for (unsigned long i = 0; i < frames; i++) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
        f.left.push_back(out[2 * i]);
    }
    return f;
}

struct Played {
    std::vector<float> left;  // every frame pulled, in order
    u32 ended_ms;             // when the pull first said the end; 0 while it plays
    unsigned long frames;     // the count, kept without the samples as well
};

// Runs `ms` milliseconds, after each tick pulling what it rendered, up to
// the end of the sound.
Played play(u32 ms, bool keep = true)
{
    Played p{{}, 0, 0};
    for (u32 i = 0; i < ms && !p.ended_ms; i++) {
        tick();
        Fill f = fill(SOUND_Buffered());
        p.frames += f.left.size();
        if (keep)
            p.left.insert(p.left.end(), f.left.begin(), f.left.end());
        if (!f.sounding)
            p.ended_ms = HEADLESS_Now();
    }
    return p;
}

double sine_at(int i, int period, double peak)
{
    return peak * std::sin(2 * std::numbers::pi * (i % period) / period);
}

void expect_tone(const std::vector<float> &samples, size_t from, size_t count, int period,
                 double peak, int first_phase = 0)
{
    ASSERT_LE(from + count, samples.size());
    for (size_t i = 0; i < count; i++)
        ASSERT_NEAR(samples[from + i], sine_at(first_phase + static_cast<int>(i), period, peak),
                    TOLERANCE)
            << "sample " << from + i;
}

void expect_silence(const std::vector<float> &samples, size_t from = 0)
{
    for (size_t i = from; i < samples.size(); i++)
        ASSERT_EQ(samples[i], 0.0f) << "sample " << i;
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override { restart(); }
    // The sound module from its start, `then` for the next-note callback.
    static void restart(const std::vector<Note> &then = {})
    {
        HEADLESS_Install();  // the clock at 0
        EMU_Reset();         // nothing armed: the tick serves the sound alone
        SOUND_Init();
        tune = then;
        tune_next = 0;
        asks.clear();
    }
};

TEST_F(Sound, SilenceLastsTheGivenTime)
{
    struct Case {
        const char *name;
        bool set_tone;
    };
    for (const Case &c : {Case{"frequency 0 at volume 50", true}, Case{"no tone set yet", false}}) {
        SCOPED_TRACE(c.name);
        restart();
        if (c.set_tone)
            SOUND_SetFrequency(0, 50);
        SOUND_Start(10, nullptr, 0);
        u32 start = HEADLESS_Now();
        Played p = play(20);
        EXPECT_EQ(p.left.size(), 441u);
        expect_silence(p.left);
        EXPECT_EQ(p.ended_ms, start + 10);
    }
}

TEST_F(Sound, ToneTableHoldsOnePeriodScaledByTheVolume)
{
    struct Case {
        unsigned freq;
        unsigned volume;
        int period;
        double peak;
    };
    const Case cases[] = {
        {440, 100, 100, 1.0},
        {440, 50, 100, 0.5},
        {220, 100, 200, 1.0},
        {177, 100, 249, 1.0},
        {150, 100, 250, 1.0},     // a longer period does not fit the table
        {1, 100, 250, 1.0},
        {440, 150, 100, 1.0},     // volume beyond 100 % would overdrive the output
        {440, 0, 100, 0.0},
        {22050, 100, 2, 1.0},
        {44100, 100, 1, 1.0},
        {50000, 100, 1, 1.0},     // above the sample rate: a one-sample period
        {4000000000u, 100, 1, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz at " << c.volume << " %");
        SOUND_SetFrequency(c.freq, c.volume);
        SOUND_Start(1000, nullptr, 0);
        Played p = play(18);
        EXPECT_EQ(p.ended_ms, 0u);
        ASSERT_GE(p.left.size(), 3u * SOUND_TABLE_MAX);
        expect_tone(p.left, 0, p.left.size(), c.period, c.peak, 0);
        SOUND_Stop();
        restart();
    }
}

TEST_F(Sound, A440ToneSpansTheVolume)
{
    for (unsigned volume : {100u, 50u}) {
        SCOPED_TRACE(volume);
        SOUND_SetFrequency(440, volume);
        SOUND_Start(1000, nullptr, 0);
        Played p = play(3);
        auto [lo, hi] = std::minmax_element(p.left.begin(), p.left.end());
        EXPECT_FLOAT_EQ(*hi, volume / 100.0f);
        EXPECT_FLOAT_EQ(*lo, -(volume / 100.0f));
    }
}

// Muting silences the speaker, not the tune: the same number of frames is
// pulled, and the tone is back where it would be when unmuted.
TEST_F(Sound, MutedSpeakerPlaysSilenceInTimeWithTheTune)
{
    SOUND_SetFrequency(441, 100);  // a 100-sample period
    SOUND_Start(1000, nullptr, 0);
    EMU_SetSoundMuted(true);
    Played muted = play(3);
    ASSERT_EQ(muted.frames, 3u * SOUND_SAMPLE_RATE / 1000);
    expect_silence(muted.left);
    EMU_SetSoundMuted(false);
    Played heard = play(2);
    expect_tone(heard.left, 0, heard.left.size(), 100, 1.0, static_cast<int>(muted.frames));
    EMU_SetSoundMuted(true);
    EMU_Reset();
    EXPECT_FALSE(EMU_SoundMuted());
}

TEST_F(Sound, ThreeNoteTuneAsksForTheNextNoteInTheTickAsEachEnds)
{
    // 10 ms, 20 ms and 5 ms: 441, 882 and 220 frames, from the frames of
    // millisecond 1 (44 to 88) on. Each note ends in the tick that renders
    // its last frame: frame 485 in millisecond 10, 1367 in 30, 1587 in 35.
    play_tune({{441, 100, 10}, {882, 50, 20}, {2205, 25, 5}});
    Played p = play(100);
    ASSERT_EQ(asks.size(), 3u);
    EXPECT_EQ(tune_next, 2u);  // twice a length, then 0
    const u32 ask_ms[] = {10, 30, 35};
    for (size_t i = 0; i < asks.size(); i++) {
        EXPECT_EQ(asks[i].ms, ask_ms[i]) << "ask " << i;
        EXPECT_TRUE(asks[i].in_tick) << "ask " << i;
    }
    EXPECT_EQ(p.ended_ms, 35u);
    ASSERT_EQ(p.left.size(), 1543u);
    // Each new note starts at the beginning of its period.
    expect_tone(p.left, 0, 441, 100, 1.0);
    expect_tone(p.left, 441, 882, 50, 0.5);
    expect_tone(p.left, 1323, 220, 20, 0.25);
    EXPECT_FALSE(fill(64).sounding);
}

TEST_F(Sound, PullNeverAsksForANoteAndGivesSilenceUntilTheTickRenders)
{
    play_tune({{440, 100, 1}, {880, 100, 1}, {441, 100, 1}});
    // The audio thread pulls far past the whole tune; no tick comes.
    Fill early = fill(1000);
    EXPECT_TRUE(early.sounding);
    expect_silence(early.left);
    EXPECT_TRUE(asks.empty());
    // Millisecond 1 renders frames 44 to 88: all of the first note; the
    // second is asked for at once, in the tick.
    tick();
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_TRUE(asks[0].in_tick);
    Fill f = fill(100);
    EXPECT_TRUE(f.sounding);
    expect_tone(f.left, 0, 44, 100, 1.0);
    // Pulled past what was rendered: silence, not the samples of before.
    expect_silence(f.left, 44);
    EXPECT_EQ(asks.size(), 1u);
}

TEST_F(Sound, EndOfTuneFillsTheRestOfTheBufferWithSilence)
{
    play_tune({{440, 100, 1}, {880, 100, 1}});  // 44 + 44 frames
    tick();
    tick();
    Fill f = fill(128);
    EXPECT_FALSE(f.sounding);
    expect_tone(f.left, 0, 44, 100, 1.0);
    expect_tone(f.left, 44, 44, 50, 1.0);
    expect_silence(f.left, 88);
    Fill after = fill(64);
    EXPECT_FALSE(after.sounding);
    expect_silence(after.left);
}

TEST_F(Sound, NoteShorterThanOneSampleEndsAtOnce)
{
    struct Case {
        const char *name;
        SoundNextNote next;
        std::vector<Note> then;
        size_t frames;
        size_t asks;
    };
    const Case cases[] = {
        {"single tone", nullptr, {}, 0, 0},
        {"last note of a tune", next_note, {}, 0, 1},
        {"followed by a 10 ms note", next_note, {{441, 100, 10}}, 441, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart(c.then);
        SOUND_SetFrequency(440, 100);
        SOUND_Start(0, c.next, 0);
        Played p = play(30);
        EXPECT_NE(p.ended_ms, 0u);
        EXPECT_EQ(asks.size(), c.asks);
        ASSERT_EQ(p.left.size(), c.frames);
        expect_tone(p.left, 0, c.frames, 100, 1.0);
    }
}

TEST_F(Sound, LongNotesLastTheirFullTime)
{
    struct Case {
        const char *name;
        unsigned start_msec;
        std::vector<Note> then;
        unsigned long frames;
    };
    // Both overflow 32 bits in msec x 44100: a 100 s start and the longest
    // note the callback can return.
    const Case cases[] = {
        {"100 s start", 100000, {}, 4410000},
        {"65535 ms from the callback", 10, {{440, 100, 65535}}, 441 + 2890093},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart(c.then);
        SOUND_SetFrequency(440, 100);
        SOUND_Start(c.start_msec, next_note, 0);
        Played p = play(200000, false);
        EXPECT_NE(p.ended_ms, 0u);
        EXPECT_EQ(p.frames, c.frames);
    }
}

TEST_F(Sound, PhaseContinuesIntoANewTone)
{
    struct Case {
        const char *name;
        bool restart;
    };
    for (const Case &c : {Case{"new start", true}, Case{"tone changed while playing", false}}) {
        SCOPED_TRACE(c.name);
        restart();
        SOUND_SetFrequency(220, 100);  // a 200-sample period
        SOUND_Start(1000, nullptr, 0);
        EXPECT_EQ(play(3).left.size(), 132u);
        SOUND_SetFrequency(441, 100);  // a 100-sample period
        if (c.restart)
            SOUND_Start(1000, nullptr, 0);
        // The position 132 carries on, reduced into the new period.
        Played p = play(4);
        expect_tone(p.left, 0, p.left.size(), 100, 1.0, 32);
    }
}

TEST_F(Sound, LeadRendersAheadOfTheClockWithTheSameSamples)
{
    const std::vector<Note> notes = {{441, 100, 10}, {882, 50, 20}, {2205, 25, 5}};
    play_tune(notes);
    Played plain = play(100);
    ASSERT_EQ(plain.left.size(), 1543u);

    constexpr u32 LEAD = 441;  // 10 ms
    restart(notes);
    SOUND_SetLead(LEAD);
    play_tune(notes);
    tick();
    EXPECT_EQ(SOUND_Buffered(), 44u + LEAD);  // millisecond 1 and 10 ms more
    std::vector<float> ahead = fill(SOUND_Buffered()).left;
    Played rest = play(100);
    ahead.insert(ahead.end(), rest.left.begin(), rest.left.end());
    EXPECT_EQ(ahead, plain.left);
    // Each note is asked for 10 ms early; the first in the first tick.
    const u32 ask_ms[] = {1, 20, 25};
    ASSERT_EQ(asks.size(), std::size(ask_ms));
    for (size_t i = 0; i < asks.size(); i++)
        EXPECT_EQ(asks[i].ms, ask_ms[i]) << "ask " << i;
}

TEST_F(Sound, LateTickCatchesUpWithoutLosingSamples)
{
    struct Case {
        const char *name;
        u32 stall_ms;
    };
    // The second stall is longer than the ring: the tick renders what fits
    // and the next ones the rest.
    for (const Case &c : {Case{"50 ms", 50}, Case{"1 s", 1000}}) {
        SCOPED_TRACE(c.name);
        restart();
        SOUND_SetFrequency(441, 100);
        SOUND_Start(2000, nullptr, 0);
        Played before = play(10);
        HEADLESS_Stall(c.stall_ms);
        Played after = play(3000);
        EXPECT_NE(after.ended_ms, 0u);
        std::vector<float> all = before.left;
        all.insert(all.end(), after.left.begin(), after.left.end());
        ASSERT_EQ(all.size(), 88200u);
        expect_tone(all, 0, all.size(), 100, 1.0);
    }
}

TEST_F(Sound, TickIsDueWhileTheSoundIsUnderWay)
{
    u32 at = 0;
    EXPECT_FALSE(CLOCK_NextDeadline(&at));
    SOUND_SetFrequency(440, 100);
    SOUND_Start(3, nullptr, 0);
    ASSERT_TRUE(CLOCK_NextDeadline(&at));
    EXPECT_EQ(at, HEADLESS_Now());  // the first samples are due at once
    for (int ms = 0; ms < 2; ms++) {
        tick();
        ASSERT_TRUE(CLOCK_NextDeadline(&at));
        EXPECT_EQ(at, HEADLESS_Now() + 1);
    }
    tick();  // renders the last frame
    EXPECT_FALSE(CLOCK_NextDeadline(&at));
    SOUND_Start(1000, nullptr, 0);
    tick();
    SOUND_Stop();
    EXPECT_FALSE(CLOCK_NextDeadline(&at));
}

TEST(SoundRing, HandsOverInOrderWithoutStaleSamples)
{
    // Each step writes or reads `count` samples; written samples count up
    // from 1, so a sample read twice, skipped or stale shows.
    struct Step {
        bool write;
        u32 count;
        u32 done;  // what the call handled
    };
    const Step steps[] = {
        {false, 4, 0},  // the consumer ahead: nothing to read
        {true, 5, 5},
        {false, 3, 3},  // the producer ahead
        {true, 6, 6},   // wraps round the end of the buffer
        {true, 1, 0},   // full: nothing is overwritten
        {false, 8, 8},
        {false, 2, 0},  // drained: the old slots are not handed out again
        {true, 7, 7},
        {false, 3, 3},
        {true, 4, 4},
        {false, 9, 8},  // more asked than written
    };
    SoundRing<8> ring{};
    float next_written = 1;
    float next_read = 1;
    for (size_t i = 0; i < std::size(steps); i++) {
        const Step &s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        float samples[16];
        std::fill(std::begin(samples), std::end(samples), UNFILLED);
        if (s.write) {
            for (u32 k = 0; k < s.count; k++)
                samples[k] = next_written + static_cast<float>(k);
            u32 done = ring.write(samples, s.count);
            EXPECT_EQ(done, s.done);
            next_written += static_cast<float>(done);
        } else {
            u32 done = ring.read(samples, s.count);
            EXPECT_EQ(done, s.done);
            for (u32 k = 0; k < done; k++)
                EXPECT_EQ(samples[k], next_read++);
            for (u32 k = done; k < 16; k++)
                EXPECT_EQ(samples[k], UNFILLED) << "sample " << k;
        }
        EXPECT_EQ(ring.buffered(), static_cast<u32>(next_written - next_read));
        EXPECT_EQ(ring.room(), 8 - ring.buffered());
    }
}

TEST(SoundRing, ConsumerThreadReadsEverySampleOnceInOrder)
{
    SoundRing<64> ring{};
    constexpr u32 TOTAL = 200000;
    std::thread producer([&ring] {
        float chunk[13];
        u32 sent = 0;
        while (sent < TOTAL) {
            u32 n = std::min<u32>(1 + sent % 13, TOTAL - sent);
            for (u32 k = 0; k < n; k++)
                chunk[k] = static_cast<float>(sent + k);
            u32 done = ring.write(chunk, n);
            sent += done;
            if (done == 0)
                std::this_thread::yield();
        }
    });
    u32 got = 0;
    bool in_order = true;
    float chunk[29];
    while (got < TOTAL) {
        u32 n = ring.read(chunk, 1 + got % 29);
        for (u32 k = 0; k < n; k++)
            in_order = in_order && chunk[k] == static_cast<float>(got + k);
        got += n;
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(ring.buffered(), 0u);
}

// A face with nothing but a clock and a stream, whose answers the test
// chooses.
struct FakeStream {
    int init_result;
    int start_result;
    std::string log;
};
FakeStream fake;
u32 fake_ms;

u64 fake_now()
{
    return u64{fake_ms} * 1000;
}

int fake_init()
{
    fake.log += "init ";
    return fake.init_result;
}

int fake_start()
{
    fake.log += "start ";
    return fake.start_result;
}

void fake_stop()
{
    fake.log += "stop ";
}

TEST_F(Sound, FailedStreamDisablesSoundForTheRun)
{
    EmuFace face{};
    face.now_us = fake_now;
    face.sound_init = fake_init;
    face.sound_start = fake_start;
    face.sound_stop = fake_stop;
    struct Case {
        int init_result;
        int start_result;
        const char *log;
    };
    const Case cases[] = {
        {1, 1, "init stop start stop start stop "},
        {0, 1, "init "},  // no device
        {1, 0, "init stop start "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        fake = FakeStream{c.init_result, c.start_result, {}};
        EMU_SetFace(&face);
        SOUND_Reset();
        SOUND_Init();
        SOUND_SetFrequency(440, 100);
        SOUND_Start(100, nullptr, 0);
        SOUND_StartWithoutVibrating(100, nullptr);
        SOUND_Stop();
        EXPECT_EQ(fake.log, c.log);
    }
    HEADLESS_Install();
}

// With no device but an audio log, the tick plays the tune for the log
// alone: the stream is never opened and nothing is handed over.
TEST_F(Sound, NoDeviceWithAnAudioLogStillSequencesTheTune)
{
    char path[] = "/tmp/zuvo10-audio-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EmuFace face{};
    face.now_us = fake_now;
    face.sound_init = fake_init;
    face.sound_start = fake_start;
    face.sound_stop = fake_stop;
    fake = FakeStream{0, 1, {}};
    EMU_SetFace(&face);
    ASSERT_TRUE(AUDIOLOG_Open(path));
    SOUND_Init();
    play_tune({{440, 100, 20}, {880, 50, 30}});
    for (fake_ms = 1; fake_ms <= 100; fake_ms++)
        ALARMhandler();
    fake_ms = 0;
    AUDIOLOG_Close();
    std::ifstream in(path);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    std::remove(path);
    EXPECT_EQ(log, "1 tone 440 100 20\n21 tone 880 50 30\n");
    EXPECT_EQ(fake.log, "init ");
    EXPECT_EQ(SOUND_Buffered(), 0u);
    EXPECT_EQ(asks.size(), 2u);  // the second note, then the end
    HEADLESS_Install();
}

class HeadlessSound : public Sound {
protected:
    void SetUp() override
    {
        Sound::SetUp();
        CLOCK_Init();
        HEADLESS_Advance(100);  // the tick's first run comes 100 ms after start
    }
};

TEST_F(HeadlessSound, StreamPlaysATuneToItsEnd)
{
    tune = {{880, 100, 50}};
    tune_next = 0;
    SOUND_SetFrequency(440, 100);
    SOUND_StartWithoutVibrating(100, next_note);
    EXPECT_TRUE(HEADLESS_SoundPlaying());
    HEADLESS_Advance(99);
    EXPECT_TRUE(asks.empty());
    HEADLESS_Advance(1);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].ms, 200u);
    HEADLESS_Advance(49);
    EXPECT_TRUE(HEADLESS_SoundPlaying());
    EXPECT_EQ(asks.size(), 1u);
    HEADLESS_Advance(1);
    EXPECT_FALSE(HEADLESS_SoundPlaying());
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].ms, 250u);
    EXPECT_EQ(SOUND_Buffered(), 0u);  // the stream took every sample
}

TEST_F(HeadlessSound, StallIsMadeUpByTheNextMillisecond)
{
    SOUND_SetFrequency(440, 100);
    SOUND_Start(100, nullptr, 0);
    HEADLESS_Advance(10);
    HEADLESS_Stall(88);
    EXPECT_TRUE(HEADLESS_SoundPlaying());
    HEADLESS_Advance(1);  // renders and pulls the 88 ms held back and this one
    EXPECT_TRUE(HEADLESS_SoundPlaying());
    HEADLESS_Advance(1);
    EXPECT_FALSE(HEADLESS_SoundPlaying());
}

TEST_F(HeadlessSound, StopEndsTheStream)
{
    SOUND_SetFrequency(440, 100);
    SOUND_Start(1000, nullptr, 0);
    HEADLESS_Advance(10);
    SOUND_Stop();
    EXPECT_FALSE(HEADLESS_SoundPlaying());
    EXPECT_EQ(SOUND_Buffered(), 0u);
    HEADLESS_Advance(10);
    EXPECT_FALSE(HEADLESS_SoundPlaying());
    EXPECT_EQ(SOUND_Buffered(), 0u);  // nothing rendered after the stop
}

}  // namespace
