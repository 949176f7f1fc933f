/*
 * Writes tones and voice clips to a text log. The tick only puts tones into a ring, or counts
 * those that don't fit; the main flow later drains them to the file, keeping stdio out of the
 * tick. `file` is the main flow's own, while the atomic `open` tells the tick whether to record.
 */
#include "target/common/emu/audio_log.h"

#include <atomic>
#include <cstdio>

#include "target.h"
#include "target/common/emu/spsc_ring.h"

namespace {

struct ToneLine {
    u32 ms;
    unsigned freq;
    unsigned volume;
    unsigned length;
};

// Tones handed from the tick (the producer) to the main flow.
constexpr u32 RECORD_SIZE = 256;
struct AudioLog {
    FILE *file;
    SpscRing<ToneLine, RECORD_SIZE> tones;
    std::atomic<u32> lost;  // tones the full record could not take
    std::atomic<bool> open;
};
AudioLog audio_log;

}  // namespace

bool AUDIOLOG_Open(const char *path)
{
    AUDIOLOG_Close();
    audio_log.file = std::fopen(path, "w");
    if (!audio_log.file)
        return false;
    // Emptied before `open` is set, so no tone left from an earlier log gets in.
    audio_log.tones.clear();
    audio_log.lost.store(0);
    audio_log.open.store(true, std::memory_order_release);
    return true;
}

bool AUDIOLOG_IsOpen()
{
    return audio_log.file != nullptr;
}

void AUDIOLOG_Tone(u32 ms, unsigned freq, unsigned volume, unsigned length_ms)
{
    if (!audio_log.open.load(std::memory_order_acquire))
        return;
    const ToneLine line{ms, freq, volume, length_ms};
    if (!audio_log.tones.write(&line, 1))
        audio_log.lost.fetch_add(1, std::memory_order_relaxed);
}

void AUDIOLOG_Drain()
{
    if (!audio_log.file)
        return;
    bool wrote = false;
    for (ToneLine l; audio_log.tones.read(&l, 1);) {
        std::fprintf(audio_log.file, "%u tone %u %u %u\n", l.ms, l.freq, l.volume, l.length);
        wrote = true;
    }
    // Read and zeroed in one step: a loss the tick counts meanwhile goes to the next drain.
    if (u32 lost = audio_log.lost.exchange(0)) {
        std::fprintf(audio_log.file, "%u lost %u tones\n", CLOCK_getms(), lost);
        wrote = true;
    }
    if (wrote)
        std::fflush(audio_log.file);
}

void AUDIOLOG_Close()
{
    if (!audio_log.file)
        return;
    AUDIOLOG_Drain();
    // A tone recorded since the drain stays in the ring until the next open clears it.
    audio_log.open.store(false, std::memory_order_release);
    std::fclose(audio_log.file);
    audio_log.file = nullptr;
}

void AUDIOLOG_VoiceClip(unsigned clip, const char *label)
{
    if (!audio_log.file)
        return;
    AUDIOLOG_Drain();  // the tones before it first
    std::fprintf(audio_log.file, "%u voice %u ", CLOCK_getms(), clip);
    // Control characters become spaces, so a newline can't split the entry; the unsigned cast
    // keeps bytes from 0x80 up out of that test.
    for (const char *c = label ? label : ""; *c; c++)
        std::fputc(static_cast<unsigned char>(*c) < 0x20 ? ' ' : *c, audio_log.file);
    std::fputc('\n', audio_log.file);
    std::fflush(audio_log.file);
}
