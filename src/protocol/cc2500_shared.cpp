/*
 * Sends settings to the CC2500, folds the radio identity into a generator state and bounds
 * protocol options, keeping no state of its own beyond Model.
 */
#include "protocol/cc2500_shared.h"

#include "config/model_record.h"
#include "protocol/spi/cc2500.h"
#include "target.h"
#include "util.h"

namespace {

constexpr int SERIAL_BYTES = 12;
constexpr u32 FREQ_WORD_MASK = 0xFFFFFF;

s16 in_range(s16 v, s16 lo, s16 hi, s16 unset)
{
    if (v >= lo && v <= hi)
        return v;
    // Tested after the range, so a 0 inside lo...hi stays 0; with 1...10 and unset 5, 0 gives 5
    // and 12 gives 10.
    if (v == 0)
        return unset;
    return v < lo ? lo : hi;
}

}  // namespace

void CC2500MOD_WriteRegs(std::span<const CC2500RegValue> regs)
{
    for (const CC2500RegValue &r : regs)
        CC2500_WriteReg(r.reg, r.value);
}

u32 CC2500MOD_IdState(u32 start, bool zero_id_bytes)
{
    u32 state = start;
    const u32 fixed = Model.fixed_id;
    if (!fixed) {
        u8 serial[SERIAL_BYTES];
        MCU_SerialNumber(serial, SERIAL_BYTES);
        for (u8 b : serial)
            rand32_r(&state, b);
        if (!zero_id_bytes)
            return state;
    }
    // After the serial number `fixed` is 0, so this same loop feeds the four zero bytes.
    for (int i = 0; i < 4; i++)
        rand32_r(&state, static_cast<u8>(fixed >> (8 * i)));
    return state;
}

void CC2500MOD_SetFrequency(u32 base, int offset)
{
    // A negative offset wraps modulo 2^32 and the mask drops the excess: 0x010000 moved by -1
    // gives 0x00FFFF.
    const u32 word = (base + static_cast<u32>(offset)) & FREQ_WORD_MASK;
    CC2500_WriteReg(CC2500_0D_FREQ2, static_cast<u8>(word >> 16));
    CC2500_WriteReg(CC2500_0E_FREQ1, static_cast<u8>(word >> 8));
    CC2500_WriteReg(CC2500_0F_FREQ0, static_cast<u8>(word));
}

s16 CC2500MOD_NormaliseOption(int idx, s16 lo, s16 hi, s16 unset)
{
    // A reference, so the assignment below edits the model itself.
    s16 &opt = Model.proto_opts[idx];
    opt = in_range(opt, lo, hi, unset);
    return opt;
}

s16 CC2500MOD_OptionValue(int idx, s16 lo, s16 hi, s16 unset)
{
    return in_range(Model.proto_opts[idx], lo, hi, unset);
}
