// Press, release and long-press events and their delivery order.
#include <string>
#include <vector>

#include "buttons.h"
#include "harness.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Presses simulated keys and compares the exact list of callbacks the button scanner delivers.
// Listeners set up through listen() report to record(), which appends name, buttons, flags and
// virtual time to one shared list. press() and release() change the key state, and the scanner
// acts on it at its next run; scan_for() runs it once per millisecond, so a press made before the
// first scan is stamped 0. The two wait tests change the keys or the power switch while a blocking
// call runs or before it.
struct Event {
    std::string who;
    u32 buttons;
    unsigned flags;
    u32 at;
    bool operator==(const Event &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Event &e)
{
    // std::hex stays set on the stream, so std::dec has to come back before the flags and the time
    // are written.
    return os << e.who << " " << std::hex << e.buttons << " flags " << std::dec << e.flags << " @" << e.at;
}

class Buttons : public Headless {
protected:
    struct Listener {
        // record() is static and gets nothing but a data pointer, so the listener carries the way
        // back to the test that owns the event list.
        Buttons *test;
        std::string name;
        // Returned by record(): 1 ends the delivery of a press at this listener, 0 passes it to
        // the next matching registration.
        unsigned consume = 1;
        // The registration refers to this record by address, so the listener must not move while
        // it is registered.
        buttonAction_t action{};
    };

    static unsigned record(u32 buttons, unsigned flags, void *data)
    {
        auto *l = static_cast<Listener *>(data);
        l->test->events.push_back({l->name, buttons, flags, HEADLESS_Now()});
        return l->consume;
    }

    Listener &listen(const std::string &name, u32 buttons, unsigned flags, unsigned consume = 1)
    {
        // Each listener has its own heap allocation, so growth of the vector moves pointers and
        // leaves the registered addresses valid.
        listeners.push_back(std::make_unique<Listener>(Listener{this, name, consume}));
        Listener &l = *listeners.back();
        BUTTON_RegisterCallback(&l.action, buttons, flags, record, &l);
        return l;
    }

    // The main loop scans once per pass; here once per millisecond.
    void scan_for(u32 ms)
    {
        for (u32 i = 0; i < ms; i++) {
            // The scan comes before the clock step: scan_for(750) scans at 0 to 749, and a release
            // made afterwards is seen at 750.
            BUTTON_Handler();
            run_ms(1);
        }
    }

    std::vector<Event> events;
    std::vector<std::unique_ptr<Listener>> listeners;
};

constexpr u32 UP = BUTTON_Bit(BUT_UP);
constexpr u32 DOWN = BUTTON_Bit(BUT_DOWN);
constexpr unsigned ALL = BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS;

TEST_F(Buttons, HoldingGivesPressThenLongPressesEveryHundredMilliseconds)
{
    listen("page", UP, ALL);
    press(BUT_UP);
    scan_for(750);
    release(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{
                          {"page", UP, BUTTON_PRESS, 0},
                          {"page", UP, BUTTON_LONGPRESS, 501},
                          {"page", UP, BUTTON_LONGPRESS, 601},
                          {"page", UP, BUTTON_LONGPRESS, 701},
                          {"page", UP, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS, 750},
                      }));
}

TEST_F(Buttons, ShortPressGivesPlainRelease)
{
    listen("page", UP, ALL);
    press(BUT_UP);
    // The scans end at 299, well before the first long press at 501, so the release has no
    // long-press mark.
    scan_for(300);
    release(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{{"page", UP, BUTTON_PRESS, 0}, {"page", UP, BUTTON_RELEASE, 300}}));
}

// A key tapped faster than the scan (the window hands over its down and up
// together when the main flow was busy) is still one press and release.
TEST_F(Buttons, APressLetGoBeforeTheScanIsStillSeenOnce)
{
    listen("page", UP, ALL);
    press(BUT_UP);
    release(BUT_UP);
    // The live state already reads as up, so the press reported below must have been held for the
    // scan. Press and release then come out of two separate scans, at 0 and 1.
    EXPECT_EQ(EMU_Buttons(), 0u) << "the button is up";
    scan_for(3);
    EXPECT_EQ(events, (std::vector<Event>{{"page", UP, BUTTON_PRESS, 0}, {"page", UP, BUTTON_RELEASE, 1}}));
}

TEST_F(Buttons, PriorityRegistrationIsAskedFirstAndCanPass)
{
    listen("page", UP, ALL);
    Listener &gui_handler = listen("gui", UP, ALL | BUTTON_PRIORITY, 1);
    press(BUT_UP);
    scan_for(1);
    release(BUT_UP);
    scan_for(1);
    gui_handler.consume = 0;  // now the GUI lets the button through
    press(BUT_UP);
    scan_for(1);
    release(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{
                          {"gui", UP, BUTTON_PRESS, 0},
                          {"gui", UP, BUTTON_RELEASE, 1},
                          {"gui", UP, BUTTON_PRESS, 2},
                          {"page", UP, BUTTON_PRESS, 2},
                          {"page", UP, BUTTON_RELEASE, 3},  // only the press taker
                      }));
}

TEST_F(Buttons, ReleaseGoesOnlyToTheRegistrationThatTookThePress)
{
    Listener &first = listen("first", UP, ALL);
    press(BUT_UP);
    scan_for(1);
    // Registered while the key is down. Its priority would put it first for a new press, but the
    // release at 1 belongs to whoever took the press.
    listen("dialog", UP, ALL | BUTTON_PRIORITY);
    release(BUT_UP);
    scan_for(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (Event{"first", UP, BUTTON_RELEASE, 1}));
    (void)first;
}

TEST_F(Buttons, ReleaseIsDroppedWhenThePressTakerIsGone)
{
    Listener &taker = listen("taker", UP, ALL);
    listen("other", UP, ALL);
    press(BUT_UP);
    scan_for(1);
    // "other" matches the same button and is still registered, yet it did not take the press and
    // so must not get the release.
    BUTTON_UnregisterCallback(&taker.action);
    release(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{{"taker", UP, BUTTON_PRESS, 0}}));
}

TEST_F(Buttons, ARecordReusedForANewRegistrationDoesNotGetAnOldRelease)
{
    // Page records live in unions: a new page's registration can sit at the
    // address of the old one.
    Listener &l = listen("old page", UP, ALL);
    press(BUT_UP);
    scan_for(1);
    BUTTON_UnregisterCallback(&l.action);
    l.name = "new page";
    // Address, button and callback are the same as before, so comparing the record's address is
    // not enough to tell the old registration from the new one.
    BUTTON_RegisterCallback(&l.action, UP, ALL, record, &l);
    release(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{{"old page", UP, BUTTON_PRESS, 0}}));
}

TEST_F(Buttons, NoPressForASecondButtonDuringALongPress)
{
    listen("page", UP | DOWN, ALL);
    press(BUT_UP);
    // 600 scans pass the first long press at 501, so DOWN goes down while the hold is already
    // repeating.
    scan_for(600);
    press(BUT_DOWN);
    scan_for(50);
    for (const Event &e : events)
        EXPECT_EQ(e.buttons, UP) << e;
    EXPECT_EQ(events.front().flags, BUTTON_PRESS);
}

TEST_F(Buttons, InterruptedLongPressStopsRepeatsButKeepsTheMark)
{
    listen("trim", UP, ALL);
    press(BUT_UP);
    // The scans cover 0 to 501 and so take in exactly one long press. Without the interruption the
    // next 400 would add repeats at 601, 701, 801 and 901.
    scan_for(502);
    BUTTON_InterruptLongPress();
    scan_for(400);
    release(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{
                          {"trim", UP, BUTTON_PRESS, 0},
                          {"trim", UP, BUTTON_LONGPRESS, 501},
                          {"trim", UP, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS, 902},
                      }));
}

// A dialog closed by a press, or a page opened by one, stops the hold from
// acting again on what is shown next.
TEST_F(Buttons, LongPressInterruptedByThePressItselfNeverFires)
{
    Listener &l = listen("closes", UP, ALL);
    static unsigned (*const interrupt_on_press)(u32, unsigned, void *) = [](u32 b, unsigned f, void *d) {
        if (f & BUTTON_PRESS)
            BUTTON_InterruptLongPress();
        return record(b, f, d);
    };
    // The record from listen() is registered again with the wrapping callback, which interrupts
    // the hold and then logs as usual. 1000 scans would otherwise bring long presses from 501 on.
    BUTTON_RegisterCallback(&l.action, UP, ALL, interrupt_on_press, &l);
    press(BUT_UP);
    scan_for(1000);
    release(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{
                          {"closes", UP, BUTTON_PRESS, 0},
                          {"closes", UP, BUTTON_RELEASE, 1000},
                      }));
}

TEST_F(Buttons, EventsWithoutATakerAreDropped)
{
    // It does not ask for presses, so nobody takes the press and its release has no receiver
    // either.
    listen("release only", UP, BUTTON_RELEASE);
    press(BUT_UP);
    scan_for(1);
    release(BUT_UP);
    scan_for(1);
    EXPECT_TRUE(events.empty());
}

TEST_F(Buttons, OverlappingNormalRegistrationsAreReported)
{
    listen("a", UP | DOWN, BUTTON_PRESS);
    // The two overlap on DOWN alone. The warning shows that button's mask and flags 3, press plus
    // release, which are the values of the later registration.
    std::string console = capture_console([&] { listen("b", DOWN, BUTTON_PRESS | BUTTON_RELEASE); });
    EXPECT_EQ(console, "WARNING: Button 00004000 with flags 3 is already assigned\n");
    // The earlier one keeps precedence.
    press(BUT_DOWN);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{{"a", DOWN, BUTTON_PRESS, 0}}));
}

TEST_F(Buttons, PriorityRegistrationsAreNotReported)
{
    listen("a", UP, BUTTON_PRESS);
    EXPECT_EQ(capture_console([&] { listen("dialog", 0xFFFFFFFF, ALL | BUTTON_PRIORITY); }), "");
}

unsigned unregister_self(u32, unsigned, void *data)
{
    // The data pointer is the registration itself. It is removed in the middle of a delivery, and
    // the 0 returned still has to carry the press on to "page".
    BUTTON_UnregisterCallback(static_cast<buttonAction_t *>(data));
    return 0;
}

TEST_F(Buttons, ACallbackMayRemoveItselfAndPassTheEventOn)
{
    // A local record works here because its callback unregisters it before the test returns and
    // the record goes out of scope.
    buttonAction_t once{};
    listen("page", UP, ALL);
    BUTTON_RegisterCallback(&once, UP, BUTTON_PRESS | BUTTON_PRIORITY, unregister_self, &once);
    press(BUT_UP);
    scan_for(1);
    EXPECT_EQ(events, (std::vector<Event>{{"page", UP, BUTTON_PRESS, 0}}));
}

TEST_F(Buttons, WaitPressReturnsOnEnterAndPrintsItsProgress)
{
    std::string console = capture_console([&] {
        // wait_press() blocks, so the key has to change from the driver while the clock runs.
        // ENTER goes down at 20 and the wait ends at 21.
        HEADLESS_SetDriver([] {
            if (HEADLESS_Now() == 20)
                EMU_SetButton(BUT_ENTER, true);
        });
        wait_press();
        EXPECT_EQ(HEADLESS_Now(), 21u);
        HEADLESS_SetDriver([] {
            if (HEADLESS_Now() == 40)
                EMU_SetButtons(0);
        });
        wait_release();
        EXPECT_EQ(HEADLESS_Now(), 41u);
    });
    EXPECT_EQ(console, "Wait Press\nPressed\nWait Release\nReleased\n");
}

TEST_F(Buttons, WaitPressEndsTheProgramAtThePowerSwitch)
{
    EMU_SetPowerSwitch(false);
    // Starts at -1 so that a 0 at the end can come from the caught exit alone, not from a wait
    // that simply returned.
    int status = -1;
    try {
        capture_console([] { wait_press(); });
    } catch (const ProgramExit &e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
}

}  // namespace
