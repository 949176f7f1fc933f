// What the CC2500 modules (two-way and one-way FrSky, Skyartec, S-FHSS,
// Corona) share: the generator state their radio ids come from, the
// frequency word their coarse correction moves, and their option bounds.
#pragma once

#include <span>

#include "common.h"

struct CC2500RegValue {
    u8 reg;
    u8 value;
};
// Each register of `regs` in turn.
void CC2500MOD_WriteRegs(std::span<const CC2500RegValue> regs);

// The id generator after the transmitter identity has been fed through
// rand32_r from `start`: with Model.fixed_id set, its four bytes alone (least
// significant first), so one receiver stays bound to the model on any
// transmitter; otherwise the 12 bytes of MCU_SerialNumber, followed by four
// zero bytes when `zero_id_bytes` (the modules that always feed the id).
u32 CC2500MOD_IdState(u32 start, bool zero_id_bytes);

// FREQ2, FREQ1, FREQ0 = the 24-bit word `base` moved by `offset` steps; the
// step carries into FREQ1 and FREQ2 instead of wrapping inside FREQ0.
void CC2500MOD_SetFrequency(u32 base, int offset);

// Model.proto_opts[idx] put back inside lo...hi: 0 (what every option is
// after a change of protocol) becomes `unset`, any other value outside the
// range the nearer end. Returns the value now stored.
s16 CC2500MOD_NormaliseOption(int idx, s16 lo, s16 hi, s16 unset);
// The value of Model.proto_opts[idx] as if normalised, leaving it as it is
// (for the timer callback, which reads the model but does not edit it).
s16 CC2500MOD_OptionValue(int idx, s16 lo, s16 hi, s16 unset);

// Start of the id generator of both FrSky modules: the one-way module keeps
// 15 bits of the two-way module's id.
inline constexpr u32 CC2500MOD_FRSKY_ID_START = 0x5A3C9E17;
