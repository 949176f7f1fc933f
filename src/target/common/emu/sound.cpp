// The buzzer's tone generator: one period of a sine wave, played note after
// note into the face's stereo stream.
//
// The notes are played by the tick (SOUND_Tick, from ALARMhandler), so the
// next-note callback runs in the firmware's flow, as the device's timer
// interrupt would run it. The tick renders the samples of each millisecond,
// counted from the clock, into a ring; the stream's pull (SOUND_Fill, on the
// audio library's thread on the window face) only copies them out, and
// plays silence for what is not there yet.
//
// The tick stops the main flow the way an interrupt does, so the note state
// needs no lock against it: a SOUND_ call of the main flow marks the state
// held while it changes it, and a tick that finds it held leaves the sound
// for the next millisecond rather than wait. The ring is cleared only with
// the stream stopped.
#include "target/common/emu/sound.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <numbers>

#include "target.h"
#include "target/common/emu/audio_log.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/face.h"

namespace {

constexpr unsigned MAX_VOLUME = 100;
// 186 ms: a window stream's lead and a late tick's catching up.
constexpr u32 RING_SAMPLES = 8192;
// Rendered on the tick's stack, then written into the ring.
constexpr u32 CHUNK = 64;

struct SoundState {
    float sine[SOUND_TABLE_MAX];  // one period, scaled by the volume
    int table_size;               // always 1 … SOUND_TABLE_MAX
    int phase;                    // next sample index
    int duration;                 // samples left in the current note
    bool sounding;                // a tune is under way
    bool started;                 // the tick has begun rendering it
    u64 rendered;                 // frames since clock 0 that the tick has rendered
    u32 due;                      // the next millisecond to render
    u32 lead;                     // frames rendered ahead of the clock
    int enable;                   // once 0, every start is ignored
    bool streamless;              // no device, but an audio log: rendered for it alone
    SoundNextNote next_note_cb;
};
SoundState paData;

// What the tick hands to the stream.
struct Handover {
    SoundRing<RING_SAMPLES> ring;
    std::atomic<bool> ended;  // set after the last sample is written
};
Handover stream;

// The main flow is inside a SOUND_ call.
std::atomic<bool> held;

// The speaker is off: the stream still takes the samples, so a tune goes on
// in time while nobody hears it.
std::atomic<bool> speaker_muted;

// Marks the note state held for the life of a SOUND_ call. Nests: the
// next-note callback sets tones from inside the tick.
class Held {
public:
    Held() : was_(held.exchange(true)) {}
    ~Held() { held.store(was_); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    bool was_;
};

// Set from the tick as well, by the next-note callback's tones.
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

// The first frame of millisecond `ms` on the 44.1 kHz sample clock.
u64 frame_at(u32 ms)
{
    return static_cast<u64>(ms) * SOUND_SAMPLE_RATE / 1000;
}

int period_for(unsigned freq)
{
    if (freq == 0)
        return SOUND_TABLE_MAX;
    // Below 176 Hz the period would not fit: such a tone plays a little high.
    // Above the sample rate one sample of sin(0) is left: silence.
    return static_cast<int>(std::clamp<unsigned>(SOUND_SAMPLE_RATE / freq, 1, SOUND_TABLE_MAX));
}

void write_tone(int table_size, unsigned volume)
{
    double scale = static_cast<double>(volume) / MAX_VOLUME;
    for (int i = 0; i < table_size; i++) {
        double angle = 2 * std::numbers::pi * i / table_size;
        paData.sine[i] = static_cast<float>(std::sin(angle) * scale);
    }
    paData.table_size = table_size;
}

void clear_state()
{
    Held h;
    write_tone(SOUND_TABLE_MAX, 0);
    paData.phase = 0;
    paData.duration = 0;
    paData.sounding = false;
    paData.started = false;
    paData.rendered = 0;
    paData.due = 0;
    paData.lead = 0;
    paData.enable = 0;
    paData.streamless = false;
    paData.next_note_cb = nullptr;
    stream.ring.clear();
    stream.ended.store(false);
    last_tone.freq.store(0, std::memory_order_relaxed);
    last_tone.volume.store(0, std::memory_order_relaxed);
    last_tone.msec.store(0, std::memory_order_relaxed);
    last_tone.starts.store(0, std::memory_order_relaxed);
}

// The tone just set begins at `frame` of the sample clock.
void log_tone(u64 frame, unsigned msec)
{
    // The nearest millisecond: frames start a fraction of one after it.
    AUDIOLOG_Tone(static_cast<u32>((frame * 1000 + SOUND_SAMPLE_RATE / 2) / SOUND_SAMPLE_RATE), last_tone.freq.load(std::memory_order_relaxed),
                  std::min(last_tone.volume.load(std::memory_order_relaxed), MAX_VOLUME), msec);
}

// The current note is over at `frame`: take the next one, or end the tune.
bool next_note(u64 frame)
{
    u16 msec = paData.next_note_cb ? paData.next_note_cb() : 0;
    if (msec == 0) {
        paData.sounding = false;
        return false;
    }
    log_tone(frame, msec);
    paData.duration = samples_for(msec);
    paData.phase = 0;
    return true;
}

// Up to `frames` samples of the tune; fewer once it ends.
u32 render(float *out, u32 frames)
{
    u32 i = 0;
    while (i < frames && paData.sounding) {
        // A note shorter than one sample is over before it starts.
        if (paData.duration <= 0 && !next_note(paData.rendered + i))
            break;
        // Up to the note's end, the tone stays as it is.
        u32 run = std::min(frames - i, static_cast<u32>(paData.duration));
        const float *sine = paData.sine;
        int size = paData.table_size;
        int phase = paData.phase;
        for (u32 k = 0; k < run; k++) {
            // A new tone may be shorter than the old position.
            if (phase >= size)
                phase %= size;
            out[i + k] = sine[phase++];
        }
        paData.phase = phase;
        paData.duration -= static_cast<int>(run);
        i += run;
        if (paData.duration <= 0 && !next_note(paData.rendered + i))
            break;
    }
    return i;
}

void deadlines_changed()
{
    if (EMU_Face().deadlines_changed)
        EMU_Face().deadlines_changed();
}

}  // namespace

void SOUND_Reset()
{
    clear_state();
    speaker_muted.store(false);
}

void SOUND_Init()
{
    clear_state();
    paData.enable = EMU_Face().sound_init();
    // Without speakers the audio log still hears the tunes.
    if (!paData.enable && AUDIOLOG_IsOpen()) {
        paData.enable = 1;
        paData.streamless = true;
    }
}

void SOUND_SetFrequency(unsigned freq, unsigned volume)
{
    last_tone.freq.store(freq, std::memory_order_relaxed);
    last_tone.volume.store(volume, std::memory_order_relaxed);
    if (freq == 0)
        volume = 0;
    Held h;
    write_tone(period_for(freq), std::min(volume, MAX_VOLUME));
}

void SOUND_Start(unsigned msec, SoundNextNote next_note_cb, u8 /*vibrate*/)
{
    last_tone.msec.store(msec, std::memory_order_relaxed);
    last_tone.starts.fetch_add(1, std::memory_order_relaxed);
    if (!paData.enable)
        return;
    if (!paData.streamless)
        EMU_Face().sound_stop();
    {
        Held h;
        // The phase carries on: a new tone continues the old waveform.
        paData.duration = samples_for(msec);
        paData.next_note_cb = next_note_cb;
        paData.sounding = true;
        paData.started = false;
        paData.due = CLOCK_getms();
        stream.ring.clear();
        stream.ended.store(false);
    }
    if (!paData.streamless && !EMU_Face().sound_start()) {
        Held h;
        paData.enable = 0;
        paData.sounding = false;
    }
    deadlines_changed();
}

void SOUND_StartWithoutVibrating(unsigned msec, SoundNextNote next_note_cb)
{
    SOUND_Start(msec, next_note_cb, 0);
}

void SOUND_Stop()
{
    if (!paData.enable)
        return;
    if (!paData.streamless)
        EMU_Face().sound_stop();
    {
        Held h;
        paData.sounding = false;
        stream.ring.clear();
        stream.ended.store(true);
    }
    deadlines_changed();
}

void SOUND_Tick()
{
    if (held.load() || !paData.sounding)
        return;
    u32 now = CLOCK_getms();
    // A tune begins with the millisecond of the first tick after its start.
    if (!paData.started) {
        paData.rendered = frame_at(now);
        paData.started = true;
        log_tone(paData.rendered, last_tone.msec.load(std::memory_order_relaxed));
    }
    u64 until = frame_at(now + 1) + paData.lead;
    float chunk[CHUNK];
    while (paData.sounding && paData.rendered < until) {
        const u64 room = paData.streamless ? CHUNK : stream.ring.room();
        u32 frames = static_cast<u32>(std::min<u64>({CHUNK, until - paData.rendered, room}));
        if (frames == 0)
            break;  // the stream is behind: the rest waits for the next tick
        u32 made = render(chunk, frames);
        if (!paData.streamless)
            stream.ring.write(chunk, made);  // never more than the room
        paData.rendered += made;
    }
    // Only now are the last samples in the ring.
    if (!paData.sounding)
        stream.ended.store(true, std::memory_order_release);
    paData.due = now + 1;
}

bool SOUND_NextDeadline(u32 *at)
{
    if (!paData.sounding)
        return false;
    *at = paData.due;
    return true;
}

void SOUND_SetLead(u32 frames)
{
    Held h;
    paData.lead = std::min(frames, RING_SAMPLES / 2);
}

EmuTone EMU_LastTone()
{
    return {last_tone.freq.load(std::memory_order_relaxed), last_tone.volume.load(std::memory_order_relaxed),
            last_tone.msec.load(std::memory_order_relaxed), last_tone.starts.load(std::memory_order_relaxed)};
}

int SOUND_Fill(float *out, unsigned long frames)
{
    // Read before the samples: once it is set, all of them are in the ring.
    bool ended = stream.ended.load(std::memory_order_acquire);
    float mono[CHUNK];
    unsigned long i = 0;
    while (i < frames) {
        u32 got = stream.ring.read(mono, static_cast<u32>(std::min<unsigned long>(CHUNK, frames - i)));
        if (got == 0)
            break;
        for (u32 k = 0; k < got; k++, i++) {
            out[2 * i] = mono[k];
            out[2 * i + 1] = mono[k];
        }
    }
    std::fill(out + (speaker_muted.load(std::memory_order_relaxed) ? 0 : 2 * i), out + 2 * frames, 0.0f);
    return !(ended && stream.ring.buffered() == 0);
}

void EMU_SetSoundMuted(bool muted)
{
    speaker_muted.store(muted, std::memory_order_relaxed);
}

bool EMU_SoundMuted()
{
    return speaker_muted.load(std::memory_order_relaxed);
}

unsigned long SOUND_Buffered()
{
    return stream.ring.buffered();
}
