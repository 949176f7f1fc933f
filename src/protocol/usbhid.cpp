// USB joystick: the first eight channels as the axes of a HID report and
// channels 9...12 as four buttons, 20 reports a second.
#include <algorithm>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "target.h"

// Turns mixer channels into a nine-byte report that a timer callback hands to the USB HID driver
// every 50 ms. The command handler starts and stops this; initialize stops the timer before it
// touches the shared state, and starts it again only once the channel count, the transfer flag and
// HID are set up. The callback builds a report only while PrevXferComplete is nonzero.
volatile u8 PrevXferComplete;

namespace {

constexpr int MAX_CHANNELS = 12;
constexpr int DEFAULT_CHANNELS = 6;
constexpr int AXES = 8;
constexpr int BUTTONS = 4;
constexpr u8 REPORT_SIZE = AXES + 1;
constexpr s32 AXIS_LIMIT = 127;
constexpr u16 START_DELAY = 1000;  // us
constexpr u16 PERIOD = 50000;

struct UsbHidState {
    s8 packet[REPORT_SIZE];
    u8 num_channels;
};
UsbHidState us;

void build_data_pkt()
{
    for (int i = 0; i < AXES; i++) {
        // Division truncates toward zero: 10000 gives 100, and -99 to 99 give 0. Absent channels
        // also rest at 0.
        const s32 v = i < us.num_channels ? Channels[i] / 100 : 0;
        // Keeps the cast from wrapping: 15000 gives 150, held at 127.
        us.packet[i] = static_cast<s8>(std::clamp(v, -AXIS_LIMIT, AXIS_LIMIT));
    }
    u8 buttons = 0;
    for (int i = 0; i < BUTTONS; i++) {
        // A button needs a raw value of at least 100, because 99 / 100 is 0.
        if (us.num_channels > AXES + i && Channels[AXES + i] / 100 > 0)
            buttons |= static_cast<u8>(1 << i);
    }
    us.packet[AXES] = static_cast<s8>(buttons);
}

// A report the host has not taken yet is not queued behind: this one is
// skipped.
u16 usbhid_cb()
{
    if (PrevXferComplete) {
        build_data_pkt();
        HID_Write(us.packet, REPORT_SIZE);
    }
    return PERIOD;
}

void initialize()
{
    CLOCK_StopTimer();
    us.num_channels = static_cast<u8>(PROTOCOL_ClampedNumChannels(MAX_CHANNELS));
    // Must be nonzero, or the callback would skip the first report.
    PrevXferComplete = 1;
    HID_Enable();
    CLOCK_StartTimer(START_DELAY, usbhid_cb);
}

}  // namespace

void USBHID_ResetState()
{
    us = UsbHidState{};
    PrevXferComplete = 0;
}

const void *USBHID_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
        CLOCK_StopTimer();
        HID_Disable();
        return PROTO_Value(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
