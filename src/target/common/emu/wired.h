// The wired outputs of the emulated transmitter: the PPM pulse trains of the
// trainer socket and the reports of the USB joystick. The tick records
// each one (PPM_Enable, HID_Write) into a lock-free ring; the main flow
// takes them for the rf-log and the desktop joystick, and only then counts
// a USB report taken by the host.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

enum WiredKind : u8 {
    WIRED_PPM = 0,
    WIRED_USB = 1,
};

// A PPM frame holds up to 16 widths; a USB report up to 16 bytes.
inline constexpr int WIRED_MAX_VALUES = 16;
// Frames the ring keeps until the main flow takes them.
inline constexpr u32 WIRED_RING_SIZE = 256;

struct WiredFrame {
    u64 time_us;  // the radio time (CLOCK_RadioUs) it was handed over
    u8 kind;      // WiredKind
    u8 count;     // widths or bytes
    u16 notch;    // PPM: the low time of each pulse, us
    u16 sync;     // PPM: what the frame leaves after the pulses, us
    u16 values[WIRED_MAX_VALUES];  // PPM widths (us) or report bytes
};

// From the tick. A full ring drops the frame and counts it lost.
void WIRED_RecordPpm(unsigned low_time, const volatile u16 *pulses);
void WIRED_RecordUsb(const s8 *report, u8 size);

// Main flow: the next recorded frame, oldest first; false when none. A USB
// report taken here counts as taken by the host (PrevXferComplete).
bool WIRED_Take(WiredFrame *frame);
// Frames dropped since the last call.
u32 WIRED_TakeLost();
// Nothing recorded, nothing lost.
void WIRED_Reset();

// ---- The desktop joystick (--usb-joystick) -------------------------------------
// Linux's uinput: a joystick with eight axes (-127...127) and four buttons
// that follows each USB report. Main flow only.
//
// Opens `path` (normally "/dev/uinput") and creates the device; false, said
// once on standard error, when the host does not offer it.
bool USBJOY_Open(const char *path);
bool USBJOY_IsOpen();
void USBJOY_Report(const WiredFrame &report);
void USBJOY_Close();

// The input events (type, code, value) one report gives, the closing
// synchronisation included; returns how many were written to `events`.
struct UsbJoyEvent {
    u16 type;
    u16 code;
    s32 value;
};
inline constexpr int USBJOY_MAX_EVENTS = 16;
int USBJOY_Events(const WiredFrame &report, UsbJoyEvent *events);
