// The emulated power switch and supply.
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/gui.h"
#include "target/common/emu/spi.h"

namespace {

constexpr unsigned DEFAULT_SUPPLY_MV = 9000;
unsigned supply_mv = DEFAULT_SUPPLY_MV;

}  // namespace

void EMU_SetVoltage(unsigned mv)
{
    supply_mv = mv;
}

void PWR_Init() {}

int PWR_CheckPowerSwitch()
{
    EMU_Face().poll_events();
    RFLOG_Drain();
    return gui.powerdown;
}

void PWR_Sleep()
{
    EMU_Face().sleep();
    RFLOG_Drain();
}

void PWR_Shutdown()
{
    EMU_Face().stop_tick();
    RFLOG_Close();
    EMU_Exit(0);
}

unsigned PWR_ReadVoltage()
{
    return supply_mv;
}

void PWR_JumpToProgrammer() {}
