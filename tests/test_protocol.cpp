// The protocol layer: the table, the command wrappers, the presence test of
// the transceivers, the safety check, bind state and the dialog driver, and
// the option-list rules. Modules that do not exist are played by stand-ins
// that log every command they receive.
#include <array>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "audio.h"
#include "config/model.h"
#include "config/tx.h"
#include "config/voice.h"
#include "harness.h"
#include "inputs.h"
#include "mixer.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "music.h"
#include "pages/128x64x1/dialogs.h"
#include "util.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/spi.h"
#include "telemetry.h"

namespace {

constexpr int CH1 = 21;   // source number of output channel 1
constexpr int PPM1 = 47;  // source number of PPM input 1
// Lies outside the channel numbers the maps give here (20 to 24), so a default that came back
// cannot pass for a mapped channel.
constexpr int NO_MAP = 99;

// Also makes numbers past the end of the table, as a model with an unknown protocol would hold.
Protocols proto(u32 p)
{
    return static_cast<Protocols>(p);
}

// ---- Stand-in modules ----------------------------------------------------------

// A command that makes a module act (the others only ask).
struct Received {
    int module;
    ProtoCmds cmd;
    // Lets a test compare the whole log with an expected list, order included.
    bool operator==(const Received &) const = default;
};
void PrintTo(const Received &r, std::ostream *os)
{
    *os << "{module " << r.module << ", command " << r.cmd << "}";
}

// Only these commands are logged. Questions such as PROTOCMD_NUMCHAN may be asked any number of
// times without changing what a test expects to find in received.
bool acts(ProtoCmds cmd)
{
    return cmd == PROTOCMD_INIT || cmd == PROTOCMD_DEINIT || cmd == PROTOCMD_BIND || cmd == PROTOCMD_SETOPTIONS ||
           cmd == PROTOCMD_RESET;
}

struct FakeModule {
    std::array<long, PROTOCMD_RESET + 1> answer{};
    u32 bind_on_init = 0;  // PROTOCOL_SetBindState on PROTOCMD_INIT
    u32 bind_on_bind = 0;  // ... on PROTOCMD_BIND
    bool start_timer = false;  // PROTOCMD_INIT starts a callback
    // Counted from 1, because callback_runs is raised before the comparison; 0 therefore leaves
    // the bind phase alone.
    int end_bind_after = 0;    // the callback ends the bind phase on this call
};

constexpr int FAKES = 3;
// Globals, because a ProtoCmdFn and a timer callback are plain functions with no object to carry
// state. SetUp() clears what a test before may have left here.
std::array<FakeModule, FAKES> fakes;
std::vector<Received> received;
bool timer_armed_at_deinit;
int callback_runs;
int callback_owner;

// Only the return value counts: it is false when no timer runs, and the deadline itself is
// dropped.
bool timer_armed()
{
    u32 at;
    return CLOCK_NextDeadline(&at);
}

u16 fake_callback()
{
    callback_runs++;
    // Ends the bind phase from inside the timer callback, where a module would notice that its
    // last bind packet is out.
    if (callback_runs == fakes[callback_owner].end_bind_after)
        PROTOCOL_SetBindState(0);
    // The same period as at the start, so the timer keeps running until something stops it.
    return 10;
}

// One function for each N, since the table takes only a function pointer: N is the link between
// the pointer and its entry in fakes.
template <int N>
const void *fake_cmds(enum ProtoCmds cmd)
{
    FakeModule &f = fakes[N];
    if (acts(cmd))
        received.push_back({N, cmd});
    switch (cmd) {
    case PROTOCMD_INIT:
        CLOCK_StopTimer();
        if (f.start_timer) {
            callback_owner = N;
            CLOCK_StartTimer(10, fake_callback);
        }
        if (f.bind_on_init)
            PROTOCOL_SetBindState(f.bind_on_init);
        break;
    case PROTOCMD_BIND:
        if (f.bind_on_bind)
            PROTOCOL_SetBindState(f.bind_on_bind);
        break;
    case PROTOCMD_DEINIT: timer_armed_at_deinit = timer_armed(); break;
    default: break;
    }
    // Numbers and pointers travel through the same return type; a test that needs a pointer stores
    // it in answer as a long.
    return PROTO_Value(f.answer[cmd]);
}
// Has to list one function for each of the FAKES entries, in order, as use_fake() picks both by
// the same index.
constexpr std::array<ProtoCmdFn, FAKES> fake_fns = {fake_cmds<0>, fake_cmds<1>, fake_cmds<2>};

std::vector<ProtoCmds> commands_of(int module)
{
    std::vector<ProtoCmds> out;
    for (const auto &r : received) {
        if (r.module == module)
            out.push_back(r.cmd);
    }
    return out;
}

// ---- Dialogs, as the pilot sees them ------------------------------------------------

// The text of the dialog on screen; "" when none is open.
std::string dialog_text()
{
    if (!PAGE_DialogVisible())
        return "";
    // A dialog that is reported visible but has no object marks the test as failed, and the text
    // returned then matches no expected one.
    EXPECT_NE(objDIALOG, nullptr);
    return objDIALOG ? GUI_DialogText(objDIALOG) : "(no GUI dialog)";
}
// The pilot's Ok (Enter or Exit) on the dialog on screen.
void answer_ok()
{
    // Leaves only this helper when it fails; the test that called it goes on.
    ASSERT_TRUE(PAGE_DialogVisible());
    DialogClose(objDIALOG, DIALOG_RESULT_OK);
}
std::vector<u16> music;
// The voice player takes the binding's music.
void on_voice_clip(u16 clip, int)
{
    music.push_back(clip);
}

class Protocol : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        Transmitter.mode = MODE_1;  // sticks read as they are named
        CLOCK_Init();
        // Every source reads 0, the middle. A SAFE_MIN rule on the throttle is thus unsafe until a
        // test moves the source to -10000.
        for (auto &r : raw)
            r = 0;
        fakes = {};
        received.clear();
        timer_armed_at_deinit = false;
        callback_runs = 0;
        music.clear();
        // Gives the end of binding a tune to play. The path is relative, so the working directory
        // has to move to the temporary one as well.
        sounds.write("media/sound.ini", "[done_binding]\nc2=100\n");
        std::filesystem::current_path(sounds.path());
        Transmitter.audio_player = AUDIO_AUDIOFX;
        Transmitter.audio_vol = 10;
        for (VoiceMap &v : voice_map)
            v.duration = 1;  // every id has a clip
        AUDIO_WatchQueue(on_voice_clip);
    }
    void TearDown() override
    {
        // Drops the loaded module and its timer before the base class takes its parts down, so
        // that no callback of this test is left armed.
        PROTOCOL_DeInit();
        Headless::TearDown();
    }
    TempDir sounds;
    // Protocol `p` played by stand-in `n`, selected in the model.
    FakeModule &use_fake(Protocols p, int n = 0)
    {
        PROTOCOL_ReplaceModule(p, fake_fns[n]);
        Model.protocol = p;
        return fakes[n];
    }
    // One slow pass of the event loop, as far as the protocol layer goes.
    void slow_pass()
    {
        // The time passes first and the dialogs are checked after it, so a bind phase of 12000 ms
        // shows as 11900 in the first pass.
        run_ms(100);
        PROTOCOL_CheckDialogs();
    }
    std::vector<u16> take_music()
    {
        std::vector<u16> heard;
        // Swapping empties the record, so each call returns only what was played since the last
        // one.
        heard.swap(music);
        return heard;
    }
};

// ---- The table -------------------------------------------------------------------

// The transceiver each protocol needs, by number range.
int expected_module(u32 p)
{
    if (p >= 1 && p <= 7)
        return CYRF6936;
    if (p >= 8 && p <= 11)
        return A7105;
    if (p >= 12 && p <= 17)
        return CC2500;
    if (p >= 18 && p <= 43)
        return NRF24L01;
    return TX_MODULE_LAST;
}

// Each round fits one chip alone and gives it alone a power amplifier. A protocol that needs no
// chip counts as having its module in every round, but not as having an amplifier.
TEST_F(Protocol, EachProtocolNeedsTheModuleOfItsRange)
{
    for (int m = CYRF6936; m <= NRF24L01; m++) {
        for (auto &e : Transmitter.module_enable)
            e.port = 0;
        Transmitter.module_enable[m].port = PORT_B;
        Transmitter.module_poweramp = static_cast<u8>(1 << m);
        // Runs three numbers past the table, so the lookups are tested beyond their last entry
        // too.
        for (u32 p = 0; p < PROTOCOL_COUNT + 3; p++) {
            const int want = expected_module(p);
            SCOPED_TRACE(testing::Message() << "module " << m << " protocol " << p);
            EXPECT_EQ(PROTOCOL_HasModule(static_cast<int>(p)), want == m || want == TX_MODULE_LAST);
            EXPECT_EQ(PROTOCOL_HasPowerAmp(static_cast<int>(p)), want == m);
        }
    }
    EXPECT_EQ(PROTOCOL_HasModule(-1), 1);
    EXPECT_EQ(PROTOCOL_HasPowerAmp(-1), 0);
}

TEST_F(Protocol, NamesOfProtocolsModulesAndPowers)
{
    EXPECT_STREQ(ProtocolNames[PROTOCOL_NONE], "None");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_ZOZE], "ZOZE");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_AFHDS2A], "AFHDS-2A");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_HUBSAN], "Hubsan4");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_FRSKY1WAY], "Frsky-V8");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_H8_3D], "H8-3D");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_INAV], "iNAV");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_DM002], "DM002");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_TESTRF], "TESTRF");
    // This spelling is also what the dialog about missing modules shows.
    EXPECT_STREQ(MODULE_NAME[NRF24L01], "NRF24l01");
    EXPECT_STREQ(MODULE_NAME[MULTIMOD], "MultiMod");
    EXPECT_STREQ(RADIO_TX_POWER_VAL[TXPOWER_100uW], "100uW");
    EXPECT_STREQ(RADIO_TX_POWER_VAL[TXPOWER_150mW], "150mW");
}

TEST_F(Protocol, ChannelMapsPlaceTheSticks)
{
    struct Case {
        Protocols protocol;
        int input;
        int expected;  // NO_MAP: the default comes back
    };
    // The first output channel comes back as 20, one less than its source number CH1. The ZOZE
    // order elevator, aileron, throttle, rudder, gear thus gives 20 to 24, and its throttle at 22
    // is channel 3.
    const Case cases[] = {
        {PROTOCOL_ZOZE, INP_ELEVATOR, 20},    {PROTOCOL_ZOZE, INP_AILERON, 21},
        {PROTOCOL_ZOZE, INP_THROTTLE, 22},    {PROTOCOL_ZOZE, INP_RUDDER, 23},
        {PROTOCOL_ZOZE, INP_GEAR1, 24},       {PROTOCOL_DSM2, INP_THROTTLE, 20},
        {PROTOCOL_DSMX, INP_ELEVATOR, 22},    {PROTOCOL_J6PRO, INP_AILERON, 20},
        {PROTOCOL_HM830, INP_THROTTLE, 20},   {PROTOCOL_ESKY150, INP_THROTTLE, 20},
        {PROTOCOL_ESKY, INP_THROTTLE, 22},    {PROTOCOL_DM002, INP_ELEVATOR, 21},
        {PROTOCOL_NONE, INP_THROTTLE, NO_MAP}, {PROTOCOL_PPM, INP_THROTTLE, NO_MAP},
        {PROTOCOL_ZOZE, INP_GEAR0, NO_MAP},   {proto(PROTOCOL_COUNT), INP_THROTTLE, NO_MAP},
    };
    for (const auto &c : cases) {
        Model.protocol = c.protocol;
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " input " << c.input);
        EXPECT_EQ(PROTOCOL_MapChannel(c.input, NO_MAP), c.expected);
    }
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_PPM], nullptr);
    ASSERT_NE(ProtocolChannelMap[PROTOCOL_KN], nullptr);
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_KN][0], INP_THROTTLE);
}

TEST_F(Protocol, NoMapHoldsTheKnobs)
{
    for (u32 p = 0; p < PROTOCOL_COUNT; p++) {
        Model.protocol = proto(p);
        // 7 is the default handed in, and getting it back means that the map has no entry for this
        // input.
        EXPECT_EQ(PROTOCOL_MapChannel(INP_AUX4, 7), 7) << "protocol " << p;
    }
}

// ---- Wrappers ----------------------------------------------------------------------

TEST_F(Protocol, WithoutAProtocolEveryQuestionHasItsDefault)
{
    CLOCK_StartTimer(50, fake_callback);  // left over from a module
    Model.protocol = PROTOCOL_NONE;
    PROTOCOL_Init(0);
    // No module is loaded that could stop the old timer, so PROTOCOL_Init has to do it itself.
    EXPECT_FALSE(timer_armed());
    EXPECT_EQ(PROTOCOL_NumChannels(), 16);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 16);
    // Auto-bind reads 1 when nothing is loaded, while a placeholder that is loaded answers 0.
    // Later tests use this difference to tell the two apart.
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    EXPECT_EQ(PROTOCOL_GetOptions(), nullptr);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED);
    EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_ZOZE);
    EXPECT_EQ(PROTOCOL_CurrentID(), 0u);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
}

TEST_F(Protocol, ProtocolNumbersOutsideTheTableLoadNothing)
{
    // The first number past the table, one far beyond it and the largest one, which would be -1 if
    // it were taken as signed.
    for (u32 p : {u32{PROTOCOL_COUNT}, u32{200}, u32{0xFFFFFFFF}}) {
        Model.protocol = proto(p);
        std::string out = capture_console([] { PROTOCOL_Init(0); });
        EXPECT_EQ(out, "") << p;
        EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
        EXPECT_EQ(PROTOCOL_NumChannels(), 16);
        EXPECT_EQ(PROTOCOL_GetOptions(), nullptr);
        EXPECT_FALSE(timer_armed());
    }
}

TEST_F(Protocol, ChannelCountsAreCappedAtSixteen)
{
    struct Case {
        long answer;
        int expected;
    };
    // Answers below 1 are taken as no answer and give the full 16, so a module cannot leave the
    // model without channels.
    const Case cases[] = {{12, 12}, {16, 16}, {17, 16}, {200, 16}, {0, 16}, {-3, 16}, {1, 1}};
    FakeModule &f = use_fake(PROTOCOL_V202);
    // V202 needs the NRF24L01; without a port for it PROTOCOL_Load would load nothing.
    Transmitter.module_enable[NRF24L01].port = PORT_C;
    PROTOCOL_Load(0);
    for (const auto &c : cases) {
        f.answer[PROTOCMD_NUMCHAN] = c.answer;
        f.answer[PROTOCMD_DEFAULT_NUMCHAN] = c.answer;
        EXPECT_EQ(PROTOCOL_NumChannels(), c.expected) << c.answer;
        EXPECT_EQ(PROTOCOL_DefaultNumChannels(), c.expected) << c.answer;
    }
}

TEST_F(Protocol, ModulesSendOnlyTheChannelsTheyCanCarry)
{
    struct Case {
        int num_channels;
        int max;
        int expected;
    };
    // The count is held between 1 and the smaller of max and 16. The lower bound wins: a max of 0
    // or -3 still gives 1.
    const Case cases[] = {
        {0, 12, 1}, {200, 12, 12}, {8, 12, 8}, {255, 40, 16}, {16, 16, 16}, {5, 0, 1}, {5, -3, 1}, {1, 1, 1},
    };
    for (const auto &c : cases) {
        Model.num_channels = static_cast<u8>(c.num_channels);
        EXPECT_EQ(PROTOCOL_ClampedNumChannels(c.max), c.expected) << c.num_channels << " of " << c.max;
    }
}

TEST_F(Protocol, WrappersPassTheModulesAnswersOn)
{
    static const char *opts[] = {"Telemetry", "On", "Off", nullptr, nullptr};
    FakeModule &f = use_fake(PROTOCOL_ZOZE);
    // The low byte of 0x100 is 0, so the answer must read as 0 although the number is not zero.
    f.answer[PROTOCMD_CHECK_AUTOBIND] = 0x100;  // only the low byte counts
    f.answer[PROTOCMD_CURRENT_ID] = 123456;
    f.answer[PROTOCMD_GETOPTIONS] = reinterpret_cast<long>(opts);
    f.answer[PROTOCMD_TELEMETRYSTATE] = PROTO_TELEM_ON;
    f.answer[PROTOCMD_TELEMETRYTYPE] = TELEM_DSM;
    PROTOCOL_Load(0);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);
    EXPECT_EQ(PROTOCOL_CurrentID(), 123456u);
    EXPECT_EQ(PROTOCOL_GetOptions(), opts);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_DSM);
    // Clears the log, so that only the command sent by PROTOCOL_SetOptions is compared.
    received.clear();
    PROTOCOL_SetOptions();
    EXPECT_EQ(commands_of(0), std::vector<ProtoCmds>{PROTOCMD_SETOPTIONS});
}

TEST_F(Protocol, AProtocolNotInThisBuildSaysSoAndStaysSilent)
{
    // Whichever modules are built by now: this one as the placeholder.
    PROTOCOL_ReplaceModule(PROTOCOL_DSM2, placeholder::UNBUILT_Cmds);
    Model.protocol = PROTOCOL_DSM2;
    std::string out = capture_console([] { PROTOCOL_Init(0); });
    EXPECT_EQ(out, "Protocol DSM2 is not available in this build\n");
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);  // loaded: it answers 0
    EXPECT_EQ(PROTOCOL_NumChannels(), 16);
    EXPECT_EQ(PROTOCOL_GetOptions(), nullptr);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED);
    EXPECT_FALSE(timer_armed());
    // A null answer to PROTOCMD_RESET means no part in the presence test, so a placeholder cannot
    // get its chip reported as missing.
    EXPECT_EQ(placeholder::UNBUILT_Cmds(PROTOCMD_RESET), nullptr);
}

TEST_F(Protocol, AProtocolWithoutItsModuleLoadsNothing)
{
    Model.protocol = PROTOCOL_FLYSKY;  // the A7105 is not fitted
    std::string out = capture_console([] { PROTOCOL_Init(0); });
    EXPECT_EQ(out, "Module is not defined!\n");
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    EXPECT_FALSE(timer_armed());
    // A port for the chip is all that was lacking: the same protocol now loads without a message.
    // ASSAN then shows that a fitted chip does not help a protocol that is only a placeholder.
    Transmitter.module_enable[A7105].port = PORT_A;
    out = capture_console([] { PROTOCOL_Load(1); });
    EXPECT_EQ(out, "");
    Model.protocol = PROTOCOL_ASSAN;
    Transmitter.module_enable[NRF24L01].port = PORT_A;
    out = capture_console([] { PROTOCOL_Load(1); });
    EXPECT_EQ(out, "Protocol ASSAN is not available in this build\n");
}

TEST_F(Protocol, LoadingATelemetryProtocolClearsTheStore)
{
    Telemetry.value[TELEM_ZOZE_VOLT1] = 55;
    TELEMETRY_SetUpdated(TELEM_ZOZE_VOLT1);
    PROTOCOL_ReplaceModule(PROTOCOL_DSM2, placeholder::UNBUILT_Cmds);
    Model.protocol = PROTOCOL_DSM2;  // not built: no telemetry
    capture_console([] { PROTOCOL_Load(0); });
    // A protocol without telemetry leaves the store as it was.
    EXPECT_EQ(Telemetry.value[TELEM_ZOZE_VOLT1], 55);

    FakeModule &f = use_fake(PROTOCOL_DSM2);
    // Telemetry that is supported but switched off still counts: the store is cleared and the type
    // is set.
    f.answer[PROTOCMD_TELEMETRYSTATE] = PROTO_TELEM_OFF;
    f.answer[PROTOCMD_TELEMETRYTYPE] = TELEM_DSM;
    PROTOCOL_Load(0);
    EXPECT_EQ(Telemetry.value[TELEM_ZOZE_VOLT1], 0);
    EXPECT_EQ(Telemetry.updated[0], 0u);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_DSM);
}

// ---- Start, stop and bind --------------------------------------------------------

TEST_F(Protocol, InitStopsTheOldModuleBeforeTheNewOneStarts)
{
    FakeModule &f = use_fake(PROTOCOL_ZOZE);
    f.start_timer = true;
    PROTOCOL_Init(0);
    EXPECT_TRUE(timer_armed());
    use_fake(PROTOCOL_WK2801, 1);
    PROTOCOL_Init(0);
    EXPECT_EQ(received, (std::vector<Received>{{0, PROTOCMD_INIT}, {0, PROTOCMD_DEINIT}, {1, PROTOCMD_INIT}}));
    EXPECT_FALSE(timer_armed_at_deinit);
    EXPECT_FALSE(timer_armed());  // the new module started none
}

TEST_F(Protocol, DeInitForgetsTheModule)
{
    FakeModule &f = use_fake(PROTOCOL_ZOZE);
    f.start_timer = true;
    // Gives the module a timer and a bind phase, so there is state that PROTOCOL_DeInit must
    // clear.
    f.bind_on_init = 5000;
    PROTOCOL_Init(0);
    ASSERT_NE(PROTOCOL_Binding(), 0u);
    PROTOCOL_DeInit();
    EXPECT_FALSE(timer_armed_at_deinit);
    EXPECT_EQ(commands_of(0), (std::vector<ProtoCmds>{PROTOCMD_INIT, PROTOCMD_DEINIT}));
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    received.clear();
    // With no module loaded, a second stop and a change of options reach nobody.
    PROTOCOL_DeInit();
    PROTOCOL_SetOptions();
    EXPECT_TRUE(received.empty());
}

TEST_F(Protocol, UnsafeInputsHoldTheStart)
{
    use_fake(PROTOCOL_ZOZE);
    Model.safety[INP_THROTTLE] = SAFE_MIN;
    // 0 is far from the -10000 that SAFE_MIN asks for, so PROTOCOL_Init(0) holds the start.
    raw[INP_THROTTLE] = 0;
    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 1);
    EXPECT_TRUE(received.empty());
    PROTOCOL_Init(1);  // the safety dialog: acknowledged
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
    // The held start had already loaded the module without starting it. That is why the
    // acknowledged one first sends PROTOCMD_DEINIT to it.
    EXPECT_EQ(commands_of(0), (std::vector<ProtoCmds>{PROTOCMD_DEINIT, PROTOCMD_INIT}));
}

TEST_F(Protocol, BindBeforeAnyStartFirstStartsTheProtocol)
{
    FakeModule &f = use_fake(PROTOCOL_ZOZE);
    f.bind_on_bind = 12000;
    Model.safety[INP_THROTTLE] = SAFE_MIN;
    raw[INP_THROTTLE] = 0;
    // With nothing started yet, a bind request goes through the normal start, safety check
    // included. While that is held, neither PROTOCMD_INIT nor PROTOCMD_BIND goes out.
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 1);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    // Forgets the held module, so that the next bind again begins with nothing loaded and the log
    // shows a plain start.
    PROTOCOL_DeInit();
    received.clear();
    raw[INP_THROTTLE] = -10000;
    PROTOCOL_Bind();
    EXPECT_EQ(commands_of(0), (std::vector<ProtoCmds>{PROTOCMD_INIT, PROTOCMD_BIND}));
    EXPECT_EQ(PROTOCOL_Binding(), 12000u);
    received.clear();
    PROTOCOL_Bind();  // running: no second start
    EXPECT_EQ(commands_of(0), std::vector<ProtoCmds>{PROTOCMD_BIND});
}

// ---- Safety -------------------------------------------------------------------------

TEST_F(Protocol, SafetyThresholds)
{
    struct Case {
        u8 rule;
        s32 value;
        bool unsafe;
    };
    // Full travel is 10000. SAFE_MIN and SAFE_MAX accept the last 100 of it, bounds included, so
    // -9900 is safe and -9899 is not. SAFE_ZERO accepts less than 200 to either side. Rule numbers
    // from SAFE_COUNT on check nothing.
    const Case cases[] = {
        {SAFE_MIN, -10000, false}, {SAFE_MIN, -9900, false}, {SAFE_MIN, -9899, true},
        {SAFE_MIN, -9800, true},   {SAFE_MIN, 10000, true},  {SAFE_ZERO, 0, false},
        {SAFE_ZERO, -199, false},  {SAFE_ZERO, 199, false},  {SAFE_ZERO, -200, true},
        {SAFE_ZERO, 200, true},    {SAFE_ZERO, 10000, true}, {SAFE_MAX, 10000, false},
        {SAFE_MAX, 9900, false},   {SAFE_MAX, 9899, true},   {SAFE_MAX, -10000, true},
        {SAFE_NONE, 5000, false},  {SAFE_COUNT, 5000, false}, {255, -10000, false},
    };
    Model.protocol = PROTOCOL_NONE;
    for (const auto &c : cases) {
        Model.safety[INP_AUX4] = c.rule;
        raw[INP_AUX4] = c.value;
        SCOPED_TRACE(testing::Message() << "rule " << int{c.rule} << " value " << c.value);
        // The result has one bit per entry of Model.safety, and only the tested entry has a rule.
        EXPECT_EQ(PROTOCOL_CheckSafe(), c.unsafe ? u64{1} << INP_AUX4 : 0);
    }
}

TEST_F(Protocol, EverySafetyEntryHasItsBit)
{
    for (int i = 1; i < NUM_SOURCES; i++)
        Model.safety[i] = SAFE_MAX;  // every source reads 0 %
    Model.safety[0] = SAFE_ZERO;
    u64 all_but_throttle = 0;
    // Built in 64 bits, because the source numbers pass 31: PPM input 1 alone is 47.
    for (int i = 1; i < NUM_SOURCES; i++)
        all_but_throttle |= u64{1} << i;
    EXPECT_EQ(PROTOCOL_CheckSafe(), all_but_throttle);
}

// Entry 0 stands for the throttle's output channel, not for a source. The channel map decides
// which one that is, and channel 3 is taken where there is no map.
TEST_F(Protocol, TheThrottleEntryFollowsTheChannelMap)
{
    struct Case {
        Protocols protocol;
        int channel;  // output channel 1...
    };
    const Case cases[] = {{PROTOCOL_PPM, 3}, {PROTOCOL_NONE, 3}, {PROTOCOL_DSM2, 1}, {PROTOCOL_ZOZE, 3},
                          {PROTOCOL_FLYSKY, 3}, {proto(77), 3}};
    Model.safety[0] = SAFE_MIN;
    for (const auto &c : cases) {
        Model.protocol = c.protocol;
        // Only the expected channel is at its safe end. If another one were checked, the first
        // comparison would already report it.
        for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
            raw[CH1 + ch] = (ch + 1 == c.channel) ? -10000 : 0;
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol);
        EXPECT_EQ(PROTOCOL_CheckSafe(), 0u);
        raw[CH1 + c.channel - 1] = 0;
        // An unsafe throttle is reported in bit 0, whichever channel it was read from.
        EXPECT_EQ(PROTOCOL_CheckSafe(), 1u);
    }
}

TEST_F(Protocol, PpmInputsAreCheckedByTheirOwnValues)
{
    Model.protocol = PROTOCOL_NONE;
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++) {
        Model.safety[PPM1 + i] = SAFE_MIN;
        raw[PPM1 + i] = -10000;
    }
    EXPECT_EQ(PROTOCOL_CheckSafe(), 0u);
    // Input 8 is source 54, so its bit lies in the upper half of the result.
    raw[PPM1 + 7] = 0;
    EXPECT_EQ(PROTOCOL_CheckSafe(), u64{1} << (PPM1 + 7));
}

TEST_F(Protocol, ChannelsAreCheckedWithTheirSafetyValue)
{
    Model.protocol = PROTOCOL_NONE;
    Model.safety[CH1] = SAFE_ZERO;
    raw[CH1] = 10000;
    // Shows first that the channel is unsafe by its own value, so the 0 below can only come from
    // the safety switch.
    ASSERT_EQ(PROTOCOL_CheckSafe(), u64{1} << CH1);
    Model.limits[0].safetysw = INP_GEAR1;  // switch on: the channel reads its safety value
    Model.limits[0].safetyval = 0;
    raw[INP_GEAR1] = 10000;
    EXPECT_EQ(PROTOCOL_CheckSafe(), 0u);
}

// ---- Bind state -----------------------------------------------------------------------

TEST_F(Protocol, BindPhaseCountsDownAndThenReadsOne)
{
    // Moves the clock away from 0, so a phase that forgot to add the current time would show a
    // wrong rest.
    run_ms(1000);
    PROTOCOL_SetBindState(5000);
    EXPECT_EQ(PROTOCOL_Binding(), 5000u);
    run_ms(4000);
    EXPECT_EQ(PROTOCOL_Binding(), 1000u);
    run_ms(1000);
    // A phase whose time has run out reads 1 and not 0: it counts as binding until
    // PROTOCOL_SetBindState(0) ends it.
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    run_ms(60000);
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    PROTOCOL_SetBindState(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Protocol, BindPhaseWithoutEnd)
{
    PROTOCOL_SetBindState(0xFFFFFFFF);
    run_ms(100000);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    // Far, but with an end: neither wraps nor reads as "no end".
    PROTOCOL_SetBindState(0xFFFFFFF0);
    // Added to a clock that already reads 100000 ms or more, this length would overflow 32 bits.
    // The end has to be capped, and the cap must stay clear of the value that means "no end".
    EXPECT_NE(PROTOCOL_Binding(), 0xFFFFFFFFu);
    // The bound is about a million ms below the length asked for, which leaves room for such a
    // cap.
    EXPECT_GT(PROTOCOL_Binding(), 0xFFF00000u);
}

TEST_F(Protocol, SticksMovedMeasuresFromTheBindStart)
{
    struct Case {
        Mode mode;
        EmuStick stick;
        EmuStick other;
        int steps;  // of 2000 each
        int other_steps;
        int moved;
    };
    // The travel of both counted sticks is added up: one step of 2000 is not enough, two steps on
    // one stick or one on each are. Direction does not matter. In MODE_1 the left vertical and
    // right horizontal sticks count; in MODE_2 the right vertical one does.
    const Case cases[] = {
        {MODE_1, EMU_LEFT_V, EMU_RIGHT_H, 1, 0, 0},  {MODE_1, EMU_LEFT_V, EMU_RIGHT_H, 2, 0, 1},
        {MODE_1, EMU_LEFT_V, EMU_RIGHT_H, 1, 1, 1},  {MODE_1, EMU_RIGHT_H, EMU_LEFT_V, -2, 0, 1},
        {MODE_1, EMU_RIGHT_V, EMU_LEFT_H, 3, 3, 0},  {MODE_2, EMU_RIGHT_V, EMU_LEFT_H, 2, 0, 1},
    };
    for (const auto &c : cases) {
        Transmitter.mode = c.mode;
        // All sticks return to step 5 before the bind phase starts, because their position at that
        // moment is what later movement is measured from.
        EMU_SetStick(EMU_LEFT_V, 5);
        EMU_SetStick(EMU_RIGHT_H, 5);
        EMU_SetStick(EMU_RIGHT_V, 5);
        EMU_SetStick(EMU_LEFT_H, 5);
        PROTOCOL_SetBindState(3000);
        EXPECT_EQ(PROTOCOL_SticksMoved(0), 0);
        EMU_SetStick(c.stick, EMU_Stick(c.stick) + c.steps);
        EMU_SetStick(c.other, EMU_Stick(c.other) + c.other_steps);
        EXPECT_EQ(PROTOCOL_SticksMoved(0), c.moved) << "steps " << c.steps << "+" << c.other_steps;
    }
}

// ---- Dialogs ----------------------------------------------------------------------------

TEST_F(Protocol, BindingDialogFollowsTheBindPhase)
{
    FakeModule &f = use_fake(PROTOCOL_ZOZE);
    f.start_timer = true;
    // After one pass 11900 ms are left. The dialog drops the fraction and shows 11; another 1000
    // ms bring it to 10.
    f.bind_on_init = 12000;
    strlcpy(Model.name, "Helicopter 2", sizeof Model.name);
    PROTOCOL_Init(0);
    slow_pass();
    // At most 9 characters of the name; the seconds left of 11.9 s.
    EXPECT_EQ(dialog_text(), "Binding Helicopte...\nPress ENT to stop\n11 seconds left");
    run_ms(900);  // 10.9 s left after the pass
    slow_pass();
    EXPECT_EQ(dialog_text(), "Binding Helicopte...\nPress ENT to stop\n10 seconds left");
    EXPECT_TRUE(take_music().empty());
    // Closed without the Ok, it is only refreshed while open: it stays closed.
    DialogClose(objDIALOG, DIALOG_RESULT_CANCEL);
    slow_pass();
    EXPECT_EQ(dialog_text(), "");
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    f.end_bind_after = callback_runs + 1;  // the module's next packet ends the bind phase
    // The callback ends the phase while the time runs, and the dialog check after it sees the
    // change. The music plays although the dialog was already closed.
    slow_pass();
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(take_music(), std::vector<u16>{MUSIC_DONE_BINDING});
    // The end of binding is an event and not a state: a further pass must not play the music
    // again.
    slow_pass();
    EXPECT_TRUE(take_music().empty());
}

TEST_F(Protocol, BindingDialogClosesWhenTheUserEndsIt)
{
    FakeModule &f = use_fake(PROTOCOL_ZOZE);
    f.bind_on_bind = 0xFFFFFFFF;
    strlcpy(Model.name, "Quad", sizeof Model.name);
    PROTOCOL_Init(0);
    PROTOCOL_Bind();
    slow_pass();
    // A bind phase without end: no seconds.
    EXPECT_EQ(dialog_text(), "Binding Quad...\nPress ENT to stop");
    answer_ok();
    // The Ok itself ends the bind phase, without waiting for a pass of the event loop.
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    slow_pass();
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(take_music(), std::vector<u16>{MUSIC_DONE_BINDING});
}

TEST_F(Protocol, SafetyDialogUntilTheProtocolStarts)
{
    use_fake(PROTOCOL_ZOZE);
    Model.safety[0] = SAFE_MIN;
    // Entry 0 means channel 3 for ZOZE, hence "Ch3" in the dialog.
    raw[CH1 + 2] = 0;
    PROTOCOL_Init(0);
    slow_pass();
    EXPECT_EQ(dialog_text(), "Ch3 is 0%,\nsafe value = -100%");
    // Still unsafe: the open dialog must follow the new value and the module must stay silent.
    raw[CH1 + 2] = -5000;
    slow_pass();
    EXPECT_EQ(dialog_text(), "Ch3 is -50%,\nsafe value = -100%");
    EXPECT_TRUE(received.empty());
    // Made safe: the dialog goes and the protocol starts.
    raw[CH1 + 2] = -10000;
    slow_pass();
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
    slow_pass();
    EXPECT_EQ(dialog_text(), "");
    // One start only, even though another pass ran after the dialog had gone.
    EXPECT_EQ(commands_of(0), (std::vector<ProtoCmds>{PROTOCMD_DEINIT, PROTOCMD_INIT}));
}

TEST_F(Protocol, SafetyDialogAcknowledgedStartsTheProtocol)
{
    use_fake(PROTOCOL_ZOZE);
    Model.safety[0] = SAFE_MIN;
    raw[CH1 + 2] = 0;
    PROTOCOL_Init(0);
    slow_pass();
    answer_ok();
    EXPECT_EQ(dialog_text(), "");
    // The start happens while the dialog closes; no pass of the event loop lies between the Ok and
    // the commands.
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
    EXPECT_EQ(commands_of(0), (std::vector<ProtoCmds>{PROTOCMD_DEINIT, PROTOCMD_INIT}));
    // Acknowledged once per start: the next start checks the source again.
    PROTOCOL_Init(0);
    slow_pass();
    EXPECT_EQ(dialog_text(), "Ch3 is 0%,\nsafe value = -100%");
}

// ---- Presence test -------------------------------------------------------------------------

TEST_F(Protocol, AChipThatDoesNotAnswerIsDisabled)
{
    use_fake(PROTOCOL_ZOZE).answer[PROTOCMD_RESET] = -1;
    Model.protocol = PROTOCOL_ZOZE;
    std::string out = capture_console([] { PROTOCOL_InitModules(); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_ZOZE), 0);
    EXPECT_EQ(Model.protocol, PROTOCOL_ZOZE);
    // Only the CYRF6936 is named: no " ..." for more.
    EXPECT_EQ(dialog_text(), "Missing Modules:\n CYRF6936");

    // Nothing starts while the dialog is open.
    PROTOCOL_Init(0);
    slow_pass();
    EXPECT_EQ(commands_of(0), std::vector<ProtoCmds>{PROTOCMD_RESET});
    EXPECT_EQ(dialog_text(), "Missing Modules:\n CYRF6936");

    answer_ok();
    out = capture_console([this] { slow_pass(); });
    EXPECT_EQ(out, "Module is not defined!\n");
    EXPECT_EQ(commands_of(0), std::vector<ProtoCmds>{PROTOCMD_RESET});
    EXPECT_FALSE(timer_armed());
}

TEST_F(Protocol, ForcedModulesStayEnabled)
{
    // With this setting a silent chip is still named in the dialog but is not disabled, so the
    // protocol can start on it once the dialog is closed.
    Transmitter.extra_hardware = 0x02;
    use_fake(PROTOCOL_ZOZE).answer[PROTOCMD_RESET] = -1;
    PROTOCOL_InitModules();
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_ZOZE), 1);
    EXPECT_EQ(dialog_text(), "Missing Modules:\n CYRF6936");
    slow_pass();
    EXPECT_EQ(commands_of(0), std::vector<ProtoCmds>{PROTOCMD_RESET});
    answer_ok();
    slow_pass();  // the dialog closed: the protocol starts on the chip anyway
    // PROTOCMD_DEINIT comes first because the protocol was already loaded, though not started,
    // while the dialog was open.
    EXPECT_EQ(commands_of(0), (std::vector<ProtoCmds>{PROTOCMD_RESET, PROTOCMD_DEINIT, PROTOCMD_INIT}));
}

TEST_F(Protocol, PresenceTestAsksEachChipUntilOneOfItsProtocolsAnswers)
{
    // CYRF6936: the first protocol takes no part, the second answers.
    use_fake(PROTOCOL_ZOZE, 0);
    use_fake(PROTOCOL_WK2801, 1).answer[PROTOCMD_RESET] = 1;
    use_fake(PROTOCOL_WK2601, 2).answer[PROTOCMD_RESET] = -1;
    // A7105: none of its protocols is built, none takes part.
    Transmitter.module_enable[A7105].port = PORT_A;
    Model.protocol = PROTOCOL_NONE;
    std::string out = capture_console([] { PROTOCOL_InitModules(); });
    EXPECT_EQ(out, "");  // probing is quiet
    EXPECT_EQ(received, (std::vector<Received>{{0, PROTOCMD_RESET}, {1, PROTOCMD_RESET}}));
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_ZOZE), 1);
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_FLYSKY), 1);
    EXPECT_EQ(Model.protocol, PROTOCOL_NONE);
}

TEST_F(Protocol, OnlyFittedChipsAreTested)
{
    // Would fail if asked, so an empty log for it shows that chips without a port are passed over.
    use_fake(PROTOCOL_FLYSKY, 0).answer[PROTOCMD_RESET] = -1;  // A7105: not fitted
    use_fake(PROTOCOL_V202, 1).answer[PROTOCMD_RESET] = -1;    // NRF24L01: fitted
    Transmitter.module_enable[NRF24L01].port = PORT_D;
    Model.protocol = PROTOCOL_ZOZE;
    PROTOCOL_InitModules();
    EXPECT_TRUE(commands_of(0).empty());
    EXPECT_EQ(commands_of(1), std::vector<ProtoCmds>{PROTOCMD_RESET});
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_V202), 0);
    EXPECT_EQ(dialog_text(), "Missing Modules:\n NRF24l01");
}

TEST_F(Protocol, WhileTheModuleDialogIsOpenThePagesSeeTheModelsProtocol)
{
    FakeModule &zoze = use_fake(PROTOCOL_ZOZE, 0);
    zoze.answer[PROTOCMD_NUMCHAN] = 12;
    zoze.answer[PROTOCMD_RESET] = 1;
    use_fake(PROTOCOL_V202, 1).answer[PROTOCMD_RESET] = -1;
    fakes[1].answer[PROTOCMD_NUMCHAN] = 6;
    Transmitter.module_enable[NRF24L01].port = PORT_D;
    // use_fake() left V202 selected; the model has to be back on ZOZE before the presence test.
    Model.protocol = PROTOCOL_ZOZE;
    PROTOCOL_InitModules();
    ASSERT_TRUE(PAGE_DialogVisible());
    // 12 is the answer of the model's protocol. 6 would mean that the last module probed was still
    // loaded, 16 that none was.
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
    EXPECT_FALSE(timer_armed());
}

TEST_F(Protocol, WithEveryChipPresentTheModelsProtocolStarts)
{
    use_fake(PROTOCOL_ZOZE).answer[PROTOCMD_RESET] = 1;
    Model.protocol = PROTOCOL_ZOZE;
    PROTOCOL_InitModules();
    // No PROTOCMD_DEINIT stands between the two: being probed does not make a module the loaded
    // one.
    EXPECT_EQ(commands_of(0), (std::vector<ProtoCmds>{PROTOCMD_RESET, PROTOCMD_INIT}));
    EXPECT_EQ(dialog_text(), "");
}

// ---- The ZOZE module through the table ----------------------------------------------

int cyrf_transactions()
{
    int n = 0;
    for (int i = 0; i < SPI_RecorderCount(); i++)
        n += SPI_RecorderGet(i)->module == CYRF6936;
    return n;
}

TEST_F(Protocol, ZozeStartsAtStartUpAndBindsByItself)
{
    Model.protocol = PROTOCOL_ZOZE;
    Model.num_channels = 8;
    strlcpy(Model.name, "Glider", sizeof Model.name);
    PROTOCOL_InitModules();
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    EXPECT_EQ(PROTOCOL_Binding(), 12000u);
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 8);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    // The timer and the transactions show that the module really started and did not just answer
    // questions.
    EXPECT_TRUE(timer_armed());
    EXPECT_GT(cyrf_transactions(), 0);
    ProtoOption o;
    ASSERT_TRUE(PROTOCOL_GetOption(PROTOCOL_GetOptions(), 0, &o));
    EXPECT_STREQ(o.name, "Telemetry");
    EXPECT_FALSE(o.numeric);
    EXPECT_EQ(PROTOCOL_OptionCount(PROTOCOL_GetOptions()), 1);
    // Its bind phase is four packets, 10 ms: over before the slow pass.
    slow_pass();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(dialog_text(), "");
}

TEST_F(Protocol, ZozeBindWaitsForSafeInputs)
{
    Model.protocol = PROTOCOL_ZOZE;
    // A fixed id turns auto-bind off, so a bind phase in this test can only come from
    // PROTOCOL_Bind.
    Model.fixed_id = 123456;  // binds on request only
    Model.safety[0] = SAFE_MIN;
    raw[CH1 + 2] = 0;  // the throttle channel of EATRG
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_FALSE(timer_armed());
    // A held start must not reach the chip at all, not even to set it up.
    EXPECT_EQ(cyrf_transactions(), 0);

    raw[CH1 + 2] = -10000;
    // Safe by now, so this starts the module, which because of the fixed id does not bind yet.
    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 12000u);
    EXPECT_EQ(PROTOCOL_CurrentID(), 123456u);
}

TEST_F(Protocol, LoadingZozeSetsTheTelemetryFamily)
{
    // Starts from the other family with a value in the store, so both the switch of type and the
    // clearing are visible.
    TELEMETRY_SetType(TELEM_DSM);
    Telemetry.value[TELEM_ZOZE_TEMP1] = 40;
    Model.protocol = PROTOCOL_ZOZE;
    PROTOCOL_Load(1);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_ZOZE);
    EXPECT_EQ(Telemetry.value[TELEM_ZOZE_TEMP1], 0);
}

// ---- Chip selects --------------------------------------------------------------------------

TEST_F(Protocol, ChipSelectsFrameTheTransactions)
{
    PROTO_CS_LO(CC2500);
    EXPECT_EQ(SPI_SelectedModule(), CC2500);
    PROTOSPI_xfer(0x30);
    // Raising the line ends the transaction; the single byte sent while it was low is the whole of
    // it.
    PROTO_CS_HI(CC2500);
    EXPECT_EQ(SPI_SelectedModule(), SPI_NO_MODULE);
    ASSERT_EQ(SPI_RecorderCount(), 1);
    EXPECT_EQ(SPI_RecorderGet(0)->module, CC2500);
    EXPECT_EQ(SPI_RecorderGet(0)->len, 1);

    // Behind the multi-module switch the line still frames the transaction.
    Transmitter.module_enable[MULTIMOD].port = PORT_RAW;
    Transmitter.module_enable[CYRF6936].port = PORT_RAW;
    PROTO_CS_LO(CYRF6936);
    EXPECT_EQ(SPI_SelectedModule(), CYRF6936);
    PROTO_CS_HI(CYRF6936);
    EXPECT_EQ(SPI_SelectedModule(), SPI_NO_MODULE);
    PROTO_CS_LO(42);  // no such module: nothing happens
    EXPECT_EQ(SPI_SelectedModule(), SPI_NO_MODULE);
}

TEST_F(Protocol, SwitchAnswersOnlyWhenFitted)
{
    EXPECT_EQ(PROTOCOL_SetSwitch(CYRF6936), 0);
    Transmitter.module_enable[MULTIMOD].port = PORT_RAW;
    EXPECT_EQ(PROTOCOL_SetSwitch(CYRF6936), 1);
    // With the switch fitted the answer is 1 even for numbers that name no module, so 1 says that
    // there is a switch, not that the module exists.
    EXPECT_EQ(PROTOCOL_SetSwitch(TX_MODULE_LAST), 1);
    EXPECT_EQ(PROTOCOL_SetSwitch(-7), 1);
}

// ---- Option lists ---------------------------------------------------------------------------

TEST(ProtocolOptions, NumericOrList)
{
    struct Case {
        std::vector<const char *> values;
        bool numeric;
        s32 start, end;
        u16 step, fast_step;
    };
    // A third value packs both steps: the low 16 bits are the step, the high 16 the fast one.
    // 655361 is 10 * 65536 + 1. A fast step of 0 takes the plain step, as with "5", and a step of
    // 0 becomes 1, as with 65536. Text reads as 0, which is allowed for the start but not for the
    // end or the third value. One value, or more than three, make a list.
    const Case cases[] = {
        {{"5+1", "Heli", "6+1"}, false, 0, 0, 0, 0},
        {{"-100", "100"}, true, -100, 100, 1, 1},
        {{"-300", "300", "655361"}, true, -300, 300, 1, 10},
        {{"0", "2000", "3276810"}, true, 0, 2000, 10, 50},
        {{"100", "32000", "32768100"}, true, 100, 32000, 100, 500},
        {{"1000", "1800", "5"}, true, 1000, 1800, 5, 5},
        {{"-127", "127"}, true, -127, 127, 1, 1},
        {{"1", "2", "0"}, false, 0, 0, 0, 0},
        {{"0", "0"}, false, 0, 0, 0, 0},
        {{"Off", "On"}, false, 0, 0, 0, 0},
        {{"5"}, false, 0, 0, 0, 0},
        {{"1", "2", "3", "4"}, false, 0, 0, 0, 0},
        {{"1", "2", "x"}, false, 0, 0, 0, 0},
        {{"Off", "10"}, true, 0, 10, 1, 1},
        {{"0", "100", "65536"}, true, 0, 100, 1, 1},
        {{}, false, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        std::vector<const char *> opt = {"Name"};
        opt.insert(opt.end(), c.values.begin(), c.values.end());
        // The first null ends the values of the option, the second ends the whole list.
        opt.push_back(nullptr);
        opt.push_back(nullptr);
        SCOPED_TRACE(testing::Message() << c.values.size() << " values, first "
                                        << (c.values.empty() ? "-" : c.values[0]));
        // 77 is none of the expected results, so an output that was not filled in shows up. The
        // four are compared for numeric options only.
        s32 start = 77, end = 77;
        u16 step = 77, fast = 77;
        EXPECT_EQ(PROTOCOL_IsNumericOption(opt.data(), &start, &end, &step, &fast), c.numeric);
        ProtoOption o;
        ASSERT_TRUE(PROTOCOL_GetOption(opt.data(), 0, &o));
        EXPECT_STREQ(o.name, "Name");
        EXPECT_EQ(o.count, static_cast<int>(c.values.size()));
        // The values are not copied: they point into the caller's list, which has to live as long
        // as the option is used.
        EXPECT_EQ(o.values, opt.data() + 1);
        EXPECT_EQ(o.numeric, c.numeric);
        if (c.numeric) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
            EXPECT_EQ(step, c.step);
            EXPECT_EQ(fast, c.fast_step);
            EXPECT_EQ(o.start, c.start);
            EXPECT_EQ(o.end, c.end);
            EXPECT_EQ(o.step, c.step);
            EXPECT_EQ(o.fast_step, c.fast_step);
        }
    }
}

TEST(ProtocolOptions, WalkingAList)
{
    const char *opts[] = {
        "Telemetry", "On", "Off", nullptr,
        "Freq Tune", "-300", "300", "655361", nullptr,
        "Chan mode", "5+1", "Heli", "6+1", nullptr,
        nullptr,
    };
    // Each option is a name, its values and a null; an empty name place, the second null in a row,
    // ends the walk.
    EXPECT_EQ(PROTOCOL_OptionCount(opts), 3);
    ProtoOption o;
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 1, &o));
    EXPECT_STREQ(o.name, "Freq Tune");
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.fast_step, 10);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 2, &o));
    EXPECT_STREQ(o.name, "Chan mode");
    EXPECT_EQ(o.count, 3);
    EXPECT_STREQ(o.values[2], "6+1");
    EXPECT_FALSE(PROTOCOL_GetOption(opts, 3, &o));
    // Indexes on either side of the list are refused, and the option passed in keeps what it held.
    EXPECT_FALSE(PROTOCOL_GetOption(opts, -1, &o));
    EXPECT_STREQ(o.name, "Chan mode");  // untouched
    EXPECT_EQ(PROTOCOL_OptionCount(nullptr), 0);
    EXPECT_FALSE(PROTOCOL_GetOption(nullptr, 0, &o));
    // A list that starts with its end mark has no options, just like a null list.
    const char *empty[] = {nullptr};
    EXPECT_EQ(PROTOCOL_OptionCount(empty), 0);
}

TEST(ProtocolOptions, OnlySixOptionsCount)
{
    // Seven options, one more than NUM_PROTO_OPTS allows: F at index 5 is the last that can be
    // reached, and G is ignored.
    const char *opts[] = {
        "A", "x", nullptr, "B", "x", nullptr, "C", "x", nullptr, "D", "x", nullptr,
        "E", "x", nullptr, "F", "x", nullptr, "G", "x", nullptr, nullptr,
    };
    EXPECT_EQ(PROTOCOL_OptionCount(opts), NUM_PROTO_OPTS);
    ProtoOption o;
    EXPECT_TRUE(PROTOCOL_GetOption(opts, 5, &o));
    EXPECT_STREQ(o.name, "F");
    EXPECT_FALSE(PROTOCOL_GetOption(opts, 6, &o));
}

}  // namespace
