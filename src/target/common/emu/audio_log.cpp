#include "target/common/emu/audio_log.h"

#include <atomic>
#include <cstdio>

#include "target.h"

namespace {

struct ToneLine {
    u32 ms;
    unsigned freq;
    unsigned volume;
    unsigned length;
};

// Tones handed from the tick to the main flow: each side writes only its
// own counter, and publishes it after the slots it covers.
constexpr u32 RECORD_SIZE = 256;
struct AudioLog {
    FILE *file;
    ToneLine tones[RECORD_SIZE];
    std::atomic<u32> head;  // tones recorded; the tick's
    std::atomic<u32> tail;  // tones written; the main flow's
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
    audio_log.head.store(0);
    audio_log.tail.store(0);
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
    u32 h = audio_log.head.load(std::memory_order_relaxed);
    if (h - audio_log.tail.load(std::memory_order_acquire) >= RECORD_SIZE) {
        audio_log.lost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    audio_log.tones[h % RECORD_SIZE] = {ms, freq, volume, length_ms};
    audio_log.head.store(h + 1, std::memory_order_release);
}

void AUDIOLOG_Drain()
{
    if (!audio_log.file)
        return;
    bool wrote = false;
    u32 t = audio_log.tail.load(std::memory_order_relaxed);
    const u32 h = audio_log.head.load(std::memory_order_acquire);
    for (; t != h; t++) {
        const ToneLine &l = audio_log.tones[t % RECORD_SIZE];
        std::fprintf(audio_log.file, "%u tone %u %u %u\n", l.ms, l.freq, l.volume, l.length);
        wrote = true;
    }
    audio_log.tail.store(t, std::memory_order_release);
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
    for (const char *c = label ? label : ""; *c; c++)
        std::fputc(static_cast<unsigned char>(*c) < 0x20 ? ' ' : *c, audio_log.file);
    std::fputc('\n', audio_log.file);
    std::fflush(audio_log.file);
}
