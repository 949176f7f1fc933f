// The buzzer's tone generator: the tone table, the note hand-over and the
// end of a tune, pulled through SOUND_Fill directly and through the
// headless stream.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/sound.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Written into the buffer before a fill: a frame left unfilled shows.
constexpr float UNFILLED = 9.0f;
constexpr double TOLERANCE = 1e-6;

struct Note {
    unsigned freq;
    unsigned volume;
    u16 msec;
};

// The tune the next-note callback hands out, note by note.
std::vector<Note> tune;
size_t tune_next;
int asks;

u16 next_note()
{
    asks++;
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

struct Fill {
    std::vector<float> left;  // one sample per frame; the right one is equal
    int sounding;
};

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

// Whether the sound still plays after `frames` more frames.
bool sounding_after(unsigned long frames)
{
    constexpr unsigned long CHUNK = 4096;
    std::vector<float> out(2 * CHUNK);
    int sounding = 1;
    while (frames) {
        unsigned long n = std::min(frames, CHUNK);
        sounding = SOUND_Fill(out.data(), n);
        frames -= n;
    }
    return sounding;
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
    void SetUp() override
    {
        HEADLESS_Install();
        restart();
    }
    // The sound module from its start, `then` for the next-note callback.
    static void restart(const std::vector<Note> &then = {})
    {
        SOUND_Reset();
        SOUND_Init();
        tune = then;
        tune_next = 0;
        asks = 0;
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
        Fill f = fill(440);
        EXPECT_TRUE(f.sounding);
        expect_silence(f.left);
        Fill last = fill(1);
        EXPECT_FALSE(last.sounding);
        expect_silence(last.left);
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
        Fill f = fill(3 * SOUND_TABLE_MAX);
        EXPECT_TRUE(f.sounding);
        expect_tone(f.left, 0, f.left.size(), c.period, c.peak, 0);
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
        Fill f = fill(100);
        auto [lo, hi] = std::minmax_element(f.left.begin(), f.left.end());
        EXPECT_FLOAT_EQ(*hi, volume / 100.0f);
        EXPECT_FLOAT_EQ(*lo, -(volume / 100.0f));
    }
}

TEST_F(Sound, ThreeNoteTuneAsksForTheNextNoteAsEachEnds)
{
    // 10 ms, 20 ms and 5 ms: 441, 882 and 220 frames.
    play_tune({{441, 100, 10}, {882, 50, 20}, {2205, 25, 5}});
    std::vector<float> samples;
    std::vector<int> asks_after;  // the count of asks after each frame
    int sounding = 1;
    for (int frame = 0; frame < 2000 && sounding; frame++) {
        Fill f = fill(1);
        samples.push_back(f.left[0]);
        asks_after.push_back(asks);
        sounding = f.sounding;
    }
    EXPECT_EQ(asks, 3);
    EXPECT_EQ(tune_next, 2u);  // twice a length, then 0
    ASSERT_EQ(samples.size(), 1543u);
    EXPECT_EQ(asks_after[439], 0);
    EXPECT_EQ(asks_after[440], 1);
    EXPECT_EQ(asks_after[1321], 1);
    EXPECT_EQ(asks_after[1322], 2);
    EXPECT_EQ(asks_after[1541], 2);
    EXPECT_EQ(asks_after[1542], 3);
    // Each new note starts at the beginning of its period.
    expect_tone(samples, 0, 441, 100, 1.0);
    expect_tone(samples, 441, 882, 50, 0.5);
    expect_tone(samples, 1323, 220, 20, 0.25);
    EXPECT_FALSE(fill(64).sounding);
}

TEST_F(Sound, EndOfTuneFillsTheRestOfTheBufferWithSilence)
{
    play_tune({{440, 100, 1}, {880, 100, 1}});  // 44 + 44 frames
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
        int asks;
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
        Fill f = fill(1000);
        EXPECT_FALSE(f.sounding);
        EXPECT_EQ(asks, c.asks);
        expect_tone(f.left, 0, c.frames, 100, 1.0);
        expect_silence(f.left, c.frames);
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
        EXPECT_TRUE(sounding_after(c.frames - 1));
        EXPECT_FALSE(sounding_after(1));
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
        fill(130);
        SOUND_SetFrequency(441, 100);  // a 100-sample period
        if (c.restart)
            SOUND_Start(1000, nullptr, 0);
        // The position 130 carries on, reduced into the new period.
        Fill f = fill(150);
        expect_tone(f.left, 0, f.left.size(), 100, 1.0, 30);
    }
}

// A face with nothing but a stream, whose answers the test chooses.
struct FakeStream {
    int init_result;
    int start_result;
    std::string log;
};
FakeStream fake;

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

TEST_F(Sound, HeadlessStreamPlaysATuneToItsEnd)
{
    tune = {{880, 100, 50}};
    tune_next = 0;
    SOUND_SetFrequency(440, 100);
    SOUND_StartWithoutVibrating(100, next_note);
    EXPECT_TRUE(HEADLESS_SoundPlaying());
    HEADLESS_Advance(100);
    EXPECT_EQ(asks, 1);
    HEADLESS_Advance(49);
    EXPECT_TRUE(HEADLESS_SoundPlaying());
    EXPECT_EQ(asks, 1);
    HEADLESS_Advance(1);
    EXPECT_FALSE(HEADLESS_SoundPlaying());
    EXPECT_EQ(asks, 2);
}

TEST_F(Sound, StopEndsTheHeadlessStream)
{
    SOUND_SetFrequency(440, 100);
    SOUND_Start(1000, nullptr, 0);
    HEADLESS_Advance(10);
    SOUND_Stop();
    EXPECT_FALSE(HEADLESS_SoundPlaying());
    HEADLESS_Advance(10);
    EXPECT_FALSE(HEADLESS_SoundPlaying());
}

}  // namespace
