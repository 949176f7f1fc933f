// The emulated power switch and supply.
#include "target.h"
#include "target/common/emu/audio_log.h"
#include "target/common/emu/face.h"
#include "target/common/emu/controls.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/spi.h"

namespace {

unsigned supply_mv = EMU_START_SUPPLY_MV;

}  // namespace

void EMU_SetVoltage(unsigned mv)
{
    supply_mv = mv;
}

void PWR_Init() {}

int PWR_CheckPowerSwitch()
{
    EMU_Face().poll_events();
    // Needed even with no log open: the drain also takes the wired frames that feed the desktop
    // joystick.
    RFLOG_Drain();
    AUDIOLOG_Drain();
    return gui.powerdown;
}

void PWR_Sleep()
{
    EMU_Face().sleep();
    RFLOG_Drain();
    AUDIOLOG_Drain();
}

void PWR_Shutdown()
{
    // The tick writes the serial ring, so it stops before RFLOG_Close drains what is left and
    // closes the file.
    EMU_Face().stop_tick();
    RFLOG_Close();
    AUDIOLOG_Close();
    EMU_Exit(0);
}

unsigned PWR_ReadVoltage()
{
    return supply_mv;
}

void PWR_JumpToProgrammer() {}
