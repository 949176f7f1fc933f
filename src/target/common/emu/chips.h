// The emulated transceivers: what each chip answers on the bus when no
// reply script stands in for it, as its datasheet describes the chip with
// no other radio in range. A transmission takes its time on the air and
// then sets the chip's done bits; a receive window ends with nothing
// received; RSSI reads a quiet band; calibrations finish at once.
//
// Time is the bus's: the radio time (CLOCK_RadioUs) at which a byte is
// clocked, or later when the bytes before it in the same callback took
// longer (SPI_BYTE_NS each). Everything here runs in the tick as well as in
// the main flow: no allocation, no locks, no stdio.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

// One byte on the bus at the device's 8 MHz SPI clock.
inline constexpr u64 SPI_BYTE_NS = 1000;

struct ChipModel {
    void (*reset)();  // power-on registers (also the platform's chip reset)
    // Byte `position` of a transaction (0: the command byte) clocked at
    // `now_ns`; returns what the chip drives on its data line.
    u8 (*exchange)(u8 out, u32 position, bool three_wire, u64 now_ns);
    void (*deselect)(u64 now_ns);  // the end of the transaction
};
extern const ChipModel chip_cyrf6936;
extern const ChipModel chip_a7105;
extern const ChipModel chip_cc2500;
extern const ChipModel chip_nrf24l01;

// ---- What the models answer, for tests and the README ---------------------

// CYRF6936: the manufacturing id read from MFG_ID once it is enabled (0xFF).
inline constexpr u8 CHIP_CYRF_MFG_ID[6] = {0x5A, 0x17, 0xC3, 0x20, 0x9E, 0x41};
// RSSI level (low 5 bits) on every channel: a quiet band.
inline constexpr u8 CHIP_CYRF_QUIET_RSSI = 2;
// CC2500 RSSI register on a quiet band: -100 dBm (value / 2 - 72).
inline constexpr u8 CHIP_CC2500_QUIET_RSSI = 0xC8;

// Time on the air of a packet of `bytes` payload bytes, as each model
// computes it from the chip's registers (exposed for tests):
// CYRF6936: (TX_LENGTH + 2) bytes at the TX_CFG data mode's rate: GFSK
//   8 us a byte; 8DR one code (32 or 64 chips at 1 Mchip/s) a byte; DDR four
//   codes; SDR eight (preamble, SOP, length and CRC count as two bytes).
// A7105: (bytes + 10) at 500 kbit/s (preamble, id and CRC: 10 bytes).
// CC2500: (bytes + preamble + 2 sync + 2 CRC when on) bytes at the data
//   rate of MDMCFG4/MDMCFG3: (256 + DRATE_M) * 2^DRATE_E * 26 MHz / 2^28.
// NRF24L01: (1 preamble + address width + bytes + CRC bytes) at RF_SETUP's
//   rate (250 kbit/s, 1 or 2 Mbit/s); with auto-acknowledge and no receiver
//   the chip then retransmits SETUP_RETR's count times, ARD apart, and
//   raises MAX_RT.
