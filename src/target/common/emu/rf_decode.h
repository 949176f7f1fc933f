// Steps the rf-log decoders of every chip share: following a transmit FIFO
// from the written bytes and handing a packet to the sink.
#pragma once

#include "target/common/platform_only.h"

#include <span>

#include "common.h"
#include "target/common/emu/spi.h"

// A chip's transmit FIFO as its decoder follows it.
struct RfFifo {
    u8 count;
    u8 bytes[RF_PACKET_MAX];
};

// What a decoder follows of a chip with a transmit FIFO, 0 until written.
struct RfChip {
    u8 channel;
    u8 power;
    RfFifo fifo;
};

// Bytes written past `capacity`, the chip's FIFO size, are lost, as on the chip.
void RF_FifoPush(RfFifo &fifo, int capacity, u8 value);

// Hands the bytes (at most RF_PACKET_MAX) to the sink as one packet of
// `module` sent at `time_us`; nothing when there are none.
void RF_Emit(int module, u64 time_us, u8 channel, u8 power, std::span<const u8> bytes, RfPacketSink sink);
