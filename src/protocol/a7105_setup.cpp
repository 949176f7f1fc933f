/*
 * Brings an A7105 up in layers: the retry loop resets the chip and calls the protocol's own
 * set-up, which can write its table and run the calibrations with the functions here. A
 * calibration starts with a write to CALC and ends when CALC reads 0. A failure comes back as
 * false, and the loop starts again from a reset.
 */
#include "protocol/a7105_setup.h"

#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "target.h"

namespace {

constexpr u8 CALC_IF_FILTER = 0x01;
constexpr u8 CALC_VCO = 0x02;
constexpr u8 VCO_CURRENT = 0x13;
constexpr u8 VCO_BANK_II = 0x3B;
constexpr u8 VCO_LOW_CHANNEL = 0x00;
constexpr u8 VCO_HIGH_CHANNEL = 0xA0;

bool vco_calibration(u8 channel)
{
    A7105_WriteReg(A7105_0F_PLL_I, channel);
    A7105_WriteReg(A7105_02_CALC, CALC_VCO);
    if (!A7105_WaitCalibration())
        return false;
    return !(A7105_ReadReg(A7105_25_VCO_SBCAL_I) & A7105_MASK_VBCF);
}

}  // namespace

void A7105_WriteTable(std::span<const u8> regs)
{
    for (std::size_t r = 1; r < regs.size(); r++) {
        if (regs[r] != A7105_SKIP)
            A7105_WriteReg(static_cast<u8>(r), regs[r]);
    }
}

bool A7105_WaitCalibration()
{
    const u32 start = CLOCK_getms();
    while (A7105_ReadReg(A7105_02_CALC)) {
        // The unsigned difference stays right when the ms clock wraps.
        if (CLOCK_getms() - start >= A7105_CALIBRATION_MS)
            return false;
        CLOCK_WaitTick();
    }
    return true;
}

bool A7105_Calibrate()
{
    A7105_WriteReg(A7105_02_CALC, CALC_IF_FILTER);
    if (!A7105_WaitCalibration() || (A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF))
        return false;
    A7105_WriteReg(A7105_24_VCO_CURCAL, VCO_CURRENT);
    A7105_WriteReg(A7105_26_VCO_SBCAL_II, VCO_BANK_II);
    // The && stops at the first channel that fails.
    return vco_calibration(VCO_LOW_CHANNEL) && vco_calibration(VCO_HIGH_CHANNEL);
}

bool A7105_SetupRetried(const char *protocol, bool (*setup)())
{
    for (int i = 0; i < A7105_SETUP_TRIES; i++) {
        A7105_Reset();
        // One A7105_Calibrate() can wait three times 500 ms, so each try begins with a fresh
        // watchdog.
        CLOCK_ResetWatchdog();
        if (setup())
            return true;
    }
    tfp_printf("%s: the A7105 did not calibrate in %d tries\n", protocol, A7105_SETUP_TRIES);
    PROTOCOL_ReportMissing(A7105);
    return false;
}
