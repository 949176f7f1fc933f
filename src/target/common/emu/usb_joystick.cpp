// --usb-joystick: the USB reports become a joystick of the desktop through
// Linux's uinput, so a flight simulator can be flown with the transmitter.
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "target/common/emu/wired.h"

namespace {

// The order is the report's: values[0] drives ABS_X and values[7] ABS_RUDDER, and the value after
// them holds the buttons as bits, bit 0 being BTN_TRIGGER.
constexpr std::array<u16, 8> axes = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER};
constexpr std::array<u16, 4> buttons = {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP};
constexpr s32 AXIS_MIN = -127;
constexpr s32 AXIS_MAX = 127;
constexpr u16 VENDOR = 0x1209;   // the pid.codes vendor for open devices
constexpr u16 PRODUCT = 0x0010;
constexpr const char DEVICE_NAME[] = "ZUVO 10 transmitter";
// The longest event list is 8 axes, 4 buttons and the closing sync, 13 in all; USBJOY_Events fills
// the caller's array without checking its size.
static_assert(axes.size() + buttons.size() + 1 <= USBJOY_MAX_EVENTS);

// Outside USBJOY_Open this is either -1 or a device whose setup succeeded, so a sign test is
// enough for the other functions.
int fd = -1;

// Works on the fd that USBJOY_Open has just stored. Event types, keys, axis ranges and identity
// must all be declared before UI_DEV_CREATE, as uinput takes no more of them afterwards.
bool setup_device()
{
    if (ioctl(fd, UI_SET_EVBIT, EV_ABS) < 0 || ioctl(fd, UI_SET_EVBIT, EV_KEY) < 0)
        return false;
    for (u16 b : buttons) {
        if (ioctl(fd, UI_SET_KEYBIT, b) < 0)
            return false;
    }
    for (u16 a : axes) {
        uinput_abs_setup abs{};
        abs.code = a;
        abs.absinfo.minimum = AXIS_MIN;
        abs.absinfo.maximum = AXIS_MAX;
        if (ioctl(fd, UI_SET_ABSBIT, a) < 0 || ioctl(fd, UI_ABS_SETUP, &abs) < 0)
            return false;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = VENDOR;
    setup.id.product = PRODUCT;
    std::strncpy(setup.name, DEVICE_NAME, sizeof(setup.name) - 1);
    return ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
}

}  // namespace

int USBJOY_Events(const WiredFrame &report, UsbJoyEvent *events)
{
    int n = 0;
    // The cast takes the low byte as signed: 0x81 becomes -127. A short report yields events only
    // for the axes it holds.
    for (std::size_t i = 0; i < axes.size() && i < report.count; i++)
        events[n++] = {EV_ABS, axes[i], static_cast<s8>(report.values[i])};
    // A report of 8 values or fewer leaves the buttons as they were. With bits = 5, BTN_TRIGGER
    // and BTN_THUMB2 are down and the other two up.
    if (report.count > axes.size()) {
        const u16 bits = report.values[axes.size()];
        for (std::size_t i = 0; i < buttons.size(); i++)
            events[n++] = {EV_KEY, buttons[i], (bits >> i) & 1};
    }
    // Readers take the events up to this one as a single change of state, so it must come last.
    events[n++] = {EV_SYN, SYN_REPORT, 0};
    return n;
}

bool USBJOY_Open(const char *path)
{
    USBJOY_Close();
    fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && setup_device())
        return true;
    // Saved first, since the calls below may change errno.
    const int err = errno;
    std::fprintf(stderr, "zuvo10: --usb-joystick: no joystick, %s cannot be used: %s; going on without it\n", path,
                 std::strerror(err));
    if (fd >= 0)
        close(fd);
    fd = -1;
    return false;
}

bool USBJOY_IsOpen()
{
    return fd >= 0;
}

void USBJOY_Report(const WiredFrame &report)
{
    if (fd < 0 || report.kind != WIRED_USB)
        return;
    UsbJoyEvent events[USBJOY_MAX_EVENTS];
    const int n = USBJOY_Events(report, events);
    input_event ev[USBJOY_MAX_EVENTS]{};
    for (int i = 0; i < n; i++) {
        ev[i].type = events[i].type;
        ev[i].code = events[i].code;
        ev[i].value = events[i].value;
    }
    // A full event queue drops this report; the next one brings the state.
    ssize_t r = write(fd, ev, sizeof(input_event) * static_cast<std::size_t>(n));
    (void)r;
}

void USBJOY_Close()
{
    if (fd < 0)
        return;
    ioctl(fd, UI_DEV_DESTROY);
    close(fd);
    fd = -1;
}
