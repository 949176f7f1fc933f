// Pieces the NRF24L01 toy-protocol modules share: sending one payload,
// reading what the chip says about it, taking a receiver's payload out of
// the FIFO without trusting its length, the binding dialog, power and the
// channel values as the modules scale them.
#pragma once

#include "common.h"

// What the chip's STATUS says about the payload last handed to it.
enum NrfTxResult : u8 {
    NRF_TX_PENDING = 0,  // neither TX_DS nor MAX_RT yet
    NRF_TX_SENT = 1,     // TX_DS (with auto-acknowledge: acknowledged)
    NRF_TX_LOST = 2,     // MAX_RT: no acknowledge after the retries
};

// Clears the chip's interrupt bits, so that the next result is this
// payload's own, empties the TX FIFO and hands it `len` bytes.
void NRFFAM_SendPayload(const u8 *packet, u8 len);
// TX_DS and MAX_RT both set count as sent: the payload left the chip. A
// lost payload is flushed, so that it is not sent again.
NrfTxResult NRFFAM_TxResult();
// The payload the chip received (an acknowledge payload or a receiver's
// packet) into `buf` (room for `cap` bytes): its length, or -1 when the
// chip holds none or reports a width above 32 bytes or `cap` (flushed and
// dropped, never read into the buffer).
int NRFFAM_ReadPayload(u8 *buf, int cap);

// Whether the binding announced with PROTOCOL_SetBindState is still on: a
// dialog without time limit is ended by the user, and a module binding
// until it hears its receiver polls this to know when to stop.
bool NRFFAM_StillBinding();
// Applies Model.tx_power when it differs from `*applied`.
void NRFFAM_FollowPower(u8 *applied);

// Output channel `ch` (0-based) clamped to -10000...10000.
s32 NRFFAM_Channel(int ch);
// Output channel `ch` scaled from -10000...10000 onto lo...hi (truncating
// toward zero, lo at -10000).
s32 NRFFAM_ScaleChannel(int ch, s32 lo, s32 hi);
// A list option of Model.proto_opts: an index outside 0...count-1 (a file
// may hold anything) is put back to `fallback`.
s16 NRFFAM_ListOption(int idx, int count, s16 fallback);
