// What differs between the two faces of the emulator: the time source and
// the window. Everything else of the emulated hardware is shared and reaches
// the face only through this record, installed once by the host's main().
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

struct EmuFace {
    u64 (*now_us)();          // microseconds since start
    long (*host_seconds)();   // time of day, seconds since 1970, for the RTC
    // Run ALARMhandler every 1 ms, the first after 100 ms. A face may skip
    // the runs that would find nothing due (see CLOCK_NextDeadline).
    void (*start_tick)();
    void (*stop_tick)();
    void (*open_window)();    // LCD_Init: show the LCD and the read-outs
    void (*poll_events)();    // handle pending window events, do not wait
    void (*sleep)();          // PWR_Sleep: wait up to 0.1 s for window events
    void (*lcd_changed)();    // the LCD image has new content to show
    void (*wait_tick)();      // one round of a firmware busy-wait
    void (*usleep)(u32 usec);  // also called inside the tick (a protocol callback)
    void (*exit)(int status);  // end the program now; never returns
    // The buzzer's stream: open and start one playing the tone generator,
    // stop it. Both faces pull samples through SOUND_Fill.
    int (*sound_init)();      // 0 when there is no device
    int (*sound_start)();     // 0 on failure
    void (*sound_stop)();
    // Optional: the start positions of the sticks have just been set.
    void (*controls_placed)();
    // Optional: a deadline of the tick was set, moved or disarmed, from the
    // main flow or from inside ALARMhandler (a protocol callback).
    void (*deadlines_changed)();
    // Optional: start the voice player on a clip. Without it the clips are
    // only recorded (the headless face never starts a process).
    void (*start_player)(u16 clip, u32 factor);
};

void EMU_SetFace(const EmuFace *face);
const EmuFace &EMU_Face();

// Ends the program through the face.
[[noreturn]] inline void EMU_Exit(int status)
{
    EMU_Face().exit(status);
    __builtin_unreachable();
}

// While muted the console drops what is printed (the start-up of a quiet
// headless run).
void EMU_MuteConsole(bool muted);
// Writes to the console whether it is muted or not (a script's own output).
void EMU_ConsoleWrite(const char *ptr, int len);

// The tick's body: run with the main flow stopped, every millisecond.
void ALARMhandler();
// The earliest millisecond at which ALARMhandler has something to do: the
// first enabled deadline or the buzzer's next millisecond while it plays,
// which may already have passed (then the next run acts). False when
// nothing is armed. Safe to call from the tick.
bool CLOCK_NextDeadline(u32 *at);
// The same with the protocol timer's deadline counted `protocol_slack_ms`
// later: a face that lets protocol deadlines wait for the next tick.
bool CLOCK_NextDeadlineWithSlack(u32 *at, u32 protocol_slack_ms);
// Disarms everything the tick serves (between tests).
void CLOCK_Reset();

// Protocol callbacks one tick runs at most, catching up deadlines that fell
// inside the time since the last tick (100 us steps over 2 ms).
inline constexpr int PROTO_RUNS_PER_TICK = 20;
// The protocol timer's next deadline in microseconds; false when stopped.
bool CLOCK_NextProtocolDeadline(u64 *at_us);
// Runs the protocol callback for each deadline at or before `now_us`, in
// order, at most `max_runs` times; stops early at a callback that returns 0
// (it runs again at the next tick). Returns the calls made. ALARMhandler
// calls it first; the headless face also between ticks, at each deadline.
int CLOCK_ServeProtocol(u64 now_us, int max_runs);
// The time the radio sees: inside a protocol callback, the deadline it runs
// for plus the busy waits it spent (whenever the face really runs it), else
// the face's time. The chips and the bus recorder keep time by it, so both
// faces give the same packets at the same times.
u64 CLOCK_RadioUs();
