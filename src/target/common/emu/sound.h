// The buzzer's tone generator, shared by both faces. The firmware's own flow
// makes the sound: the tick plays the notes, asks the next-note callback for
// more as each ends and writes the samples into a ring. The face's audio
// stream (a sound device's thread, or the headless clock) only pulls them.
#pragma once

#include "target/common/platform_only.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "common.h"

inline constexpr int SOUND_SAMPLE_RATE = 44100;
inline constexpr int SOUND_TABLE_MAX = 250;

// Samples handed from one producer to one consumer, which may be on another
// thread, without locks or waiting: each side writes only its own index and
// publishes it after the samples it covers, so the consumer never sees a
// slot before it is written and the producer never overwrites one before it
// is read.
template <u32 N>
class SoundRing {
    static_assert(N > 0 && (N & (N - 1)) == 0, "indexes wrap with the counters");

public:
    // Producer: stores up to `count` samples, as many as there is room for.
    u32 write(const float *samples, u32 count)
    {
        u32 head = head_.load(std::memory_order_relaxed);
        count = std::min(count, N - (head - tail_.load(std::memory_order_acquire)));
        u32 at = head % N;
        u32 first = std::min(count, N - at);  // the rest wraps to the start
        std::copy_n(samples, first, buf_.begin() + at);
        std::copy_n(samples + first, count - first, buf_.begin());
        head_.store(head + count, std::memory_order_release);
        return count;
    }
    // Consumer: takes up to `count` samples, as many as have been written.
    u32 read(float *samples, u32 count)
    {
        u32 tail = tail_.load(std::memory_order_relaxed);
        count = std::min(count, head_.load(std::memory_order_acquire) - tail);
        u32 at = tail % N;
        u32 first = std::min(count, N - at);
        std::copy_n(buf_.begin() + at, first, samples);
        std::copy_n(buf_.begin(), count - first, samples + first);
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }
    u32 buffered() const
    {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }
    u32 room() const { return N - buffered(); }
    // Only with neither side in a call, nor one to come until it is restarted.
    void clear()
    {
        head_.store(0, std::memory_order_relaxed);
        tail_.store(0, std::memory_order_relaxed);
    }

private:
    std::array<float, N> buf_;
    std::atomic<u32> head_;  // samples written, wrapping; the producer's
    std::atomic<u32> tail_;  // samples read, wrapping; the consumer's
};
static_assert(std::atomic<u32>::is_always_lock_free);

// The buzzer's part of the tick: renders the samples of the millisecond
// just begun (and of any the tick missed), calling the next-note callback
// when a note ends. Skipped, for one millisecond, when the tick has stopped
// the main flow inside a SOUND_ call.
void SOUND_Tick();
// The next millisecond at which SOUND_Tick has samples to render; false when
// no sound is under way.
bool SOUND_NextDeadline(u32 *at);
// How many frames the tick renders ahead of the clock, for a stream that
// pulls on its own clock and in bursts. 0 from the reset: the headless
// stream pulls every millisecond, right after the tick.
void SOUND_SetLead(u32 frames);

// The stream's pull, safe on any one thread: fills `frames` stereo frames
// (left, right interleaved) from the samples rendered. Frames not rendered
// yet are silence; so are those after the end. Returns 0 once the sound has
// ended and all of it has been pulled. Calls nothing of the firmware.
int SOUND_Fill(float *out, unsigned long frames);
// Frames rendered and not yet pulled.
unsigned long SOUND_Buffered();
// Clears the tone state and disables sound (between tests).
void SOUND_Reset();

// What the firmware last asked of the buzzer, for tests: the arguments of
// the last SOUND_SetFrequency, the duration of the last start and the number
// of starts since the reset. Starts count even while sound is disabled.
struct EmuTone {
    unsigned freq;
    unsigned volume;
    unsigned msec;
    u32 starts;
};
EmuTone EMU_LastTone();
