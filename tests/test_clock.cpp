// The tick's deadlines and the emulated services: pins, identity, files.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "config/tx.h"
#include "harness.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "util.h"

namespace {

// Fixture for the tick tests. SetUp leaves the clock at 100 ms, so expected times read as 100 plus
// the delay: a 5 ms period armed at the start of a test first runs at 105.
class Clock : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        proto_calls.clear();
        CLOCK_Init();
        run_ms(100);  // the tick's first run comes 100 ms after start
    }
    // Times at which the mixer's bit was raised, clearing it after each tick.
    std::vector<u32> medium_runs(u32 ms)
    {
        // Steps one millisecond at a time so that each run gets its own timestamp. The bit is
        // cleared after each step; if it stayed set, the following milliseconds would be counted
        // as runs too.
        std::vector<u32> runs;
        for (u32 i = 0; i < ms; i++) {
            run_ms(1);
            if (priority_ready & (1 << MEDIUM_PRIORITY))
                runs.push_back(HEADLESS_Now());
            priority_clear(1 << MEDIUM_PRIORITY);
        }
        return runs;
    }
    // Static because the timer takes a plain function without a context argument. The calls
    // outlive a test, so SetUp clears them; proto_delay is not reset there and has to be set
    // before the timer starts.
    static inline std::vector<u32> proto_calls;
    static inline u16 proto_delay;
    static u16 proto_cb()
    {
        proto_calls.push_back(HEADLESS_Now());
        return proto_delay;
    }
};

TEST_F(Clock, PrioritiesRunOnTheirPeriods)
{
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    std::vector<u32> runs = medium_runs(20);
    EXPECT_EQ(runs, (std::vector<u32>{105, 110, 115, 120}));
    // Moves from 120 to 200 ms, where the 100 ms period ends. medium_runs clears the medium bit
    // alone, so the low bit is still there to be seen.
    run_ms(80);
    EXPECT_TRUE(priority_ready & (1 << LOW_PRIORITY));
}

TEST_F(Clock, AfterAGapMissedRunsAreMadeUpOneATick)
{
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    medium_runs(5);     // ran at 105
    HEADLESS_Stall(49); // the next tick comes 50 ms later, at 155
    std::vector<u32> runs = medium_runs(30);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], 155u);
    // Counts the catch-up. The run at 155 serves the deadline of 110 and the one at 156 that of
    // 115, so the backlog shrinks by 4 ms a tick and lasts for 12 runs, 155 to 166. Then come 170,
    // 175 and 180, which makes the 15 runs checked at the end.
    std::size_t consecutive = 1;
    while (consecutive < runs.size() && runs[consecutive] == runs[0] + consecutive)
        consecutive++;
    EXPECT_GE(consecutive, 10u);
    // Caught up: back on the 5 ms grid, and no run was lost.
    for (std::size_t i = consecutive; i < runs.size(); i++)
        EXPECT_EQ(runs[i] % 5, 0u) << runs[i];
    EXPECT_EQ(runs.back(), 180u);
    EXPECT_EQ(runs.size(), (180u - 105u) / 5);
}

TEST_F(Clock, ProtocolCallbackReturningZeroRunsEveryTick)
{
    proto_delay = 0;
    CLOCK_StartTimer(3000, proto_cb);
    run_ms(6);
    EXPECT_EQ(proto_calls, (std::vector<u32>{103, 104, 105, 106}));
    // A delay counts from the old deadline (103 ms): at 107 the tick runs it
    // and then the deadline of 107 ms, which is due too.
    proto_delay = 4000;
    proto_calls.clear();
    run_ms(10);
    EXPECT_EQ(proto_calls, (std::vector<u32>{107, 107, 111, 115}));
    // The deadline pending here is 119 ms, inside the next 10 ms, so a stop without effect would
    // show as a fifth call.
    CLOCK_StopTimer();
    run_ms(10);
    EXPECT_EQ(proto_calls.size(), 4u);
}

// Microseconds at which the protocol callback ran (the virtual clock's).
struct UsTrace {
    // Shared by the callback and the test, since the callback takes no arguments. start() resets
    // both vectors before it arms the timer.
    static inline std::vector<u64> at;
    static inline std::vector<u16> delays;  // returned in turn, the last one repeated
    static u16 cb()
    {
        at.push_back(HEADLESS_NowUs());
        // The call has just been recorded, so at.size() is at least 1. With delays {200, 300, 900}
        // calls 1 to 3 use indexes 0 to 2, and call 4 stays at index 2. The list must not be
        // empty: the index would wrap below zero.
        std::size_t i = std::min(at.size(), delays.size()) - 1;
        return delays[i];
    }
    static void start(unsigned first_us, std::vector<u16> d)
    {
        at.clear();
        delays = std::move(d);
        CLOCK_StartTimer(first_us, cb);
    }
};

TEST_F(Clock, ProtocolDeadlinesAreExactMicrosecondsBetweenTheTicks)
{
    const u64 t0 = HEADLESS_NowUs();
    UsTrace::start(2400, {2400});
    // Ten delays of 2400 us make exactly 24 ms, so the tenth deadline falls on the last instant of
    // the run and still counts.
    run_ms(24);
    std::vector<u64> expect;
    for (u64 k = 1; k <= 10; k++)
        expect.push_back(t0 + 2400 * k);
    EXPECT_EQ(UsTrace::at, expect);
}

TEST_F(Clock, DelaysShorterThanATickRunSeveralTimesInIt)
{
    const u64 t0 = HEADLESS_NowUs();
    UsTrace::start(150, {200, 300, 900});
    run_ms(1);
    // 150, 350, 650 inside the first millisecond; 1550 inside the second.
    EXPECT_EQ(UsTrace::at, (std::vector<u64>{t0 + 150, t0 + 350, t0 + 650}));
    run_ms(1);
    // The last delay of 900 leads from 650 to 1550; the one after it, 2450, lies beyond these 2
    // ms.
    EXPECT_EQ(UsTrace::at.back(), t0 + 1550);
}

TEST_F(Clock, ADeadlineOnTheTicksInstantRunsInTheTickBeforeTheMixer)
{
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 2);
    const u64 t0 = HEADLESS_NowUs();
    UsTrace::start(2000, {5000});
    // Drops bits left from before, so the medium bit checked below must have been raised within
    // these 2 ms. Its deadline and the protocol's are both t0 + 2000 us.
    priority_ready = 0;
    run_ms(2);
    ASSERT_EQ(UsTrace::at, (std::vector<u64>{t0 + 2000}));
    EXPECT_TRUE(priority_ready & (1 << MEDIUM_PRIORITY)) << "same instant, same tick";
}

TEST_F(Clock, StopAndRestartTheProtocolTimer)
{
    const u64 t0 = HEADLESS_NowUs();
    UsTrace::start(500, {700});
    run_ms(1);
    ASSERT_EQ(UsTrace::at, (std::vector<u64>{t0 + 500}));
    // The callback at 500 returned 700, so a deadline of t0 + 1200 is pending when the timer is
    // stopped. The 5 ms that follow would reveal it.
    CLOCK_StopTimer();
    run_ms(5);
    EXPECT_EQ(UsTrace::at.size(), 1u);
    u64 at;
    EXPECT_FALSE(CLOCK_NextProtocolDeadline(&at));
    // A restart counts from now, not from the old deadline.
    UsTrace::start(250, {1000});
    // The clock stands at t0 + 6000 after the 1 ms and 5 ms runs. The restart gives 6250, then
    // 7250; the next one, 8250, is outside the 2 ms.
    run_ms(2);
    EXPECT_EQ(UsTrace::at, (std::vector<u64>{t0 + 6000 + 250, t0 + 7250}));
}

// A callback that restarts its own timer keeps the new deadline; the delay
// it returns is not added to it.
u16 restarting_cb()
{
    UsTrace::at.push_back(HEADLESS_NowUs());
    CLOCK_StartTimer(3000, restarting_cb);
    return 100;
}

TEST_F(Clock, ACallbackThatRestartsItsTimerKeepsTheNewDeadline)
{
    // UsTrace::start is not used here, so the times of an earlier test must be cleared by hand.
    UsTrace::at.clear();
    const u64 t0 = HEADLESS_NowUs();
    CLOCK_StartTimer(500, restarting_cb);
    // Each restart counts 3000 us from the call: 500, 3500, 6500. Were the returned 100 added as
    // well, the second call would come at 3600.
    run_ms(7);
    EXPECT_EQ(UsTrace::at, (std::vector<u64>{t0 + 500, t0 + 3500, t0 + 6500}));
}

// A busy wait inside a callback moves the radio's time, not the clock: the
// tick stands still on the headless face, and the next deadline counts
// from the one served.
struct BusyTrace {
    // Each call adds two entries to both vectors, one before the wait and one after it.
    static inline std::vector<u64> radio, clock;
    static u16 cb()
    {
        radio.push_back(CLOCK_RadioUs());
        clock.push_back(HEADLESS_NowUs());
        _usleep(250);
        radio.push_back(CLOCK_RadioUs());
        clock.push_back(HEADLESS_NowUs());
        // Counts from the deadline of 400 us, not from the radio's 650 us after the wait, so the
        // next call is at 1400.
        return 1000;
    }
};

TEST_F(Clock, ABusyWaitInACallbackMovesTheRadioTimeOnly)
{
    BusyTrace::radio.clear();
    BusyTrace::clock.clear();
    const u64 t0 = HEADLESS_NowUs();
    CLOCK_StartTimer(400, BusyTrace::cb);
    run_ms(2);
    EXPECT_EQ(BusyTrace::radio, (std::vector<u64>{t0 + 400, t0 + 650, t0 + 1400, t0 + 1650}));
    EXPECT_EQ(BusyTrace::clock, (std::vector<u64>{t0 + 400, t0 + 400, t0 + 1400, t0 + 1400}));
    EXPECT_EQ(CLOCK_RadioUs(), HEADLESS_NowUs()) << "outside a callback, the face's time";
}

TEST_F(Clock, ClearedPriorityNoLongerRuns)
{
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
    // 20 ms would hold four periods of 5 ms, at 105, 110, 115 and 120, had the priority stayed
    // armed.
    EXPECT_TRUE(medium_runs(20).empty());
}

// What CLOCK_NextDeadline reports 100 ms after start, once `arm` has run.
struct DeadlineCase {
    const char *what;
    // A plain function pointer, so the table's lambdas can't capture anything; they act on the
    // clock's global state.
    void (*arm)();
    bool any;
    // Expected deadline in milliseconds on the fixture's clock, compared only when `any` is true.
    u32 at;
};

// Found by googletest through argument-dependent lookup, so a failing case is shown by its
// description instead of its raw bytes.
void PrintTo(const DeadlineCase &c, std::ostream *os)
{
    *os << c.what;
}

// Something to arm in the table. No time passes between arming and the query there, so its return
// value doesn't affect the expected deadlines.
u16 proto_noop()
{
    return 1;
}

class NextDeadline : public Clock, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(NextDeadline, IsTheEarliestEnabledOne)
{
    const DeadlineCase &c = GetParam();
    c.arm();
    // A marker value: when nothing is armed the call must return false and leave the variable as
    // it was.
    u32 at = 12345;
    EXPECT_EQ(CLOCK_NextDeadline(&at), c.any) << c.what;
    EXPECT_EQ(at, c.any ? c.at : 12345u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NextDeadline,
    ::testing::Values(
        DeadlineCase{"nothing armed", [] {}, false, 0},
        DeadlineCase{"medium first",
                     [] {
                         CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
                         CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
                     },
                     true, 105},
        DeadlineCase{"low first",
                     [] {
                         // The nearer deadline wins, whatever the priority: low at 103 comes
                         // before medium at 150.
                         CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 50);
                         CLOCK_SetMsecCallback(LOW_PRIORITY, 3);
                     },
                     true, 103},
        DeadlineCase{"protocol first",
                     [] {
                         CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
                         CLOCK_StartTimer(2000, proto_noop);
                     },
                     true, 102},
        DeadlineCase{"a cleared priority is ignored",
                     [] {
                         CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
                         CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
                         CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
                     },
                     true, 200},
        DeadlineCase{"a stopped protocol timer is ignored",
                     [] {
                         CLOCK_StartTimer(1, proto_noop);
                         CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
                         CLOCK_StopTimer();
                     },
                     true, 105},
        DeadlineCase{"only a stopped protocol timer",
                     [] {
                         CLOCK_StartTimer(1, proto_noop);
                         CLOCK_StopTimer();
                     },
                     false, 0},
        DeadlineCase{"a protocol timer without a callback never runs",
                     [] {
                         // If this timer counted, its deadline 1 us from now would hide the 200 ms
                         // one.
                         CLOCK_StartTimer(1, nullptr);
                         CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
                     },
                     true, 200},
        DeadlineCase{"a re-armed priority counts from its new time",
                     [] {
                         CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
                         CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 40);
                     },
                     true, 140},
        DeadlineCase{"priority indexes out of range arm nothing",
                     [] {
                         // The 7 ms timer is the reference. An out-of-range index that armed a 1
                         // ms period would bring the result down to 101.
                         CLOCK_StartTimer(7000, proto_noop);
                         CLOCK_SetMsecCallback(LAST_PRIORITY, 1);
                         CLOCK_SetMsecCallback(-1, 1);
                         CLOCK_SetMsecCallback(200, 1);
                         CLOCK_ClearMsecCallback(LAST_PRIORITY);
                     },
                     true, 107}));

TEST_F(Clock, CallbackReturningZeroStaysDue)
{
    proto_delay = 0;
    CLOCK_StartTimer(3000, proto_cb);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 50);
    run_ms(4);
    // Both calls served the same deadline: a delay of 0 leaves it at 103 even though the clock
    // reads 104. The reported deadline can therefore lie in the past, and users must compare with
    // >=, as run_scenario does.
    ASSERT_EQ(proto_calls, (std::vector<u32>{103, 104}));
    u32 at = 0;
    ASSERT_TRUE(CLOCK_NextDeadline(&at));
    EXPECT_EQ(at, 103u) << "due again on the next millisecond";
    proto_delay = 4000;
    // The run at 105 adds 4 ms to the old deadline of 103, giving 107 and not 109.
    run_ms(1);
    ASSERT_TRUE(CLOCK_NextDeadline(&at));
    EXPECT_EQ(at, 107u);
}

TEST_F(Clock, DeadlineStaysDueWhileCatchingUp)
{
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    run_ms(5);           // ran at 105
    HEADLESS_Stall(49);  // the next tick comes at 155
    std::vector<u32> deadlines;
    // The ready bit is not cleared in this loop; the deadline moves on with each run whether or
    // not the bit was consumed.
    for (int i = 0; i < 13; i++) {
        run_ms(1);
        u32 at = 0;
        EXPECT_TRUE(CLOCK_NextDeadline(&at));
        deadlines.push_back(at);
    }
    // One run per tick from 155 to 166, each still leaving the next due,
    // then back on the 5 ms grid.
    EXPECT_EQ(deadlines, (std::vector<u32>{115, 120, 125, 130, 135, 140, 145, 150, 155, 160, 165,
                                           170, 170}));
}

// A tick that comes only in the milliseconds in which CLOCK_NextDeadline
// says something is due must do exactly what a tick every millisecond does.
struct ProtoStep {
    // Microseconds to return from the callback; 0 keeps the deadline where it is, so the callback
    // is due again on the next tick.
    u16 delay;
    bool stop;  // the callback stops its own timer
};
// From a start at 3 ms the first eight steps run at 3, 4, 5, 7, 8, 14, 15 and 16 ms. For example,
// the 4000 in the third step counts from the deadline of 3, not from the call at 5. The eighth
// stops the timer, and the restart at 200 ms goes on with the ninth.
constexpr std::array<ProtoStep, 12> proto_script = {{
    {0, false}, {0, false}, {4000, false}, {0, false}, {7000, false}, {1000, false},
    {1000, false}, {0, true}, {2000, false}, {0, false}, {30000, false}, {13000, false},
}};

// Times in milliseconds since the scenario's start, so that two scenarios run one after the other
// can be compared directly.
struct Trace {
    std::vector<u32> mixer, slow, proto;
};

// State of the running scenario: the next script step, the start time and what was recorded. It is
// global because scripted_proto takes no arguments.
struct Sparse {
    std::size_t step;
    u32 base;
    Trace trace;
};
Sparse sparse;

u16 scripted_proto()
{
    sparse.trace.proto.push_back(HEADLESS_Now() - sparse.base);
    // Past the script's end the callback settles into a steady 9 ms period.
    if (sparse.step >= proto_script.size())
        return 9000;
    ProtoStep s = proto_script[sparse.step++];
    // The stop happens inside the callback, before it returns its delay.
    if (s.stop)
        CLOCK_StopTimer();
    return s.delay;
}

// 600 ms with the priorities, a protocol timer that the main flow starts
// again at +200 ms, and a 50 ms stall at +300 ms.
Trace run_scenario(bool only_when_due)
{
    // Removes the timers of a previous scenario; the script position and the recorded times are
    // renewed below for the same reason.
    CLOCK_Reset();
    priority_ready = 0;
    sparse = Sparse{0, HEADLESS_Now(), {}};
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    CLOCK_StartTimer(3000, scripted_proto);
    for (u32 t = 0; t < 600; t++) {
        if (t == 200)
            CLOCK_StartTimer(0, scripted_proto);
        // Moves the clock without running the tick, which leaves the decision to call ALARMhandler
        // to this loop.
        HEADLESS_Stall(1);
        u32 at;
        // Covers 50 passes, t = 300 to 349. The clock is one ahead of t after the step above, so
        // the first tick after the stall comes at +351 ms.
        bool stalled = t >= 300 && t < 350;
        // The order of the && matters: `at` is only read when the call reported a deadline and so
        // filled it in.
        bool due = CLOCK_NextDeadline(&at) && HEADLESS_Now() >= at;
        if (!stalled && (due || !only_when_due))
            ALARMhandler();
        u32 now = HEADLESS_Now() - sparse.base;
        if (priority_ready & (1 << MEDIUM_PRIORITY))
            sparse.trace.mixer.push_back(now);
        if (priority_ready & (1 << LOW_PRIORITY))
            sparse.trace.slow.push_back(now);
        priority_clear((1 << MEDIUM_PRIORITY) | (1 << LOW_PRIORITY));
    }
    return sparse.trace;
}

TEST_F(Clock, TickOnlyWhenDueActsAsATickEveryMillisecond)
{
    // The tick every millisecond is the reference. The second scenario starts 600 ms later on the
    // same clock, which the relative times cancel out.
    Trace every_ms = run_scenario(false);
    Trace when_due = run_scenario(true);
    EXPECT_EQ(when_due.mixer, every_ms.mixer);
    EXPECT_EQ(when_due.slow, every_ms.slow);
    EXPECT_EQ(when_due.proto, every_ms.proto);
    // The scenario exercises what it claims: the stall's catch-up, the
    // callback's zero delays and its restart.
    EXPECT_EQ(every_ms.mixer.size(), 600u / 5);
    EXPECT_EQ(every_ms.slow.size(), 6u);
    // 351 and 352 are off the 5 ms grid, so runs there can only be the catch-up after the stall.
    EXPECT_GT(std::count(every_ms.mixer.begin(), every_ms.mixer.end(), 351u), 0);
    EXPECT_GT(std::count(every_ms.mixer.begin(), every_ms.mixer.end(), 352u), 0);
    // The restart at +200 ms has a delay of 0 and is due at once, but the next tick comes at +201.
    EXPECT_EQ(std::count(every_ms.proto.begin(), every_ms.proto.end(), 201u), 1);
    // Two calls more than the script has steps: the script was played to its end and the 9 ms
    // period was reached.
    EXPECT_GE(every_ms.proto.size(), proto_script.size() + 2);
}

TEST_F(Clock, RealTimeClockCountsFrom2012)
{
    // The two constants below are Unix times of 2026-01-01 and 2012-01-01, so the clock should
    // read 441849600 seconds.
    RTC_Init();
    // The headless day starts at 2026-01-01 00:00:00 UTC.
    EXPECT_EQ(RTC_GetValue(), 1767225600u - 1325376000u);
    RTC_SetValue(1000);
    run_ms(2000);
    EXPECT_EQ(RTC_GetValue(), 1002u);
}

struct PinCase {
    const char *name;
    // What MCU_SetPin returns, 1 for a name it takes and 0 for one it refuses. Port and pin are
    // compared only for a 1.
    int result;
    u32 port;
    u16 pin;
};

class Pins : public Headless, public ::testing::WithParamInterface<PinCase> {};

TEST_P(Pins, NamesParse)
{
    const PinCase &c = GetParam();
    mcu_pin &pin = Transmitter.module_enable[A7105];
    // Values no case expects, so a refused name that changed either field would be noticed.
    pin = {0x12345678, 0x4321};
    EXPECT_EQ(MCU_SetPin(&pin, c.name), c.result);
    if (c.result) {
        EXPECT_EQ(pin.port, c.port);
        EXPECT_EQ(pin.pin, c.pin);
    } else {
        EXPECT_EQ(pin.port, 0x12345678u) << "a bad name leaves the pin";
    }
}

// The number after a port letter becomes a bit mask, in either letter case: b12 gives 1 << 12 =
// 0x1000. Bits end at 15, so B16 is refused. S takes a hexadecimal value as it is, S1A giving
// 0x1A; S10000 is refused, being wider than 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, Pins,
    ::testing::Values(PinCase{"b12", 1, PORT_B, 0x1000}, PinCase{"A0", 1, PORT_A, 0x0001},
                      PinCase{"G15", 1, PORT_G, 0x8000}, PinCase{"e3", 1, PORT_E, 0x0008},
                      PinCase{"S1A", 1, PORT_RAW, 0x1A}, PinCase{"fffff", 1, PORT_RAW, 0xFFFF},
                      PinCase{"none", 1, 0, 0}, PinCase{"NONE", 1, 0, 0},
                      PinCase{"B16", 0, 0, 0}, PinCase{"B", 0, 0, 0}, PinCase{"B1x", 0, 0, 0},
                      PinCase{"S10000", 0, 0, 0}, PinCase{"H3", 0, 0, 0}, PinCase{"", 0, 0, 0},
                      PinCase{"B99999999999", 0, 0, 0}));

TEST_F(Headless, SetPinLogsOnlyModuleEnablePins)
{
    std::string console = capture_console([] {
        EXPECT_EQ(MCU_SetPin(&Transmitter.module_enable[CC2500], "C7"), 1);
        EXPECT_EQ(MCU_SetPin(&Transmitter.module_enable[NRF24L01], "none"), 1);
    });
    EXPECT_EQ(console, "Set CC2500 Enable: C7 port: cccccccc pin: 0080\n");
    // A pin outside the module table is written and still gives 0, as a bad name does, so the
    // return value alone doesn't tell the two apart.
    mcu_pin other{};
    EXPECT_EQ(MCU_SetPin(&other, "D4"), 0);  // stored, but not a module pin
    EXPECT_EQ(other.port, PORT_D);
    EXPECT_EQ(other.pin, 0x10);
}

TEST_F(Headless, PinNamesRoundTrip)
{
    char name[8];
    mcu_pin pin{PORT_B, 0x1000};
    EXPECT_STREQ(MCU_GetPinName(name, &pin), "B12");
    pin = {PORT_G, 1};
    EXPECT_STREQ(MCU_GetPinName(name, &pin), "G0");
    // Pins without a printable name: an empty one, two bits at once, a raw value, an unknown port
    // and a port with no bit set. A raw pin can be parsed from a name but isn't turned back into
    // one.
    for (mcu_pin none : {mcu_pin{0, 0}, mcu_pin{PORT_B, 0x1001}, mcu_pin{PORT_RAW, 0x1A}, mcu_pin{7, 1},
                         mcu_pin{PORT_A, 0}})
        EXPECT_STREQ(MCU_GetPinName(name, &none), "None");
}

TEST_F(Headless, PlatformModuleDefaults)
{
    CONFIG_SetTxDefaults();
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, PORT_B);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].pin, 0x1000);
    EXPECT_EQ(Transmitter.module_poweramp, 1);
}

TEST_F(Headless, SerialNumberWithoutTxidIsTheFixedPattern)
{
    u8 id[20];
    // Fills the buffer so that a write past the twelfth byte shows, although 20 bytes are asked
    // for.
    std::memset(id, 0xEE, sizeof(id));
    Transmitter.txid = 0;
    MCU_SerialNumber(id, 20);
    const u8 expected[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(std::memcmp(id, expected, 12), 0);
    EXPECT_EQ(id[12], 0xEE) << "only 12 bytes are copied";
}

TEST_F(Headless, SerialNumberFollowsTheTxid)
{
    auto serial = [](u32 txid, int len) {
        Transmitter.txid = txid;
        // Zeroed first, so that a shorter length can be seen to leave the remaining bytes alone.
        std::vector<u8> id(12, 0);
        MCU_SerialNumber(id.data(), len);
        return id;
    };
    EXPECT_EQ(serial(0x1234, 12), serial(0x1234, 12));
    EXPECT_NE(serial(0x1234, 12), serial(0x1235, 12));
    std::vector<u8> part = serial(0x1234, 5);
    std::vector<u8> whole = serial(0x1234, 12);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 5, whole.begin()));
    EXPECT_EQ(part[5], 0);
    // The id is the generator's words 2...4 after feeding the txid.
    u32 state = 0x5A55564F;
    // Feeds the txid a byte at a time, lowest first: 0x34, 0x12, 0, 0. The next word is discarded,
    // and the one after it is the first to go into the id.
    for (int i = 0; i < 4; i++)
        rand32_r(&state, static_cast<u8>(0x1234 >> (8 * i)));
    rand32_r(&state, 0);
    u32 second = rand32_r(&state, 0);
    // The word is stored lowest byte first. The top byte is widened to u32 before the shift
    // because a u8 promotes to int, where 24 places could reach the sign bit.
    EXPECT_EQ(whole[0] | whole[1] << 8 | whole[2] << 16 | static_cast<u32>(whole[3]) << 24, second);
}

TEST_F(Headless, TxNameAndBootloaderId)
{
    u8 name[20];
    TxName(name, 20);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "DEDA-10-Ror");
    // The length includes the terminating NUL: 5 leaves room for four characters.
    TxName(name, 5);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "DEDA");
    EXPECT_STREQ(reinterpret_cast<char *>(BOOTLOADER_Read(BL_ID)), "DEDA-10-Ror");
    EXPECT_STREQ(reinterpret_cast<char *>(BOOTLOADER_Read(3)), "");
}

TEST_F(Headless, DirectoryListingTruncatesLongNames)
{
    TempDir dir;
    dir.write("list/averyveryverylongname.ini", "");
    dir.write("list/short.ini", "");
    ASSERT_TRUE(FS_OpenDir((dir.path() + "/list").c_str()));
    std::vector<std::string> names;
    // Room for 12 characters and the NUL. The long name is cut to its first 12, "averyveryver",
    // and loses its extension.
    char name[13];
    while (FS_ReadDir(name))
        names.push_back(name);
    FS_CloseDir();
    // A directory is read in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "averyveryver", "short.ini"}));
    EXPECT_FALSE(FS_OpenDir((dir.path() + "/missing").c_str()));
    // After a failed open, reading must report the end at once.
    EXPECT_EQ(FS_ReadDir(name), 0);
}

TEST_F(Headless, FemptyZeroesTheFileAndRewinds)
{
    TempDir dir;
    dir.write("log.bin", "abcdef");
    FILE *fh = std::fopen((dir.path() + "/log.bin").c_str(), "r+b");
    ASSERT_TRUE(fh);
    // Moves off the start, so that the position of 0 checked below has to come from fempty.
    std::fseek(fh, 3, SEEK_SET);
    fempty(fh);
    EXPECT_EQ(std::ftell(fh), 0);
    // Filled with ones, so the zeros compared below must have been read from the file. Its length
    // stays 6; the contents are overwritten, not cut off.
    char buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(std::fread(buf, 1, sizeof(buf), fh), 6u);
    EXPECT_EQ(std::string(buf, 6), std::string(6, '\0'));
    std::fclose(fh);
}

TEST_F(Headless, TracesOfTheStubs)
{
    // The list ends at the 0: 1234 stands behind it and must not appear in the trace.
    u16 pulses[] = {1500, 1000, 2000, 0, 1234};
    std::string console = capture_console([&] {
        PPM_Enable(300, pulses);
        VIDEO_Enable(1);
        VIDEO_Enable(0);
        VIDEO_SetChannel(3);
        LCD_Contrast(7);
    });
    EXPECT_EQ(console,
              "PPM: low=300 1500 1000 2000 \n"
              "Video Enable: On\nVideo Enable: Off\nVideo Channel: 3\nContrast: 7\n");
    EXPECT_EQ(PWR_ReadVoltage(), 9000u);
    // No chip is selected here, and the byte sent comes back as the reply.
    EXPECT_EQ(PROTOSPI_xfer(0x5A), 0x5A);
}

}  // namespace
