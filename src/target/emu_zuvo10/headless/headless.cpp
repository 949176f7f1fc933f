#include "target/emu_zuvo10/headless/headless.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/sound.h"

namespace {

constexpr u32 FIRST_TICK_MS = 100;
constexpr u32 SLEEP_MS = 100;
// Time of day at the start of every headless run: 2026-01-01 00:00:00 UTC.
constexpr long START_SECONDS = 1767225600;

struct HeadlessState {
    u64 now_us;
    bool tick_running;
    u32 tick_from;
    bool event;
    bool in_tick;
    bool sound_playing;
    void (*driver)();
    void (*on_exit)(int);
    void (*window_opened)();
    void (*sticks_placed)();
};
HeadlessState hl;

void default_exit(int status)
{
    std::fflush(stdout);
    _exit(status);
}

// Pulls what the tick has just rendered: the samples of this millisecond,
// or of all those a stall held back.
void play_rendered()
{
    if (!hl.sound_playing)
        return;
    constexpr unsigned long CHUNK = 64;
    float buffer[2 * CHUNK];
    do {
        if (!SOUND_Fill(buffer, std::min(SOUND_Buffered(), CHUNK))) {
            hl.sound_playing = false;
            return;
        }
    } while (SOUND_Buffered());
}

u32 now_ms() { return static_cast<u32>(hl.now_us / 1000); }
u64 now_us() { return hl.now_us; }
long host_seconds() { return START_SECONDS + static_cast<long>(hl.now_us / 1000000); }

void start_tick()
{
    hl.tick_running = true;
    hl.tick_from = now_ms() + FIRST_TICK_MS;
}

bool ticking(u64 at_us)
{
    return hl.tick_running && at_us / 1000 >= hl.tick_from;
}

// The protocol deadlines after now and before the next tick, each at its
// own microsecond. A deadline on the tick's instant is the tick's to run,
// before its other work.
void serve_protocol_until(u64 tick_us)
{
    u64 at;
    while (CLOCK_NextProtocolDeadline(&at) && at > hl.now_us && at < tick_us && ticking(at)) {
        hl.now_us = at;
        hl.in_tick = true;
        int runs = CLOCK_ServeProtocol(at, 1);
        hl.in_tick = false;
        if (!runs)
            break;
    }
}

void stop_tick() { hl.tick_running = false; }
void open_window()
{
    EMU_WindowCreated();
    if (hl.window_opened)
        hl.window_opened();
}

void controls_placed()
{
    if (hl.sticks_placed)
        hl.sticks_placed();
}
void poll_events() {}

// Returns for the slow pass, or once an event can be handled (the main loop
// runs a pass only with a ready bit set), or after 100 ms.
void sleep()
{
    for (u32 i = 0; i < SLEEP_MS; i++) {
        HEADLESS_Step();
        if ((hl.event && EMU_WorkDue()) || EMU_SlowWorkDue())
            break;
    }
    hl.event = false;
}

void lcd_changed() {}
void wait_tick() { HEADLESS_Step(); }

// Inside the tick the clock stands still: the wait only moves the time the
// radio sees (CLOCK_RadioUs).
void usleep_virtual(u32 usec)
{
    if (!hl.in_tick)
        HEADLESS_Advance((usec + 999) / 1000);
}

[[noreturn]] void exit_program(int status)
{
    hl.on_exit(status);
    _exit(status);
}

int sound_init() { return 1; }

int sound_start()
{
    hl.sound_playing = true;
    return 1;
}

void sound_stop() { hl.sound_playing = false; }

constexpr EmuFace face = {
    now_us, host_seconds, start_tick, stop_tick, open_window, poll_events, sleep,
    lcd_changed, wait_tick, usleep_virtual, exit_program, sound_init, sound_start, sound_stop,
    controls_placed, nullptr, nullptr,
};

}  // namespace

void HEADLESS_Install()
{
    hl = HeadlessState{};
    hl.on_exit = default_exit;
    EMU_SetFace(&face);
}

u32 HEADLESS_Now()
{
    return now_ms();
}

u64 HEADLESS_NowUs()
{
    return hl.now_us;
}

void HEADLESS_Step()
{
    if (hl.driver)
        hl.driver();
    const u64 tick_us = (hl.now_us / 1000 + 1) * 1000;
    serve_protocol_until(tick_us);
    hl.now_us = tick_us;
    if (ticking(tick_us)) {
        hl.in_tick = true;
        ALARMhandler();
        hl.in_tick = false;
    }
    play_rendered();
}

void HEADLESS_Advance(u32 ms)
{
    while (ms--)
        HEADLESS_Step();
}

void HEADLESS_AdvanceToUs(u64 at_us)
{
    while (hl.now_us < at_us) {
        const u64 tick_us = (hl.now_us / 1000 + 1) * 1000;
        if (tick_us <= at_us) {
            HEADLESS_Step();
            continue;
        }
        serve_protocol_until(at_us + 1);
        hl.now_us = at_us;
    }
}

void HEADLESS_Stall(u32 ms)
{
    hl.now_us += static_cast<u64>(ms) * 1000;
}

void HEADLESS_SetDriver(void (*before_ms)())
{
    hl.driver = before_ms;
}

void HEADLESS_InputEvent()
{
    hl.event = true;
}

void HEADLESS_SetExit(void (*on_exit)(int status))
{
    hl.on_exit = on_exit ? on_exit : default_exit;
}

void HEADLESS_SetPowerOnState(void (*window_opened)(), void (*sticks_placed)())
{
    hl.window_opened = window_opened;
    hl.sticks_placed = sticks_placed;
}

bool HEADLESS_SoundPlaying()
{
    return hl.sound_playing;
}
