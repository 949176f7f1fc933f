// The layer between the firmware and the protocol modules: which module
// speaks for the model's protocol, whether its transceiver is fitted, when
// it may start, and its binding state and dialogs.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "config/model_record.h"
#include "config/tx.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "pages/128x64x1/dialogs.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/avr.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "target.h"
#include "telemetry.h"
#include "util.h"

// Turns what the firmware asks of the current protocol into commands for one module function, held
// in proto.cmds. PROTOCOL_Init ends the old protocol, loads the one named by Model.protocol from
// the protocol table and sends it PROTOCMD_INIT once the safety check passes or is forced past.
// The flag byte in proto records the progress (started, ready, binding, dialogs open), and
// PROTOCOL_CheckDialogs turns it into pages. PROTOCOL_InitModules probes the transceivers first,
// then starts the protocol, or leaves the start to PROTOCOL_CheckDialogs when a module is missing.
const char *const MODULE_NAME[TX_MODULE_LAST] = {"CYRF6936", "A7105", "CC2500", "NRF24l01", "MultiMod"};

// Display and file names, by protocol number.
constexpr const char *const ProtocolNames[PROTOCOL_COUNT] = {
    "None", "ZOZE", "WK2801", "WK2601", "WK2401", "DSM2", "DSMX", "J6Pro",
    "Flysky", "AFHDS-2A", "Hubsan4", "Joysway", "Frsky", "Frsky-V8", "FrskyX", "Skyartec",
    "S-FHSS", "Corona", "V202", "SLT", "HiSky", "YD717", "SymaX", "CFlie",
    "H377", "HM830", "KN", "ESky150", "ESky", "BlueFly", "CX10", "CG023",
    "HonTai", "FY326", "Bayang", "H8-3D", "MJXq", "MT99XX", "ASSAN", "FQ777",
    "iNAV", "Q303", "GW008", "DM002", "PPM", "USBHID", "TESTRF",
};
// A list that is too short leaves its tail null, so testing the last entry catches a missing name.
// The order has to be kept by hand.
static_assert(ProtocolNames[PROTOCOL_COUNT - 1] != nullptr, "a protocol without a name");

namespace {

// Position p of a map stands for output channel p + 1 and holds the input expected there: here
// elevator on channel 1 and throttle on channel 3.
constexpr u8 EATRG[PROTO_MAP_LEN] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_GEAR1};
// Throttle comes first here, so the throttle safety check looks at channel 1 for these protocols
// instead of channel 3.
constexpr u8 TAERG[PROTO_MAP_LEN] = {INP_THROTTLE, INP_AILERON, INP_ELEVATOR, INP_RUDDER, INP_GEAR1};
constexpr u8 AETRG[PROTO_MAP_LEN] = {INP_AILERON, INP_ELEVATOR, INP_THROTTLE, INP_RUDDER, INP_GEAR1};

// A name of its own, so that load() can compare against it and report a selected protocol that
// still sits on the placeholder.
constexpr ProtoCmdFn UNBUILT = placeholder::UNBUILT_Cmds;

// The protocol number repeats the row's index only for the compile-time order check. A null map
// makes PROTOCOL_MapChannel return its caller's default, and a null command function counts as
// nothing loaded.
struct ProtocolRow {
    Protocols protocol;
    int module;  // TX_MODULE_LAST: needs no transceiver
    const u8 *map;
    ProtoCmdFn cmds;
};

// A row on the placeholder names, in its comment, the command function its
// module will have.
constexpr ProtocolRow protocol_rows[PROTOCOL_COUNT] = {
    {PROTOCOL_NONE,      TX_MODULE_LAST, nullptr, nullptr},
    {PROTOCOL_ZOZE,      CYRF6936,       EATRG,   ZOZE_Cmds},
    {PROTOCOL_WK2801,    CYRF6936,       EATRG,   WK2x01_Cmds},
    {PROTOCOL_WK2601,    CYRF6936,       EATRG,   WK2x01_Cmds},
    {PROTOCOL_WK2401,    CYRF6936,       EATRG,   WK2x01_Cmds},
    {PROTOCOL_DSM2,      CYRF6936,       TAERG,   DSM2_Cmds},
    {PROTOCOL_DSMX,      CYRF6936,       TAERG,   DSM2_Cmds},
    {PROTOCOL_J6PRO,     CYRF6936,       AETRG,   J6PRO_Cmds},
    {PROTOCOL_FLYSKY,    A7105,          AETRG,   FLYSKY_Cmds},
    {PROTOCOL_AFHDS2A,   A7105,          AETRG,   AFHDS2A_Cmds},
    {PROTOCOL_HUBSAN,    A7105,          AETRG,   HUBSAN_Cmds},
    {PROTOCOL_JOYSWAY,   A7105,          AETRG,   JOYSWAY_Cmds},
    {PROTOCOL_FRSKY2WAY, CC2500,         AETRG,   FRSKY2WAY_Cmds},
    {PROTOCOL_FRSKY1WAY, CC2500,         AETRG,   FRSKY1WAY_Cmds},
    {PROTOCOL_FRSKYX,    CC2500,         AETRG,   FRSKYX_Cmds},
    {PROTOCOL_SKYARTEC,  CC2500,         AETRG,   SKYARTEC_Cmds},
    {PROTOCOL_SFHSS,     CC2500,         AETRG,   SFHSS_Cmds},
    {PROTOCOL_CORONA,    CC2500,         AETRG,   Corona_Cmds},
    {PROTOCOL_V202,      NRF24L01,       AETRG,   V202_Cmds},
    {PROTOCOL_SLT,       NRF24L01,       AETRG,   UNBUILT},  // SLT_Cmds
    {PROTOCOL_HiSky,     NRF24L01,       AETRG,   UNBUILT},  // HiSky_Cmds
    {PROTOCOL_YD717,     NRF24L01,       AETRG,   UNBUILT},  // YD717_Cmds
    {PROTOCOL_SymaX,     NRF24L01,       AETRG,   SYMAX_Cmds},
    {PROTOCOL_CFlie,     NRF24L01,       AETRG,   CFlie_Cmds},
    {PROTOCOL_H377,      NRF24L01,       AETRG,   UNBUILT},  // H377_Cmds
    {PROTOCOL_HM830,     NRF24L01,       TAERG,   UNBUILT},  // HM830_Cmds
    {PROTOCOL_KN,        NRF24L01,       TAERG,   UNBUILT},  // KN_Cmds
    {PROTOCOL_ESKY150,   NRF24L01,       TAERG,   UNBUILT},  // ESKY150_Cmds
    {PROTOCOL_ESKY,      NRF24L01,       AETRG,   UNBUILT},  // ESKY_Cmds
    {PROTOCOL_BLUEFLY,   NRF24L01,       AETRG,   UNBUILT},  // BlueFly_Cmds
    {PROTOCOL_CX10,      NRF24L01,       AETRG,   UNBUILT},  // CX10_Cmds
    {PROTOCOL_CG023,     NRF24L01,       AETRG,   UNBUILT},  // CG023_Cmds
    {PROTOCOL_HONTAI,    NRF24L01,       AETRG,   UNBUILT},  // HonTai_Cmds
    {PROTOCOL_FY326,     NRF24L01,       AETRG,   UNBUILT},  // FY326_Cmds
    {PROTOCOL_BAYANG,    NRF24L01,       AETRG,   Bayang_Cmds},
    {PROTOCOL_H8_3D,     NRF24L01,       AETRG,   UNBUILT},  // H8_3D_Cmds
    {PROTOCOL_MJXQ,      NRF24L01,       AETRG,   UNBUILT},  // MJXq_Cmds
    {PROTOCOL_MT99XX,    NRF24L01,       AETRG,   UNBUILT},  // MT99XX_Cmds
    {PROTOCOL_ASSAN,     NRF24L01,       AETRG,   UNBUILT},  // ASSAN_Cmds
    {PROTOCOL_FQ777,     NRF24L01,       AETRG,   UNBUILT},  // FQ777_Cmds
    {PROTOCOL_INAV,      NRF24L01,       AETRG,   UNBUILT},  // INAV_Cmds
    {PROTOCOL_Q303,      NRF24L01,       AETRG,   UNBUILT},  // Q303_Cmds
    {PROTOCOL_GW008,     NRF24L01,       AETRG,   UNBUILT},  // GW008_Cmds
    {PROTOCOL_DM002,     NRF24L01,       AETRG,   UNBUILT},  // DM002_Cmds
    {PROTOCOL_PPM,       TX_MODULE_LAST, nullptr, PPMOUT_Cmds},
    {PROTOCOL_USBHID,    TX_MODULE_LAST, nullptr, USBHID_Cmds},
    {PROTOCOL_TESTRF,    TX_MODULE_LAST, nullptr, TESTRF_Cmds},
};

constexpr bool rows_in_order()
{
    // row_of indexes the table directly, so a row out of place would run another protocol's module
    // on the wrong transceiver. The check turns that into a build error.
    for (u32 i = 0; i < PROTOCOL_COUNT; i++) {
        if (protocol_rows[i].protocol != i)
            return false;
    }
    return true;
}
static_assert(rows_in_order(), "the protocol table is indexed by protocol");

// Expands the index pack into one map pointer per row at compile time, so the exported array
// cannot drift from the table.
template <std::size_t... I>
constexpr std::array<const u8 *, PROTOCOL_COUNT> maps_of_rows(std::index_sequence<I...>)
{
    return {protocol_rows[I].map...};
}

}  // namespace

// Entries are null for the protocols whose row has no map, so a reader has to test before indexing
// into one.
constexpr std::array<const u8 *, PROTOCOL_COUNT> ProtocolChannelMap =
    maps_of_rows(std::make_index_sequence<PROTOCOL_COUNT>{});
constexpr const u8 *PROTOCOL_DefaultMap = EATRG;

namespace {

// The Model.safety entry of the protocol's throttle.
constexpr int SAFETY_THROTTLE = 0;
// Source number of output channel 1, less one: what PROTOCOL_MapChannel
// gives for position 0 of a map.
constexpr int FIRST_CHANNEL_POS = NUM_INPUTS;
// Output channel 3 for a protocol without a map.
constexpr int DEFAULT_THROTTLE_POS = FIRST_CHANNEL_POS + 2;
constexpr s32 PERCENT = 100;
// Bind time without limit. Real end times are capped one below it, so the two cannot be confused.
constexpr u32 NO_END = 0xFFFFFFFF;
constexpr s64 STICKS_MOVED = 3000;  // 15 % of the span -10000...10000
constexpr int MAX_CHANNELS = NUM_OUT_CHANNELS;
// Every CSN line of the multi-module switch released.
constexpr unsigned SWITCH_ALL_CSN = 0x0F;
constexpr int SWITCH_SETTLE_LOOPS = 20;
// With this bit set, a transceiver that fails the presence test is still reported but stays
// enabled.
constexpr u8 FORCE_MODULES = 0x02;  // Transmitter.extra_hardware
constexpr u16 STEP_MASK = 0xFFFF;
constexpr int STEP_SHIFT = 16;

// Single shared state of this layer. The flags go through the four helpers below, because a plain
// read-modify-write could lose a bit that the tick changes in between.
struct ProtocolState {
    ProtoCmdFn cmds;  // PROTO_Cmds: the loaded module, or null
    volatile u8 flags;  // proto_state; the tick's modules change it too
    // Absolute end in CLOCK_getms time, or NO_END. It means something only while
    // PROTOSTATE_BINDING is set.
    volatile u32 bind_time;
    // Stick readings taken when binding was announced, the reference for PROTOCOL_SticksMoved.
    s32 ele_start;
    s32 ail_start;
    // Names of the modules that failed the presence test, by module index;
    // the missing-module dialog shows them.
    const char *missing[TX_MODULE_SLOTS];
};
ProtocolState proto;
// Stand-ins installed by tests, by protocol.
std::array<ProtoCmdFn, PROTOCOL_COUNT> replaced_cmds;

u8 flags()
{
    return __atomic_load_n(&proto.flags, __ATOMIC_SEQ_CST);
}

void set_flags(u8 bits)
{
    __atomic_fetch_or(&proto.flags, bits, __ATOMIC_SEQ_CST);
}

void clear_flags(u8 bits)
{
    __atomic_fetch_and(&proto.flags, static_cast<u8>(~bits), __ATOMIC_SEQ_CST);
}

// Replaces the whole byte, so dialog and binding bits go too. It is meant for the start and end of
// a protocol; single bits go through set_flags and clear_flags.
void store_flags(u8 value)
{
    __atomic_store_n(&proto.flags, value, __ATOMIC_SEQ_CST);
}

// The number is unsigned, so a negative one cast to u32 becomes huge and fails the same single
// comparison.
bool valid_protocol(u32 protocol)
{
    return protocol < PROTOCOL_COUNT;
}

// A model file or a corrupted record may hold any number here.
const ProtocolRow *row_of(u32 protocol)
{
    return valid_protocol(protocol) ? &protocol_rows[protocol] : nullptr;
}

ProtoCmdFn cmds_of(u32 protocol)
{
    const ProtocolRow *row = row_of(protocol);
    if (!row)
        return nullptr;
    return replaced_cmds[protocol] ? replaced_cmds[protocol] : row->cmds;
}

// A number outside the table also gives TX_MODULE_LAST. It therefore passes PROTOCOL_HasModule,
// and loading it ends with a null command function.
int get_module(u32 protocol)
{
    const ProtocolRow *row = row_of(protocol);
    return row ? row->module : TX_MODULE_LAST;
}

bool is_module(int module)
{
    return module >= 0 && module < TX_MODULE_LAST;
}

bool has_switch()
{
    return Transmitter.module_enable[MULTIMOD].port != 0;
}

// A protocol is selected and its module loaded.
bool loaded()
{
    return Model.protocol != PROTOCOL_NONE && proto.cmds;
}

// Calls through proto.cmds without testing it, so callers check loaded() or the pointer first.
long command(enum ProtoCmds cmd)
{
    return PROTO_Result(proto.cmds(cmd));
}

// Asks the module for a count and limits it to what the mixer outputs. Without a loaded module the
// full number of channels applies.
int capped_channels(enum ProtoCmds cmd)
{
    if (!loaded())
        return MAX_CHANNELS;
    long n = command(cmd);
    // 0: the module does not say.
    return n <= 0 ? MAX_CHANNELS : static_cast<int>(std::min<long>(n, MAX_CHANNELS));
}

// Selects the model's protocol; `announce`: tell the console about a
// protocol that cannot run here (not while probing the chips).
void load(bool announce)
{
    if (!PROTOCOL_HasModule(Model.protocol)) {
        proto.cmds = nullptr;
        if (announce)
            tfp_printf("Module is not defined!\n");
        return;
    }
    // Has to be set before the telemetry queries below, since they go through proto.cmds.
    proto.cmds = cmds_of(Model.protocol);
    if (announce && proto.cmds == UNBUILT)
        placeholder::UNBUILT_Loaded(ProtocolNames[Model.protocol]);
    // Points the multi-module switch at this protocol's transceiver, or releases every line when
    // the protocol needs none.
    PROTOCOL_SetSwitch(get_module(Model.protocol));
    if (PROTOCOL_GetTelemetryState() != PROTO_TELEM_UNSUPPORTED) {
        TELEMETRY_Clear();
        TELEMETRY_SetType(PROTOCOL_GetTelemetryType());
    }
}

// The presence test of one transceiver: 1 answered (or takes no test),
// -1 did not answer.
int test_module(int module)
{
    // Any protocol on the transceiver can run the test for it. A reply of 0 is no verdict, so the
    // search moves on to the next protocol; if none gives a verdict, the module counts as present.
    for (u32 p = PROTOCOL_NONE + 1; p < PROTOCOL_COUNT; p++) {
        if (get_module(p) != module)
            continue;
        // load() and loaded() read Model.protocol, so the probe overwrites it.
        // PROTOCOL_InitModules saves the model's own value beforehand and puts it back.
        Model.protocol = static_cast<Protocols>(p);
        load(false);
        if (!proto.cmds)
            continue;
        long r = command(PROTOCMD_RESET);
        if (r != 0)
            return r > 0 ? 1 : -1;
    }
    return 1;
}

bool unsafe_value(u8 rule, s32 percent)
{
    switch (rule) {
    case SAFE_MIN: return percent > -99;
    case SAFE_ZERO: return percent < -1 || percent > 1;
    case SAFE_MAX: return percent < 99;
    default: return false;  // SAFE_NONE, and values no editor writes
    }
}

// The multi-module switch needs a moment after every change.
void settle_switch()
{
    // The empty asm statement keeps the compiler from removing a loop that otherwise does nothing.
    for (int i = 0; i < SWITCH_SETTLE_LOOPS; i++)
        __asm__ __volatile__("" ::: "memory");
}

// True only with a switch fitted and a transceiver on PORT_RAW. The others are selected by
// PROTOSPI_ChipSelect alone.
bool behind_switch(int module)
{
    return is_module(module) && module != MULTIMOD && has_switch() &&
           Transmitter.module_enable[module].port == PORT_RAW;
}

// The exclusive-or inverts the four CSN bits: a pin configuration of 0x01 gives 0x0E, which leaves
// one line low and the others high.
unsigned switch_csn(int module)
{
    return static_cast<unsigned>(SPI_ProtoGetPinConfig(module, CSN_PIN)) ^ SWITCH_ALL_CSN;
}

// Both edges pass through here. Behind the switch, deselecting means switching to TX_MODULE_LAST,
// and each change is followed by the settling wait before the caller goes on to the bus.
void chip_select(int module, bool selected)
{
    PROTOSPI_ChipSelect(module, selected);
    if (!behind_switch(module))
        return;
    PROTOCOL_SetSwitch(selected ? module : TX_MODULE_LAST);
    settle_switch();
}

s32 read_stick(unsigned input)
{
    return CHAN_ReadInput(static_cast<int>(MIXER_MapChannel(input)));
}

// Option lists are flat: a name, its values, a null, then the next name, with a null in place of a
// name at the end. The result is the slot of the next name or that final null.
const char *const *skip_values(const char *const *opt)
{
    const char *const *p = opt + 1;
    while (*p)
        p++;
    return p + 1;
}

// Pointer to the name of option `idx`, or null.
const char *const *find_option(const char *const *opts, int idx)
{
    if (!opts || idx < 0 || idx >= NUM_PROTO_OPTS)
        return nullptr;
    const char *const *p = opts;
    for (int i = 0; *p; i++) {
        if (i == idx)
            return p;
        // Stops before stepping beyond the last option a model can store, so the rest of a longer
        // list is never walked.
        if (i + 1 == NUM_PROTO_OPTS)
            break;
        p = skip_values(p);
    }
    return nullptr;
}

int value_count(const char *const *opt)
{
    int n = 0;
    while (opt[1 + n])
        n++;
    return n;
}

}  // namespace

void PROTOCOL_Reset()
{
    proto = ProtocolState{};
    replaced_cmds = {};
    ZOZE_ResetState();
    DSM2_ResetState();
    FLYSKY_ResetState();
    AFHDS2A_ResetState();
    HUBSAN_ResetState();
    FRSKYX_ResetState();
    FRSKY2WAY_ResetState();
    FRSKY1WAY_ResetState();
    SKYARTEC_ResetState();
    SFHSS_ResetState();
    Corona_ResetState();
    CFlie_ResetState();
    V202_ResetState();
    SYMAX_ResetState();
    Bayang_ResetState();
    WK2x01_ResetState();
    J6PRO_ResetState();
    JOYSWAY_ResetState();
    PPMOUT_ResetState();
    USBHID_ResetState();
    TESTRF_ResetState();
    XN297_ResetState();
    NRF24L01_ResetState();
    AVR_SetReplyHook(nullptr);
}

void PROTOCOL_ReplaceModule(int protocol, ProtoCmdFn cmds)
{
    if (valid_protocol(static_cast<u32>(protocol)) && protocol != PROTOCOL_NONE)
        replaced_cmds[static_cast<u32>(protocol)] = cmds;
}

// Probes each enabled transceiver by loading protocols that use it, then restores the model's
// protocol. It starts that protocol only if nothing was missing.
void PROTOCOL_InitModules()
{
    bool error = false;
    for (auto &m : proto.missing)
        m = nullptr;
    PROTOCOL_SetSwitch(TX_MODULE_LAST);
    const Protocols protocol = Model.protocol;
    for (int m = CYRF6936; m <= NRF24L01; m++) {
        if (!Transmitter.module_enable[m].port || test_module(m) > 0)
            continue;
        error = true;
        proto.missing[m] = MODULE_NAME[m];
        // A port of 0 makes PROTOCOL_HasModule refuse each protocol on this transceiver, so none
        // of them is loaded later.
        if (!(Transmitter.extra_hardware & FORCE_MODULES))
            Transmitter.module_enable[m].port = 0;
    }
    // The switch has no protocol of its own to test it with. Configuring it and getting 0 back
    // counts as missing.
    if (has_switch() && PROTOCOL_SetSwitch(TX_MODULE_LAST) == 0) {
        error = true;
        proto.missing[MULTIMOD] = MODULE_NAME[MULTIMOD];
    }
    Model.protocol = protocol;
    // The pages ask about the model's protocol while the dialog is open,
    // not about the last one probed.
    proto.cmds = nullptr;
    if (error) {
        // Loaded but not started, so that the pages get answers. PROTOCOL_CheckDialogs calls
        // PROTOCOL_Init once the dialog is closed.
        load(false);
        set_flags(PROTOSTATE_MODULE_DIALOG);
        PAGE_ShowModuleDialog(proto.missing);
        return;
    }
    PROTOCOL_Init(0);
}

void PROTOCOL_Load(int)
{
    load(true);
}

// `force` skips both the wait for the module dialog and the safety check. An unforced start with
// an unsafe source ends with only PROTOSTATE_STARTED set: the module is loaded but has not
// received PROTOCMD_INIT.
void PROTOCOL_Init(u8 force)
{
    if (!force && (flags() & PROTOSTATE_MODULE_DIALOG))
        return;
    PROTOCOL_DeInit();
    PROTOCOL_Load(0);
    // The whole-byte store comes before the module runs. During PROTOCMD_INIT a module may
    // announce binding or report a missing transceiver, and a store after it would wipe those
    // bits.
    store_flags(PROTOSTATE_STARTED);
    if (!force && PROTOCOL_CheckSafe())
        return;
    set_flags(PROTOSTATE_READY);
    if (loaded())
        proto.cmds(PROTOCMD_INIT);
    else
        CLOCK_StopTimer();
}

// The timer stops first, so that no protocol callback is due while the module shuts down. Calling
// this again with nothing loaded only repeats the stop and the clearing.
void PROTOCOL_DeInit()
{
    CLOCK_StopTimer();
    if (loaded())
        proto.cmds(PROTOCMD_DEINIT);
    proto.cmds = nullptr;
    store_flags(0);
}

// Starts the protocol first if needed. When that start stops at the safety check, PROTOSTATE_READY
// stays clear and no bind command is sent.
void PROTOCOL_Bind()
{
    if (!(flags() & PROTOSTATE_STARTED))
        PROTOCOL_Init(0);
    if ((flags() & PROTOSTATE_READY) && loaded())
        proto.cmds(PROTOCMD_BIND);
}

u8 PROTOCOL_AutoBindEnabled()
{
    if (!loaded())
        return 1;
    return static_cast<u8>(command(PROTOCMD_CHECK_AUTOBIND));
}

int PROTOCOL_NumChannels()
{
    return capped_channels(PROTOCMD_NUMCHAN);
}

int PROTOCOL_DefaultNumChannels()
{
    return capped_channels(PROTOCMD_DEFAULT_NUMCHAN);
}

// A `max` below 1 is raised to 1, so the result is at least 1. With a `max` of 8, a stored 12
// gives 8 and a stored 0 gives 1.
int PROTOCOL_ClampedNumChannels(int max)
{
    const int top = std::clamp(max, 1, MAX_CHANNELS);
    return std::clamp<int>(Model.num_channels, 1, top);
}

// The timer stops even when the module number is invalid. For a valid one, the dialog flag then
// holds back unforced starts until the user closes the dialog.
void PROTOCOL_ReportMissing(int module)
{
    CLOCK_StopTimer();
    if (!is_module(module))
        return;
    proto.missing[module] = MODULE_NAME[module];
    set_flags(PROTOSTATE_MODULE_DIALOG);
    PAGE_ShowModuleDialog(proto.missing);
}

u32 PROTOCOL_CurrentID()
{
    return loaded() ? static_cast<u32>(command(PROTOCMD_CURRENT_ID)) : 0;
}

// The cast drops const from the module's table, which callers must still not write to. Some
// modules, S-FHSS among them, also use this request to bring Model.proto_opts back into range.
const char **PROTOCOL_GetOptions()
{
    if (!loaded())
        return nullptr;
    return static_cast<const char **>(const_cast<void *>(proto.cmds(PROTOCMD_GETOPTIONS)));
}

void PROTOCOL_SetOptions()
{
    if (loaded())
        proto.cmds(PROTOCMD_SETOPTIONS);
}

int PROTOCOL_GetTelemetryState()
{
    return loaded() ? static_cast<int>(command(PROTOCMD_TELEMETRYSTATE)) : PROTO_TELEM_UNSUPPORTED;
}

int PROTOCOL_GetTelemetryType()
{
    return loaded() ? static_cast<int>(command(PROTOCMD_TELEMETRYTYPE)) : TELEM_ZOZE;
}

u8 PROTOCOL_WaitingForSafe()
{
    return (flags() & (PROTOSTATE_STARTED | PROTOSTATE_READY)) == PROTOSTATE_STARTED;
}

// Entry 0 stands for the throttle, not for source 0. It becomes the source of the channel carrying
// it: NUM_INPUTS + 3 with AETRG, NUM_INPUTS + 1 with TAERG. Other entries are source numbers
// already.
int PROTOCOL_SafetySource(int idx)
{
    if (idx == SAFETY_THROTTLE)
        return PROTOCOL_MapChannel(INP_THROTTLE, DEFAULT_THROTTLE_POS) + 1;
    return idx;
}

// Bit i of the result marks Model.safety entry i as unsafe, so 0 means the protocol may start.
u64 PROTOCOL_CheckSafe()
{
    u64 unsafe = 0;
    for (int i = 0; i < NUM_SOURCES; i++) {
        const u8 rule = Model.safety[i];
        if (rule == SAFE_NONE)
            continue;
        // Inputs read raw, channels with safety applied, PPM inputs as
        // received: each source as the mixer sees it.
        const s32 percent = MIXER_GetSourceVal(PROTOCOL_SafetySource(i), APPLY_SAFETY) / PERCENT;
        if (unsafe_value(rule, percent))
            unsafe |= u64{1} << i;
    }
    return unsafe;
}

// 0 ends binding, 0xFFFFFFFF binds without limit, and other values are a duration in milliseconds.
void PROTOCOL_SetBindState(u32 msec)
{
    if (msec == 0) {
        clear_flags(PROTOSTATE_BINDING);
        return;
    }
    u32 end = NO_END;
    if (msec != NO_END) {
        // A far end must neither wrap nor read as "no end".
        const u64 at = u64{CLOCK_getms()} + msec;
        end = static_cast<u32>(std::min<u64>(at, NO_END - 1));
    }
    // The end time and the stick reference are stored before the flag, so that whoever sees
    // binding on finds both valid.
    proto.bind_time = end;
    PROTOCOL_SticksMoved(1);
    set_flags(PROTOSTATE_BINDING);
}

// Gives 0 when not binding, NO_END without limit, otherwise the milliseconds left. Past the end it
// keeps returning 1 until the flag is cleared, so time running out does not end binding by itself.
u32 PROTOCOL_Binding()
{
    if (!(flags() & PROTOSTATE_BINDING))
        return 0;
    const u32 end = proto.bind_time;
    if (end == NO_END)
        return NO_END;
    const u32 now = CLOCK_getms();
    return end > now ? end - now : 1;
}

// A nonzero `init` records the reference. Later calls add up both sticks' travel: 1600 on each
// makes 3200 and counts as moved, while exactly 3000 does not. The 64-bit sums keep large readings
// from overflowing.
int PROTOCOL_SticksMoved(int init)
{
    const s32 ele = read_stick(INP_ELEVATOR);
    const s32 ail = read_stick(INP_AILERON);
    if (init) {
        proto.ele_start = ele;
        proto.ail_start = ail;
        return 0;
    }
    const s64 moved = std::llabs(s64{ele} - proto.ele_start) + std::llabs(s64{ail} - proto.ail_start);
    return moved > STICKS_MOVED;
}

// Returns the source number less one, for example NUM_INPUTS + 1 for elevator with AETRG.
// `default_ch` comes back unchanged when there is no map or the input is not in it.
int PROTOCOL_MapChannel(int input, int default_ch)
{
    const ProtocolRow *row = row_of(Model.protocol);
    if (!row || !row->map)
        return default_ch;
    for (int p = 0; p < PROTO_MAP_LEN; p++) {
        if (row->map[p] == input)
            return FIRST_CHANNEL_POS + p;
    }
    return default_ch;
}

// Meant to be called repeatedly; each call handles one state. An open module dialog blocks the
// rest, then waiting for safety goes before binding.
void PROTOCOL_CheckDialogs()
{
    const u8 state = flags();
    if (state & PROTOSTATE_MODULE_DIALOG) {
        if (!PAGE_DialogVisible()) {
            clear_flags(PROTOSTATE_MODULE_DIALOG);
            PROTOCOL_Init(0);
        }
        return;
    }
    if (PROTOCOL_WaitingForSafe()) {
        PAGE_ShowSafetyDialog();
    } else if (PROTOCOL_Binding()) {
        // The snapshot from the top of the function tells a first showing (0) from a dialog
        // already open (1), as the flag is set only afterwards.
        PAGE_ShowBindingDialog(state & PROTOSTATE_BIND_DIALOG ? 1 : 0);
        set_flags(PROTOSTATE_BIND_DIALOG);
    } else if (state & PROTOSTATE_BIND_DIALOG) {
        // Binding is over but its dialog is still marked open: close it, and clear the mark so
        // that the sound plays once.
        PAGE_CloseBindingDialog();
        MUSIC_Play(MUSIC_DONE_BINDING);
        clear_flags(PROTOSTATE_BIND_DIALOG);
    }
}

int PROTOCOL_HasModule(int protocol)
{
    const int m = get_module(static_cast<u32>(protocol));
    return m == TX_MODULE_LAST || Transmitter.module_enable[m].port != 0;
}

int PROTOCOL_HasPowerAmp(int protocol)
{
    const int m = get_module(static_cast<u32>(protocol));
    return m != TX_MODULE_LAST && ((Transmitter.module_poweramp >> m) & 1);
}

// Returns 0 when no switch is fitted, so a caller has to check for one before reading 0 as a
// failure.
int PROTOCOL_SetSwitch(int module)
{
    if (!has_switch())
        return 0;
    if (!is_module(module))
        module = TX_MODULE_LAST;
    return SPI_ConfigSwitch(SWITCH_ALL_CSN, switch_csn(module));
}

void PROTO_CS_HI(int module)
{
    chip_select(module, false);
}

void PROTO_CS_LO(int module)
{
    chip_select(module, true);
}

int PROTOCOL_OptionCount(const char *const *opts)
{
    int n = 0;
    while (find_option(opts, n))
        n++;
    return n;
}

// `*opt` is written only on success. The local copy starts zeroed, so a list option keeps zeros in
// its range fields.
bool PROTOCOL_GetOption(const char *const *opts, int idx, ProtoOption *opt)
{
    const char *const *p = find_option(opts, idx);
    if (!p || !opt)
        return false;
    ProtoOption o{};
    o.name = p[0];
    o.values = p + 1;
    o.count = value_count(p);
    o.numeric = PROTOCOL_IsNumericOption(p, &o.start, &o.end, &o.step, &o.fast_step);
    *opt = o;
    return true;
}

// Two values are a range; a third packs both steps, the low 16 bits the normal one and the high 16
// the fast one. "3276810" is 50 * 65536 + 10: step 10, fast step 50. Any other number of values
// makes a list. Each output pointer may be null.
bool PROTOCOL_IsNumericOption(const char *const *opt, s32 *start, s32 *end, u16 *step, u16 *fast_step)
{
    if (!opt || !opt[0])
        return false;
    const int count = value_count(opt);
    if (count < 2 || count > 3)
        return false;
    const s32 first = exact_atoi(opt[1]);
    const s32 last = exact_atoi(opt[2]);
    const u32 packed = count == 3 ? static_cast<u32>(exact_atoi(opt[3])) : 0;
    // A range whose ends both read as 0, or a step word that reads as 0, is treated as a list of
    // texts.
    if ((first == 0 && last == 0) || (count == 3 && packed == 0))
        return false;
    // A low half of 0 becomes 1, and without a high half the fast step equals the normal one. A
    // plain "-127", "127" therefore moves by 1 either way.
    const u16 small = static_cast<u16>(packed & STEP_MASK) ? static_cast<u16>(packed & STEP_MASK) : u16{1};
    const u16 fast = packed > STEP_MASK ? static_cast<u16>(packed >> STEP_SHIFT) : small;
    if (start)
        *start = first;
    if (end)
        *end = last;
    if (step)
        *step = small;
    if (fast_step)
        *fast_step = fast;
    return true;
}
