// What every protocol module answers and what the framework offers them.
#pragma once

#include <array>

#include "common.h"
#include "protocol/protocols.h"

enum ProtoCmds {
    PROTOCMD_INIT = 0,
    PROTOCMD_DEINIT,
    PROTOCMD_BIND,
    PROTOCMD_CHECK_AUTOBIND,
    PROTOCMD_NUMCHAN,
    PROTOCMD_DEFAULT_NUMCHAN,
    PROTOCMD_CURRENT_ID,
    PROTOCMD_GETOPTIONS,
    PROTOCMD_SETOPTIONS,
    PROTOCMD_TELEMETRYSTATE,
    PROTOCMD_TELEMETRYTYPE,
    PROTOCMD_RESET,
};

// A module's one entry point; the result is read as an integer, a pointer
// or a small signed value depending on the command.
using ProtoCmdFn = const void *(*)(enum ProtoCmds cmd);

enum {
    PROTO_TELEM_UNSUPPORTED = -1,
    PROTO_TELEM_OFF = 0,
    PROTO_TELEM_ON = 1,
};

enum TelemetryType {
    TELEM_FRSKY = 0,
    TELEM_ZOZE = 1,
    TELEM_DSM = 2,
};

inline constexpr u8 PROTOSTATE_STARTED = 0x01;
inline constexpr u8 PROTOSTATE_READY = 0x02;
inline constexpr u8 PROTOSTATE_BINDING = 0x04;
inline constexpr u8 PROTOSTATE_BIND_DIALOG = 0x08;
inline constexpr u8 PROTOSTATE_MODULE_DIALOG = 0x10;

enum Safety : u8 {
    SAFE_NONE = 0,
    SAFE_MIN = 1,
    SAFE_ZERO = 2,
    SAFE_MAX = 3,
    SAFE_COUNT = 4,
};

enum PinConfigState {
    CSN_PIN = 0,
    ENABLED_PIN = 1,
    DISABLED_PIN = 2,
    RESET_PIN = 3,
};

enum TXRX_State {
    TXRX_OFF = 0,
    TX_EN = 1,
    RX_EN = 2,
};

// A command result as the integer it stands for.
inline long PROTO_Result(const void *r) { return reinterpret_cast<long>(r); }
// An integer as a command result.
inline const void *PROTO_Value(long v) { return reinterpret_cast<const void *>(v); }

extern const char *const ProtocolNames[PROTOCOL_COUNT];
extern const char *const MODULE_NAME[5];

// For output channels 1...5, the stick role (input source number) each one
// carries under the protocol; null for a protocol without a map.
inline constexpr int PROTO_MAP_LEN = 5;
extern const std::array<const u8 *, PROTOCOL_COUNT> ProtocolChannelMap;
// The order of a protocol without a map and of files that ask for their
// channels to be put into the protocol's order: EATRG.
extern const u8 *const PROTOCOL_DefaultMap;

// Chip-select lines of the transceivers, around every SPI transaction.
void PROTO_CS_HI(int module);
void PROTO_CS_LO(int module);

void PROTOCOL_InitModules();
void PROTOCOL_Load(int no_dlg);
void PROTOCOL_Init(u8 force);
void PROTOCOL_DeInit();
void PROTOCOL_Bind();
u8 PROTOCOL_AutoBindEnabled();
int PROTOCOL_NumChannels();
int PROTOCOL_DefaultNumChannels();
u32 PROTOCOL_CurrentID();
const char **PROTOCOL_GetOptions();
void PROTOCOL_SetOptions();
int PROTOCOL_GetTelemetryState();
int PROTOCOL_GetTelemetryType();
u8 PROTOCOL_WaitingForSafe();
u64 PROTOCOL_CheckSafe();
// The source number a Model.safety entry watches: entry 0 the protocol's
// throttle channel, any other entry its own source.
int PROTOCOL_SafetySource(int idx);
void PROTOCOL_SetBindState(u32 msec);
u32 PROTOCOL_Binding();
int PROTOCOL_SticksMoved(int init);
int PROTOCOL_MapChannel(int input, int default_ch);
void PROTOCOL_CheckDialogs();
int PROTOCOL_HasModule(int protocol);
int PROTOCOL_HasPowerAmp(int protocol);
int PROTOCOL_SetSwitch(int module);
// Channels a module may send: Model.num_channels within 1...its maximum.
int PROTOCOL_ClampedNumChannels(int max);
// A module whose chip will not set up (main flow): the protocol timer
// stopped and `module` shown in the missing-module dialog; closing it tries
// the protocol again.
void PROTOCOL_ReportMissing(int module);

// ---- Option lists ----------------------------------------------------------
// A module's option list (PROTOCMD_GETOPTIONS): per option its name, its
// value strings and a null; after the last option one more null. Only the
// first NUM_PROTO_OPTS options count, one per Model.proto_opts entry.
//
// An option is numeric when its first two value strings read (exact_atoi)
// as numbers not both 0 and there is no third string, or a third that reads
// as a non-zero number; its value is then a number from `start` to `end`,
// and the third string packs the small step (low 16 bits, 0 counts as 1)
// and, above 0xFFFF, the fast step (high 16 bits; else the small step
// again). Any other option is a list: its value is an index into `values`.
struct ProtoOption {
    const char *name;
    const char *const *values;  // the value strings
    int count;                  // how many there are
    bool numeric;
    s32 start;  // these four: numeric options only
    s32 end;
    u16 step;
    u16 fast_step;
};

// Options of `opts` (null: none), at most NUM_PROTO_OPTS.
int PROTOCOL_OptionCount(const char *const *opts);
// Option `idx` of `opts` into `*opt`; false (and `*opt` untouched) when the
// list has no such option.
bool PROTOCOL_GetOption(const char *const *opts, int idx, ProtoOption *opt);
// Whether the option whose name `opt` points at is numeric; if so, its range
// and steps are written (any of the pointers may be null).
bool PROTOCOL_IsNumericOption(const char *const *opt, s32 *start, s32 *end, u16 *step, u16 *fast_step);

// The loaded protocol, every state flag and every stand-in below forgotten,
// the modules' and drivers' statics as at power-on, nothing sent to a chip.
void PROTOCOL_Reset();
// Tests only: protocol `protocol` loads `cmds` in place of its module (null:
// its own module again), to play a module that answers as the test needs.
void PROTOCOL_ReplaceModule(int protocol, ProtoCmdFn cmds);
