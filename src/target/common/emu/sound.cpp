// The buzzer's tone generator: one period of a sine wave, played note after
// note into the face's stereo stream.
//
// SOUND_Fill runs on the audio library's thread on the window face. The main
// flow touches the note state (phase, duration, callback) only with the
// stream stopped. The tone table is the exception: SOUND_SetFrequency is
// called from the main flow while a tune may still be playing and from the
// next-note callback on the audio thread, so the table is double-buffered:
// the new tone is written into the buffer not being played and then
// published. The player therefore sees a whole tone, and even a torn one
// never reads outside its buffer.
//
// The record of the last request (EMU_LastTone) is kept in relaxed atomics
// beside the note state: the next-note callback may set a tone on the audio
// thread, and the stream itself never reads the record.
#include "target/common/emu/sound.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <numbers>

#include "target.h"
#include "target/common/emu/face.h"

namespace {

constexpr int TONE_BUFFERS = 2;
constexpr unsigned MAX_VOLUME = 100;

struct Tone {
    std::atomic<float> sine[SOUND_TABLE_MAX];  // one period, scaled by the volume
    std::atomic<int> table_size;               // always 1 … SOUND_TABLE_MAX
};
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

struct SoundState {
    Tone tone[TONE_BUFFERS];
    std::atomic<int> playing_tone;  // the buffer the stream reads
    int phase;                      // next sample index
    int duration;                   // samples left in the current note
    bool sounding;                  // a tune is under way
    int enable;                     // once 0, every start is ignored
    SoundNextNote next_note_cb;
};
SoundState paData;

struct LastTone {
    std::atomic<unsigned> freq;
    std::atomic<unsigned> volume;
    std::atomic<unsigned> msec;
    std::atomic<u32> starts;
};
LastTone last_tone;

int samples_for(unsigned long msec)
{
    u64 samples = static_cast<u64>(msec) * SOUND_SAMPLE_RATE / 1000;
    return static_cast<int>(std::min<u64>(samples, INT_MAX));
}

int period_for(unsigned freq)
{
    if (freq == 0)
        return SOUND_TABLE_MAX;
    // Below 176 Hz the period would not fit: such a tone plays a little high.
    // Above the sample rate one sample of sin(0) is left: silence.
    return static_cast<int>(std::clamp<unsigned>(SOUND_SAMPLE_RATE / freq, 1, SOUND_TABLE_MAX));
}

void write_tone(Tone &tone, int table_size, unsigned volume)
{
    double scale = static_cast<double>(volume) / MAX_VOLUME;
    for (int i = 0; i < table_size; i++) {
        double angle = 2 * std::numbers::pi * i / table_size;
        tone.sine[i].store(static_cast<float>(std::sin(angle) * scale), std::memory_order_relaxed);
    }
    tone.table_size.store(table_size, std::memory_order_relaxed);
}

void clear_state()
{
    for (Tone &tone : paData.tone)
        write_tone(tone, SOUND_TABLE_MAX, 0);
    paData.playing_tone.store(0);
    paData.phase = 0;
    paData.duration = 0;
    paData.sounding = false;
    paData.enable = 0;
    paData.next_note_cb = nullptr;
    last_tone.freq.store(0, std::memory_order_relaxed);
    last_tone.volume.store(0, std::memory_order_relaxed);
    last_tone.msec.store(0, std::memory_order_relaxed);
    last_tone.starts.store(0, std::memory_order_relaxed);
}

// The current note is over: take the next one, or end the tune.
bool next_note()
{
    u16 msec = paData.next_note_cb ? paData.next_note_cb() : 0;
    if (msec == 0) {
        paData.sounding = false;
        return false;
    }
    paData.duration = samples_for(msec);
    paData.phase = 0;
    return true;
}

float next_sample()
{
    const Tone &tone = paData.tone[paData.playing_tone.load(std::memory_order_acquire)];
    int table_size = tone.table_size.load(std::memory_order_relaxed);
    // A new tone may be shorter than the old position.
    paData.phase %= table_size;
    return tone.sine[paData.phase++].load(std::memory_order_relaxed);
}

}  // namespace

void SOUND_Reset()
{
    clear_state();
}

void SOUND_Init()
{
    clear_state();
    paData.enable = EMU_Face().sound_init();
}

void SOUND_SetFrequency(unsigned freq, unsigned volume)
{
    last_tone.freq.store(freq, std::memory_order_relaxed);
    last_tone.volume.store(volume, std::memory_order_relaxed);
    if (freq == 0)
        volume = 0;
    int spare = 1 - paData.playing_tone.load(std::memory_order_relaxed);
    write_tone(paData.tone[spare], period_for(freq), std::min(volume, MAX_VOLUME));
    paData.playing_tone.store(spare, std::memory_order_release);
}

void SOUND_Start(unsigned msec, SoundNextNote next_note_cb, u8 /*vibrate*/)
{
    last_tone.msec.store(msec, std::memory_order_relaxed);
    last_tone.starts.fetch_add(1, std::memory_order_relaxed);
    if (!paData.enable)
        return;
    EMU_Face().sound_stop();
    // The phase carries on: a new tone continues the old waveform.
    paData.duration = samples_for(msec);
    paData.next_note_cb = next_note_cb;
    paData.sounding = true;
    if (!EMU_Face().sound_start()) {
        paData.enable = 0;
        paData.sounding = false;
    }
}

void SOUND_StartWithoutVibrating(unsigned msec, SoundNextNote next_note_cb)
{
    SOUND_Start(msec, next_note_cb, 0);
}

void SOUND_Stop()
{
    if (!paData.enable)
        return;
    EMU_Face().sound_stop();
    paData.sounding = false;
}

EmuTone EMU_LastTone()
{
    return {last_tone.freq.load(std::memory_order_relaxed), last_tone.volume.load(std::memory_order_relaxed),
            last_tone.msec.load(std::memory_order_relaxed), last_tone.starts.load(std::memory_order_relaxed)};
}

int SOUND_Fill(float *out, unsigned long frames)
{
    unsigned long i = 0;
    for (; i < frames && paData.sounding; i++) {
        // A note shorter than one sample is over before it starts.
        if (paData.duration <= 0 && !next_note())
            break;
        float sample = next_sample();
        out[2 * i] = sample;
        out[2 * i + 1] = sample;
        if (--paData.duration <= 0 && !next_note()) {
            i++;
            break;
        }
    }
    std::fill(out + 2 * i, out + 2 * frames, 0.0f);
    return paData.sounding;
}
