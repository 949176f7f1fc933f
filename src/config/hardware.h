// The optional hardware of this transmitter, read from "hardware.ini": the
// voice player, the radio modules with their enable pins, power amplifiers
// and configuration bytes, and the transmitter id.
#pragma once

#include "common.h"

// Reads "hardware.ini" over what Transmitter holds (CONFIG_LoadTx calls it
// after the platform's module defaults). A missing file changes nothing
// and prints nothing.
void CONFIG_LoadHardware();

namespace hardware {
// The reader's handler; `user` is the record to fill. The enable pins go
// through MCU_SetPin, which knows only the pins of the global Transmitter.
// 1 accepted, 0 rejected; a rejected line changes nothing.
int ini_handler(void *user, const char *section, const char *name, const char *value);
// The module a name stands for (any case): "CYRF6936" 0, "A7105" 1,
// "CC2500" 2, "NRF24l01" 3, "MultiMod" 4; -1 for any other text.
int get_module_index(const char *str);
}  // namespace hardware
