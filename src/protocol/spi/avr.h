// In-system programmer for the AVR of the multi-module switch: the AVR
// serial programming instructions (four bytes each) over the transceiver
// bus. Each instruction is one transaction under the switch's select.
#pragma once

#include "common.h"

// Tries of the programming-enable instruction before giving up.
inline constexpr int AVR_ENABLE_TRIES = 5;
// Program bytes AVR_Erase reads back to judge the erase.
inline constexpr int AVR_ERASE_CHECK_BYTES = 64;
// Largest page of the AVR family: its word index still fits one byte.
inline constexpr int AVR_MAX_PAGE_BYTES = 256;
// The instructions carry a 16-bit word address.
inline constexpr u32 AVR_MAX_WORDS = 0x10000;
inline constexpr int AVR_MAX_FLASH_BYTES = static_cast<int>(AVR_MAX_WORDS * 2);

// Low fuse values: 0x62 is the factory setting (internal 8 MHz oscillator
// divided by 8), 0xE2 the same oscillator undivided.
inline constexpr u8 AVR_LFUSE_FACTORY = 0x62;
inline constexpr u8 AVR_LFUSE_SWITCH = 0xE2;

// Puts the chip into programming mode. Returns 0x53 | signature bytes 0, 1, 2
// in bits 8…31, or 0 when it never answered the enable.
u32 AVR_StartProgram();
// Chip erase; 1 when the first AVR_ERASE_CHECK_BYTES program bytes read 0xFF.
int AVR_Erase();
// Programs one page at word address `address` (page aligned) from `pagesize`
// bytes of `data`: 1 when it reads back equal. An odd `pagesize` leaves the
// last word's high byte erased. Returns 0 without touching the chip for a
// null `data`, a `pagesize` outside 1…AVR_MAX_PAGE_BYTES or a page that
// would run past the 16-bit word address.
int AVR_Program(u32 address, const u8 *data, int pagesize);
// Compares the first `size` program bytes with `data`: 1 when equal (so for
// `size` 0). 0 without touching the chip for a null `data` or a `size`
// outside 0…AVR_MAX_FLASH_BYTES.
int AVR_Verify(const u8 *data, int size);
// Back to the factory low fuse; 1 when it reads so.
int AVR_ResetFuses();
// From the factory low fuse to the switch's; 1 when the fuse ends as the
// switch's, 0 for a fuse that is neither.
int AVR_SetFuses();
// 1 when the low fuse is the switch's.
int AVR_VerifyFuses();

// The emulated bus answers the programmer with loop-back only, so tests play
// the chip: `hook` sees each byte's position in its instruction (0…3), the
// byte sent and the bus's answer, and returns the answer the programmer takes.
// nullptr (the start) takes the bus's answer.
using AvrReplyHook = u8 (*)(int position, u8 sent, u8 answer);
void AVR_SetReplyHook(AvrReplyHook hook);
