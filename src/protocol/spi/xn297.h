// The XN297 on-air format imitated on the NRF24L01: the NRF is given the
// XN297 preamble as its address, and address, whitening, bit order and CRC
// are built in software.
#pragma once

#include "common.h"

// Address lengths the XN297 knows.
inline constexpr int XN297_MIN_ADDR_LEN = 3;
inline constexpr int XN297_MAX_ADDR_LEN = 5;

void XN297_SetTXAddr(const u8 *addr, int len);
void XN297_SetRXAddr(const u8 *addr, int len);
// NRF24L01 CONFIG flags; EN_CRC selects the software CRC instead.
void XN297_Configure(u8 flags);
void XN297_SetScrambledMode(const u8 mode);
// Results are the NRF24L01 STATUS. Payloads that would not fit the 32-byte
// FIFO with address and CRC are cut short.
u8 XN297_WritePayload(u8 *msg, int len);
u8 XN297_ReadPayload(u8 *msg, int len);
// XN297_ReadPayload of a packet received with its two CRC bytes behind the
// payload (the receive width len + 2); true when they are the CRC of the
// receive address and the payload. The address counts as long as the
// transmit address.
bool XN297_ReadPayloadChecked(u8 *msg, int len);
u8 XN297_WriteEnhancedPayload(u8 *msg, int len, int noack, u16 crc_xorout);
// Returns the received length field, at most `len`.
u8 XN297_ReadEnhancedPayload(u8 *msg, int len);

// The layer's settings back to their start (tests); NRF24L01_Initialize
// only turns scrambling on.
void XN297_ResetState();
