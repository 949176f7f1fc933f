// The command functions of the protocol modules, as the protocol table
// names them. A protocol whose module is not written yet points at the one
// placeholder module, which answers every command with "nothing".
#pragma once

#include "protocol/interface.h"

const void *ZOZE_Cmds(enum ProtoCmds cmd);
// The module's statics as at power-on (PROTOCOL_Reset calls each).
void ZOZE_ResetState();
const void *FLYSKY_Cmds(enum ProtoCmds cmd);
void FLYSKY_ResetState();
const void *AFHDS2A_Cmds(enum ProtoCmds cmd);
void AFHDS2A_ResetState();
const void *HUBSAN_Cmds(enum ProtoCmds cmd);
void HUBSAN_ResetState();
const void *FRSKYX_Cmds(enum ProtoCmds cmd);
void FRSKYX_ResetState();

const void *FRSKY2WAY_Cmds(enum ProtoCmds cmd);
void FRSKY2WAY_ResetState();
const void *FRSKY1WAY_Cmds(enum ProtoCmds cmd);
void FRSKY1WAY_ResetState();
const void *SKYARTEC_Cmds(enum ProtoCmds cmd);
void SKYARTEC_ResetState();
const void *SFHSS_Cmds(enum ProtoCmds cmd);
void SFHSS_ResetState();
const void *Corona_Cmds(enum ProtoCmds cmd);
void Corona_ResetState();
const void *CFlie_Cmds(enum ProtoCmds cmd);
void CFlie_ResetState();

// DSM2 and DSMX, one module; Model.protocol chooses.
const void *DSM2_Cmds(enum ProtoCmds cmd);
void DSM2_ResetState();
// The DSMX hopping list that the first four identity bytes give.
inline constexpr int DSM2_DSMX_CHANNELS = 23;
void DSM2_DsmxChannels(const u8 *cyrfmfg_id, u8 *channels);
const void *WK2x01_Cmds(enum ProtoCmds cmd);
void WK2x01_ResetState();
const void *J6PRO_Cmds(enum ProtoCmds cmd);
void J6PRO_ResetState();
const void *JOYSWAY_Cmds(enum ProtoCmds cmd);
void JOYSWAY_ResetState();

const void *V202_Cmds(enum ProtoCmds cmd);
void V202_ResetState();
const void *SYMAX_Cmds(enum ProtoCmds cmd);
void SYMAX_ResetState();
const void *Bayang_Cmds(enum ProtoCmds cmd);
void Bayang_ResetState();
const void *PPMOUT_Cmds(enum ProtoCmds cmd);
void PPMOUT_ResetState();
const void *USBHID_Cmds(enum ProtoCmds cmd);
void USBHID_ResetState();
const void *TESTRF_Cmds(enum ProtoCmds cmd);
void TESTRF_ResetState();

namespace placeholder {

// Every command of a protocol that is not in this build: 0 (no channels, no
// options, no id, takes no part in the presence test), except the telemetry
// state, which is PROTO_TELEM_UNSUPPORTED.
const void *UNBUILT_Cmds(enum ProtoCmds cmd);
// Says on the console that protocol `name` is not in this build.
void UNBUILT_Loaded(const char *name);

}  // namespace placeholder
