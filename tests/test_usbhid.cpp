// The USB joystick: its reports, the host taking them (or not), their
// rf-log lines and the events a desktop joystick would get.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "config/model.h"
#include "mixer.h"
#include "module_harness.h"
#include "protocol/modules.h"
#include "target.h"
#include "target/common/emu/spi.h"
#include "target/common/emu/wired.h"

namespace {

// Runs the USB joystick module in the harness with six channels, the number the module also gives
// as its default. Reports are read from the wired queue through take(), and that call plays the
// part of the host.
class UsbHid : public ModuleRun {
protected:
    void SetUp() override
    {
        ModuleRun::SetUp();
        Model.protocol = PROTOCOL_USBHID;
        Model.num_channels = 6;
        use(CYRF6936, USBHID_Cmds);
    }
    // The reports handed over so far, taken as the host takes them.
    std::vector<Bytes> take()
    {
        std::vector<Bytes> r;
        WiredFrame f;
        // Draining the queue also completes the transfer: PrevXferComplete goes back to 1, and the
        // next period may hand over a new report. A second take() returns just what was added
        // since the first.
        while (WIRED_Take(&f)) {
            EXPECT_EQ(f.kind, WIRED_USB);
            r.emplace_back(f.values, f.values + f.count);
        }
        return r;
    }
};

TEST_F(UsbHid, ReportsScaleClampAndZeroTheAxesAndSetButtons)
{
    struct Case {
        const char *name;
        u8 num_channels;
        std::vector<s32> channels;
        Bytes report;
    };
    // An axis byte is the channel divided by 100, cut toward zero and held at ±127: 199 gives 1,
    // -199 gives -1 (0xFF) and -15000 gives -127 (0x81). The ninth byte holds the buttons: channel
    // 9 at 200 sets bit 0 and channel 12 at 10000 sets bit 3, together 0x09, while 99 stays below
    // the limit.
    const Case cases[] = {
        {"six channels: axes 6 and 7 zero, no buttons", 6,
         {10000, -15000, 0, 199, -199, 12700, 10000, 10000, 10000, 10000},
         {100, 0x81, 0, 1, 0xFF, 127, 0, 0, 0}},
        {"twelve: buttons from channels 9...12 above 1 %", 12,
         {0, 0, 0, 0, 0, 0, 0, 0, 200, 99, -5000, 10000},
         {0, 0, 0, 0, 0, 0, 0, 0, 0x09}},
        {"ten: only buttons 1 and 2 can be set", 10,
         {0, 0, 0, 0, 0, 0, 0, 0, 10000, 10000, 10000, 10000},
         {0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model.num_channels = c.num_channels;
        for (std::size_t i = 0; i < c.channels.size(); i++)
            Channels[i] = c.channels[i];
        start();
        step();
        // Taking the report here matters for the next case too, since a report left waiting would
        // make its step() skip.
        EXPECT_EQ(take(), std::vector<Bytes>{c.report});
    }
}

TEST_F(UsbHid, AReportTheHostHasNotTakenIsNotFollowedByAnother)
{
    start();
    EXPECT_EQ(PrevXferComplete, 1);
    EXPECT_EQ(step(), 50000u) << "20 reports a second";
    EXPECT_EQ(PrevXferComplete, 0) << "handed over, not yet taken";
    step();
    step();
    EXPECT_EQ(take().size(), 1u) << "the two in between were skipped";
    EXPECT_EQ(PrevXferComplete, 1);
    // The value changes only after the skipped periods, so a report of 50 (5000 / 100) shows that
    // the channels are read when the report is built and that nothing was queued up meanwhile.
    Channels[0] = 5000;
    step();
    EXPECT_EQ(take(), (std::vector<Bytes>{{50, 0, 0, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(UsbHid, TheRfLogShowsEachReport)
{
    TempDir dir;
    const std::string path = dir.path() + "/rf.log";
    ASSERT_TRUE(RFLOG_Open(path.c_str()));
    Channels[0] = -10000;
    Channels[1] = 10000;
    start();
    step();
    // Without this the second step() would find the first report still waiting, and the log would
    // hold one line.
    RFLOG_Drain();  // the host takes it
    step();
    RFLOG_Close();
    // -10000 becomes -100, written 9c, and 10000 becomes 100, written 64. The two stamps lie 50 ms
    // apart, one report period.
    EXPECT_EQ(read_file(path), "101.000 USB 9c 64 00 00 00 00 00 00 00\n"
                               "151.000 USB 9c 64 00 00 00 00 00 00 00\n");
}

TEST_F(UsbHid, AJoystickGetsEachAxisAndButtonThenASync)
{
    WiredFrame f{};
    f.kind = WIRED_USB;
    f.count = 9;
    // The axis bytes are signed, so 0x81 must come out as -127 and 0xFF as -1. In the last byte
    // 0x05 presses the first and third buttons.
    const u8 bytes[9] = {100, 0x81, 0, 1, 0xFF, 127, 0, 0, 0x05};
    for (int i = 0; i < 9; i++)
        f.values[i] = bytes[i];
    UsbJoyEvent ev[USBJOY_MAX_EVENTS];
    const int n = USBJOY_Events(f, ev);
    // Eight axes, four buttons and the closing sync make 13. Released buttons get an event as
    // well, with value 0. The ASSERT keeps the checks below from reading entries that were not
    // filled.
    ASSERT_EQ(n, 13);
    const s32 axes[8] = {100, -127, 0, 1, -1, 127, 0, 0};
    const u16 codes[8] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(ev[i].type, EV_ABS);
        EXPECT_EQ(ev[i].code, codes[i]);
        EXPECT_EQ(ev[i].value, axes[i]) << "axis " << i;
    }
    const s32 buttons[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ev[8 + i].type, EV_KEY);
        EXPECT_EQ(ev[8 + i].value, buttons[i]) << "button " << i;
    }
    EXPECT_EQ(ev[8].code, BTN_TRIGGER);
    EXPECT_EQ(ev[12].type, EV_SYN);
}

TEST_F(UsbHid, WithoutUinputTheJoystickSaysSoAndTheRunGoesOn)
{
    TempDir dir;
    const std::string path = dir.path() + "/no-uinput";
    testing::internal::CaptureStderr();
    // The directory is new and empty, so opening this path fails with "No such file or directory",
    // the text expected in the message.
    EXPECT_FALSE(USBJOY_Open(path.c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "zuvo10: --usb-joystick: no joystick, " + path +
                       " cannot be used: No such file or directory; going on without it\n");
    EXPECT_FALSE(USBJOY_IsOpen());
    start();
    step();
    EXPECT_EQ(take().size(), 1u);
}

TEST_F(UsbHid, CommandsAnswer)
{
    // Twelve channels are the eight axes plus the four buttons.
    EXPECT_EQ(command(PROTOCMD_NUMCHAN), 12);
    EXPECT_EQ(command(PROTOCMD_DEFAULT_NUMCHAN), 6);
    EXPECT_EQ(command(PROTOCMD_CHECK_AUTOBIND), 1);
    EXPECT_EQ(command(PROTOCMD_GETOPTIONS), 0);
    EXPECT_EQ(command(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
}

}  // namespace
