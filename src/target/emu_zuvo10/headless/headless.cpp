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
    u32 now;
    bool tick_running;
    u32 tick_from;
    bool event;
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

u32 now_ms() { return hl.now; }
long host_seconds() { return START_SECONDS + static_cast<long>(hl.now / 1000); }

void start_tick()
{
    hl.tick_running = true;
    hl.tick_from = hl.now + FIRST_TICK_MS;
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

void usleep_virtual(u32 usec)
{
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
    now_ms, host_seconds, start_tick, stop_tick, open_window, poll_events, sleep,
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
    return hl.now;
}

void HEADLESS_Step()
{
    if (hl.driver)
        hl.driver();
    hl.now++;
    if (hl.tick_running && hl.now >= hl.tick_from)
        ALARMhandler();
    play_rendered();
}

void HEADLESS_Advance(u32 ms)
{
    while (ms--)
        HEADLESS_Step();
}

void HEADLESS_Stall(u32 ms)
{
    hl.now += ms;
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
